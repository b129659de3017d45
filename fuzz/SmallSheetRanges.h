#pragma once

// Included by a fuzz target that reads .xlsx sheets: a streamed sheet is then parsed in ranges
// this small, on two threads, so that short inputs are cut at many rows.
#include "workbook/XlsxSheetRanges.h"

namespace quillmere::fuzz {

// One in each target that includes it, set before the first input is read.
[[maybe_unused]] static const bool kSmallSheetRanges = [] {
    SheetRanges ranges;
    ranges.rangeBytes = 40;
    ranges.workers = 2;
    ranges.minPartBytes = 0;
    SetSheetRanges(ranges);
    return true;
}();

} // namespace quillmere::fuzz
