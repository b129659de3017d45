// Feeds the .xlsx reader either a whole file (an input that starts like a zip) or the XML of three
// parts, separated by NUL bytes: the first worksheet, the shared strings and the styles, packed
// into a workbook whose other parts are fixed. Every worksheet is loaded and its cells read, and
// the merged areas of each worksheet part found are read both ways, passing over the cells and
// parsing them, which must agree. A WorksheetError is the expected answer to bad input; anything
// else escaping, or a sanitizer report, is a bug.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/WorksheetAccess.h"
#include "fuzz/Packages.h"
#include "fuzz/ReadEverySheet.h"
#include "fuzz/SmallSheetRanges.h"
#include "workbook/XlsxSheet.h"
#include "workbook/XlsxWorkbook.h"

namespace {
using namespace quillmere;

// The areas, or nullopt when the read failed.
std::optional<std::vector<MergedArea>> MergedAreas(
    const ZipArchive& archive, const char* part, CellsRead cells)
{
    const std::atomic<bool> cancel = false;
    try {
        return ReadXlsxMergedAreas(archive, part, cancel, cells);
    } catch (const WorksheetError&) {
        return std::nullopt;
    }
}

bool SheetReads(const ZipArchive& archive, const char* part)
{
    SheetStore store(kXlsxMaxRows, kXlsxMaxColumns);
    ReadRepairs repairs;
    try {
        ReadXlsxSheet(archive, part, store, {}, false, repairs);
        return true;
    } catch (const WorksheetError&) {
        return false;
    }
}

bool Same(const std::vector<MergedArea>& a, const std::vector<MergedArea>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].firstRow != b[i].firstRow || a[i].firstColumn != b[i].firstColumn
            || a[i].lastRow != b[i].lastRow || a[i].lastColumn != b[i].lastColumn)
            return false;
    return true;
}

// Passing over the cells gives what the full parse gives, or fails where it fails; it may only
// find the areas of a part whose cells the full parse refuses when the sheet's own read of those
// cells refuses them too.
void CompareMergedAreas(const ZipArchive& archive, const char* part)
{
    if (!archive.Contains(part))
        return;
    const auto skipped = MergedAreas(archive, part, CellsRead::SkipWherePlain);
    const auto parsed = MergedAreas(archive, part, CellsRead::Parse);
    const char* fault = nullptr;
    if (skipped && parsed && !Same(*skipped, *parsed))
        fault = "the merged areas differ between passing over the cells and parsing them";
    else if (!skipped && parsed)
        fault = "passing over the cells failed where parsing them did not";
    else if (skipped && !parsed && SheetReads(archive, part))
        fault = "parsing the cells failed, but neither passing over them nor the sheet did";
    if (fault) {
        std::fprintf(stderr, "%s: %s\n", part, fault);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool zip = bytes.compare(0, 2, "PK") == 0;
        const ZipArchive archive = ZipArchive::FromBytes(zip ? bytes : fuzz::XlsxPackage(bytes));
        // The small package's sheet and the first sheets as the spreadsheet applications name them.
        for (const char* part :
            { "xl/sheet1.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml" })
            CompareMergedAreas(archive, part);
        const auto book = OpenXlsxWorkbook(archive.Reopen());
        fuzz::ReadEverySheet(*book, 16384);
    } catch (const WorksheetError&) { }
    return 0;
}
