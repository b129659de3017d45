#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"
#include "workbook/XlsxStyles.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// A worksheet part's rows parsed on several threads: the inflated bytes are cut into ranges of
// about `rangeBytes` that each start at a row, and `workers` threads parse one range each.
// The rows of the ranges parsed and waiting stand in for most of those a stream queues: its
// queue needs no more than `queuedBytes`. Each range fills a batch's room of its own: the
// stream keeps `spareRooms` of those the run has taken. A part that states fewer inflated bytes
// than `minPartBytes` is read on one thread: for it the threads' start, the head parsed once a
// range and a store a range cost about what the ranges save, in time and memory (at 10 MB
// nothing is saved, at 15 MB a little, at 26 MB a fifth on an idle machine).
struct SheetRanges {
    std::size_t rangeBytes = std::size_t { 128 } << 10;
    int workers = 3;
    std::size_t queuedBytes = std::size_t { 512 } << 10;
    std::size_t spareRooms = 8;
    std::uint64_t minPartBytes = std::uint64_t { 16 } << 20;
};

// The ranges a sheet read uses in this process: those set by SetSheetRanges once it was called,
// else none below four cores in the process's affinity mask (where the threads would take turns
// with the run's own, for more CPU time in all) and the default above.
std::optional<SheetRanges> SheetRangesToUse();
// For tests and fuzzers, before any sheet is read: these ranges from now on, nothing for the read
// on one thread.
void SetSheetRanges(std::optional<SheetRanges> ranges);

// Reads the worksheet part into `store`, which hands its rows on, as ReadXlsxSheet does, but
// with the rows parsed in ranges beside this thread and handed on from here in order. The rows,
// the repairs and the failures (their messages and lines among them) are ReadXlsxSheet's: a range
// counts only once the range before it is shown to end where it starts, between two rows, with
// the rows in order across it; where that fails, or the part cannot be cut (not UTF-8, no row
// numbers, a stretch without a row start), the part is read on this thread from its start, and
// the rows handed on already are left out.
void ReadXlsxSheetInRanges(const ZipArchive& archive, std::string_view part, SheetStore& store,
    const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs,
    const SheetRanges& ranges);

} // namespace quillmere
