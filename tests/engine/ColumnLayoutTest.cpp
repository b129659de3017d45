/*
 * Runs SettleColumns against worksheets held in memory to pin how many columns a table takes, how
 * wide it is and what its header row says. A test fills a sheet, adjusts the common parameters and
 * makes the call. The outcome shows in two places: the column count is written back into the
 * parameters, while the width and header row come in the returned layout. Where the sheet cannot
 * supply what is asked of it, an exception takes the place of both.
 */
#include "engine/ColumnLayout.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/MemoryWorksheet.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

// Short fragments, so a header row line reads at a glance.
RunParameters LayoutParameters()
{
    RunParameters params;
    params.HtmlSTblRec = "<tr>";
    params.HtmlETblRec = "</tr>";
    params.HtmlSHeaderTblCol = "<th>";
    params.HtmlEHeaderTblCol = "</th>";
    params.InfColNumber = 2;
    params.HeadRowNum = 1;
    // -1 asks SettleColumns to count the headings itself; a test that puts a number here fixes the
    // columns instead, so blank headings no longer end the table.
    params.InfCells = -1;
    return params;
}

TEST(SettleColumns, CountsUpToFirstEmptyHeading)
{
    struct Case {
        std::vector<const char*> headings; // from column 2 on
        int count;
    };
    const Case cases[] = {
        { { "A", "B", "C" }, 3 },
        { { "A", "  ", "C" }, 1 }, // a heading of blanks counts as empty
        { {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        MemoryWorksheet sheet;
        sheet.SetCell(1, 1, "left of the columns");
        for (std::size_t i = 0; i < c.headings.size(); ++i)
            sheet.SetCell(1, static_cast<int>(i) + 2, c.headings[i]);
        // With three headings column 5 is the gap, so this cell in column 6 must not raise the
        // count above 3.
        sheet.SetCell(1, 6, "after the gap");
        RunParameters params = LayoutParameters();
        SettleColumns(params, sheet);
        EXPECT_EQ(params.InfCells, c.count);
    }
}

TEST(SettleColumns, RoundsTotalAfterEveryAddition)
{
    MemoryWorksheet sheet;
    const char* headings[] = { "A", "", "  " };
    const double widths[] = { 8.43, 8.43, 10.71 };
    for (int i = 0; i < 3; ++i) {
        sheet.SetCell(1, i + 2, headings[i]);
        sheet.SetColumnWidth(i + 2, widths[i]);
    }
    RunParameters params = LayoutParameters();
    params.InfCells = 3;
    // The number column brings the total to 9 before the first width: 9 + 8.43 rounds to 17, 17 +
    // 8.43 to 25, and 25 + 10.71 to 36. Its own header cell carries no width.
    params.AutoNumHtmlRow = true;
    params.AutoTblWidth = true;
    const ColumnLayout layout = SettleColumns(params, sheet);
    EXPECT_TRUE(layout.HasHeaderRow);
    EXPECT_EQ(layout.TotalWidth, 36); // 9, 17, 25, 36; rounding once at the end would give 37
    // Shares of 8 and 11 in 36; an empty heading becomes " &nbsp; ", one of blanks stays.
    EXPECT_EQ(layout.HeaderRowHtml,
        W("<tr><th>№ п/п</th><th width=22%>A</th>"
          "<th width=22%> &nbsp; </th><th width=31%>  </th></tr>"));
}

TEST(SettleColumns, GivesNoHeaderWithoutHeadingRow)
{
    MemoryWorksheet sheet;
    RunParameters params = LayoutParameters();
    params.HeadRowNum = 0;
    // The count is given because counting on row 0 would throw before any layout came back.
    params.InfCells = 2;
    params.AutoTblWidth = true;
    params.AutoNumHtmlRow = true;
    const ColumnLayout layout = SettleColumns(params, sheet);
    EXPECT_FALSE(layout.HasHeaderRow);
    EXPECT_EQ(layout.TotalWidth, 0);
    EXPECT_EQ(layout.HeaderRowHtml, "<tr></tr>");
}

TEST(SettleColumns, ThrowsWhereSheetCannotAnswer)
{
    {
        SCOPED_TRACE("counting on row 0");
        MemoryWorksheet sheet;
        RunParameters params = LayoutParameters();
        params.HeadRowNum = 0;
        EXPECT_THROW(SettleColumns(params, sheet), WorksheetError);
    }
    {
        SCOPED_TRACE("headings up to the right edge");
        MemoryWorksheet sheet;
        // The sheet ends at column 3, and both headings are filled, so the search for an empty one
        // has to ask for column 4.
        sheet.SetEdge(100, 3);
        sheet.SetCell(1, 2, "A");
        sheet.SetCell(1, 3, "B");
        RunParameters params = LayoutParameters();
        EXPECT_THROW(SettleColumns(params, sheet), WorksheetError);
    }
    {
        SCOPED_TRACE("hidden columns give a total of 0");
        MemoryWorksheet sheet;
        // A width of 0.2 rounds to 0 and there is no number column to add its 9, which leaves
        // nothing to divide by for the percentage.
        sheet.SetColumnWidth(2, 0.2);
        RunParameters params = LayoutParameters();
        params.InfCells = 1;
        params.AutoTblWidth = true;
        EXPECT_THROW(SettleColumns(params, sheet), std::domain_error);
    }
}

} // namespace
} // namespace quillmere
