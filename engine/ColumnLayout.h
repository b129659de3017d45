#pragma once

#include <cstdint>
#include <string>

#include "engine/RunParameters.h"
#include "engine/WorksheetAccess.h"

namespace quillmere {

// What a run settles about the columns before it walks the rows.
struct ColumnLayout {
    bool HasHeaderRow = false;   // InfColNumber > 0 and HeadRowNum > 0
    std::int32_t TotalWidth = 0; // widths added up, rounded after each; 9 more with row numbers
    std::string HeaderRowHtml;   // the header row line, wrapped in HtmlSTblRec/HtmlETblRec
};

// Half to even, as the spreadsheet's widths and sizes are rounded; throws std::range_error for a
// value that is not a number or does not fit.
std::int32_t RoundHalfToEven(double value);

// Counts the informative columns when InfCells is below 1 and stores the count in
// params.InfCells, then measures the widths and builds the header row line. Any failure of the
// sheet, and a total width of 0 that must be shared out, throws.
ColumnLayout SettleColumns(RunParameters& params, WorksheetAccess& sheet);

} // namespace quillmere
