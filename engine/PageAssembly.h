#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/PageFile.h"
#include "engine/RunParameters.h"
#include "engine/TextHelpers.h"
#include "engine/WorksheetAccess.h"

namespace quillmere {

// HtmlSTblTitle, the title, HtmlETblTitle.
std::string TitleLine(const RunParameters& params, std::string_view PageTitle);

// The section opening (with or without row numbers), InfCells, HtmlMSection, the title,
// HtmlESection. The number is InfCells even with row numbers: the opening fragment holds the
// cell under the number column itself.
std::string SectionLine(const RunParameters& params, std::string_view title);

// Appends to `line` the data row line of `row` with the given number: one cell per informative
// column, its text as the sheet gives it, or " &nbsp; " when it is blank; each non-blank text
// also goes to the keywords, left to right.
void BuildDataRowLine(std::string& line, const RunParameters& params, WorksheetAccess& sheet,
    int row, std::int64_t number, KeyWordList& KeyWords);

// What a page holds before its table: top, head start, title element, the three meta fragments.
// The title element shows TitleContent when it is set, else the page's own title.
void WritePageHead(PageFile& file, const RunParameters& params, std::string_view PageTitle);

// Ends the table, then writes the keywords, the description, the end of the head, the body with
// the table, the address, return link and banner, and the two closing fragments.
void WritePageTail(PageFile& file, const RunParameters& params, const KeyWordList& KeyWords,
    PageLineList& PageLines);

} // namespace quillmere
