/*
 * Works out how many columns a sheet's table has, how wide they are together, and the HTML of its
 * heading row. SettleColumns reads the heading cells in two passes, since a column's share of the
 * width can be written only once the total is known. Column numbers are added in 64 bits and pass
 * through ColumnAt before they reach the sheet.
 */
#include "engine/ColumnLayout.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/Cp1251.h"
#include "engine/PageAssembly.h"
#include "engine/TextHelpers.h"

namespace quillmere {
namespace {

// The row-number column counts as this many characters in the total width.
constexpr std::int32_t kRowNumberWidth = 9;

// Narrows a column number to int; a sum below 1 or too large throws instead of wrapping round.
int ColumnAt(std::int64_t column)
{
    if (column < 1 || column > std::numeric_limits<int>::max())
        throw WorksheetError("column " + std::to_string(column) + " is outside the sheet");
    return static_cast<int>(column);
}

} // namespace

std::int32_t RoundHalfToEven(double value)
{
    const double rounded = std::nearbyint(value); // the default mode rounds half to even
    // Written as a negation so that NaN, which fails both comparisons, throws too.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min()
            && rounded <= std::numeric_limits<std::int32_t>::max()))
        throw std::range_error("a width or font size of the sheet is out of range");
    return static_cast<std::int32_t>(rounded);
}

ColumnLayout SettleColumns(RunParameters& params, WorksheetAccess& sheet)
{
    ColumnLayout layout;
    if (params.InfCells <= 0) {
        // Only the first empty heading cell stops the count; the sheet's edge is an error.
        std::int32_t count = 0;
        // Headings in columns 2 to 4 and a blank one in 5 give a count of 3 when InfColNumber is
        // 2. A heading that Trim leaves empty ends the count.
        while (!Trim(sheet.CellText(
                         params.HeadRowNum, ColumnAt(std::int64_t { params.InfColNumber } + count)))
                    .empty()) {
            if (count == std::numeric_limits<std::int32_t>::max())
                throw WorksheetError("the heading row has no end");
            ++count;
        }
        params.InfCells = count;
    }

    layout.HasHeaderRow = params.InfColNumber > 0 && params.HeadRowNum > 0;
    if (layout.HasHeaderRow) {
        if (params.AutoNumHtmlRow) {
            layout.TotalWidth += kRowNumberWidth;
            layout.HeaderRowHtml
                = params.HtmlSHeaderTblCol + Utf8ToCp1251("№ п/п") + params.HtmlEHeaderTblCol;
        }
        std::vector<std::int32_t> widths;
        for (std::int32_t i = 0; i < params.InfCells; ++i) {
            // With row numbers and two columns of 8.43, the total goes 9, 17, 25; rounding once at
            // the end would give 26.
            const double width = sheet.CellColumnWidth(
                params.HeadRowNum, ColumnAt(std::int64_t { params.InfColNumber } + i));
            // Rounded after every addition, not once at the end.
            layout.TotalWidth = RoundHalfToEven(layout.TotalWidth + width);
            // Rounded apart from the total, so the parts may not add up to it: 9, 8.5 and 8.5
            // total 26, while 9 + 8 + 8 is 25.
            widths.push_back(RoundHalfToEven(width));
        }
        for (std::int32_t i = 0; i < params.InfCells; ++i) {
            const int column = ColumnAt(std::int64_t { params.InfColNumber } + i);
            if (params.AutoTblWidth)
                layout.HeaderRowHtml += AddWidthAttribute(params.HtmlSHeaderTblCol,
                    widths[static_cast<std::size_t>(i)], layout.TotalWidth);
            else
                layout.HeaderRowHtml += params.HtmlSHeaderTblCol;
            const std::string text = sheet.CellText(params.HeadRowNum, column);
            // Tested untrimmed, unlike in the count: a heading of spaces is kept as it is.
            layout.HeaderRowHtml += text.empty() ? std::string(kBlankCell) : text;
            layout.HeaderRowHtml += params.HtmlEHeaderTblCol;
        }
    }
    // Without a header row this leaves just the opening and closing markup.
    layout.HeaderRowHtml = params.HtmlSTblRec + layout.HeaderRowHtml + params.HtmlETblRec;
    return layout;
}

} // namespace quillmere
