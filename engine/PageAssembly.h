#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PageText.h"
#include "engine/RunParameters.h"
#include "engine/TextHelpers.h"
#include "engine/WorksheetAccess.h"

namespace quillmere {

// What a table cell holds in place of a text that shows nothing, so the cell keeps its borders.
// A data cell counts as blank when only characters of code 0x20 or less remain; a heading cell
// only when it is empty.
inline constexpr std::string_view kBlankCell = " &nbsp; ";

// HtmlSTblTitle, the title, HtmlETblTitle.
std::string TitleLine(const RunParameters& params, std::string_view PageTitle);

// The section opening (with or without row numbers), InfCells, HtmlMSection, the title,
// HtmlESection. The number is InfCells even with row numbers: the opening fragment holds the
// cell under the number column itself.
std::string SectionLine(const RunParameters& params, std::string_view title);

// The fixed pieces of a data row line, joined once per run rather than once per row.
struct DataRowGlue {
    explicit DataRowGlue(const RunParameters& params);
    std::string open;    // HtmlSTblRec + HtmlSTblCol
    std::string between; // HtmlETblCol + HtmlSTblCol
    std::string close;   // HtmlETblCol + HtmlETblRec
    std::string empty;   // HtmlSTblRec + HtmlETblRec: a row of no cells at all
};

// What BuildDataRowLine reuses from one row to the next, so a row costs no allocation.
struct DataRowScratch {
    std::vector<std::string_view> texts;
    std::vector<std::string> copies;
};

// Appends to `line` the data row line of `row` with the given number: HtmlSTblRec, the number
// cell when rows are numbered, one cell per informative column holding its text as the sheet
// gives it (" &nbsp; " when it is blank), HtmlETblRec. Each non-blank text also goes to the
// keywords, left to right. The row's texts are read at once.
void BuildDataRowLine(std::string& line, const RunParameters& params, const DataRowGlue& glue,
    WorksheetAccess& sheet, int row, std::int64_t number, KeyWordList& KeyWords,
    DataRowScratch& scratch);

// What a page holds before its table: top, head start, title element, the three meta fragments.
// The title element shows TitleContent when it is set, else the page's own title.
void WritePageHead(PageText& page, const RunParameters& params, std::string_view PageTitle);

// Ends the table, then writes the keywords, the description, the end of the head and the body
// up to the end of the table; the lines' blocks are moved over, leaving the list empty.
void WritePageTail(PageText& page, const RunParameters& params, const KeyWordList& KeyWords,
    PageLineList& PageLines);

// What follows the table: the line of links to the section's other pages ("" for none), the
// address, return link and banner, and the two closing fragments.
void WritePageEnd(PageText& page, const RunParameters& params, std::string_view pageLinks);

} // namespace quillmere
