/*
 * Pins the exact text of the pieces a page is put together from: section lines, data rows and the
 * head. Short made-up tags stand for the fragments, so an expected line shows which fragment went
 * where. Data rows are read from a worksheet in memory and appended to a caller's string, and the
 * same call gathers keywords from the cells it passes. The head is also taken through a file on
 * disk and compared as bytes.
 */
#include "engine/PageAssembly.h"

#include <gtest/gtest.h>

#include "engine/PageFile.h"
#include "tests/support/MemoryWorksheet.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

// The two section openings differ by one letter, so a result tells which was chosen. InfCells is
// left out because each test using these parameters sets its own.
RunParameters RowParameters()
{
    RunParameters params;
    params.HtmlSTblRec = "<tr>";
    params.HtmlETblRec = "</tr>";
    params.HtmlSTblCol = "<td>";
    params.HtmlETblCol = "</td>";
    params.HtmlSSection = "<s colspan=";
    params.HtmlSSectionWithAutoNum = "<n colspan=";
    params.HtmlMSection = ">";
    params.HtmlESection = "</s>";
    params.InfColNumber = 2;
    return params;
}

TEST(SectionLine, CountsInformativeColumnsOnly)
{
    RunParameters params = RowParameters();
    params.InfCells = 3;
    EXPECT_EQ(SectionLine(params, "Sub"), "<s colspan=3>Sub</s>");
    params.AutoNumHtmlRow = true; // the opening holds the number column's cell itself
    // Numbering changes the opening but not the span, which stays 3 and does not become 4.
    EXPECT_EQ(SectionLine(params, "Sub"), "<n colspan=3>Sub</s>");
}

TEST(BuildDataRowLine, WritesCellsAsReadAndBlanksAsSpace)
{
    struct Case {
        bool autoNum;
        int infCells;
        const char* line;
    };
    const Case cases[] = {
        { false, 3, "<tr><td> a b </td><td> &nbsp; </td><td> &nbsp; </td></tr>" },
        { true, 3, "<tr><td>7</td><td> a b </td><td> &nbsp; </td><td> &nbsp; </td></tr>" },
        { true, 0, "<tr><td>7</td></tr>" },
        { false, 0, "<tr></tr>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MemoryWorksheet sheet;
        // Column 1 lies before InfColNumber, so its text must not appear. Column 4 is never set
        // and must give the same filler as column 3, which holds only blanks.
        sheet.SetCell(4, 1, "left of the columns");
        sheet.SetCell(4, 2, " a b "); // kept untrimmed
        sheet.SetCell(4, 3, " \t ");
        RunParameters params = RowParameters();
        params.AutoNumHtmlRow = c.autoNum;
        params.InfCells = c.infCells;
        // Made after the two settings above, so that whatever it takes from the parameters fits
        // the row being built.
        const DataRowGlue glue(params);
        KeyWordList KeyWords;
        // The row is added to what the string already holds; a call that cleared it first would
        // lose this mark.
        std::string line = "before|";
        DataRowScratch scratch;
        // The sheet row is 4 and the number to print is 7, kept different so that mixing them up
        // would show.
        BuildDataRowLine(line, params, glue, sheet, 4, 7, KeyWords, scratch);
        EXPECT_EQ(line, std::string("before|") + c.line);
    }
}

TEST(BuildDataRowLine, WritesARowReadInSeveralStretchesAsOne)
{
    // 130 columns are read 64 at a time; the line is the same as a row read at once.
    for (const bool autoNum : { false, true }) {
        SCOPED_TRACE(autoNum);
        MemoryWorksheet sheet;
        std::string expected = "<tr>";
        if (autoNum)
            expected += "<td>7</td>";
        // The stretches are columns 2 to 65, 66 to 129 and 130 to 131. Every third column is
        // empty, so the first seam goes from text to a blank (65, 66) and the second from a blank
        // to text (129, 130).
        for (int column = 2; column <= 131; ++column) {
            const std::string text = column % 3 == 0 ? "" : "c" + std::to_string(column);
            if (!text.empty())
                sheet.SetCell(4, column, text);
            expected += "<td>" + (text.empty() ? std::string(" &nbsp; ") : text) + "</td>";
        }
        expected += "</tr>";
        RunParameters params = RowParameters();
        params.AutoNumHtmlRow = autoNum;
        // Must equal the number of columns the loop above wrote, 2 to 131.
        params.InfCells = 130;
        const DataRowGlue glue(params);
        KeyWordList KeyWords;
        std::string line;
        DataRowScratch scratch;
        BuildDataRowLine(line, params, glue, sheet, 4, 7, KeyWords, scratch);
        EXPECT_EQ(line, expected);
    }
}

TEST(BuildDataRowLine, CollectsKeywordsLeftToRight)
{
    MemoryWorksheet sheet;
    sheet.SetCell(1, 2, W("Стол белый"));
    sheet.SetCell(1, 3, W("Шкаф стол угловой"));
    RunParameters params = RowParameters();
    params.InfCells = 2;
    KeyWordList KeyWords;
    std::string line;
    DataRowScratch scratch;
    // The temporary glue lives until this call has returned, which is long enough as long as
    // nothing keeps a reference to it.
    BuildDataRowLine(line, params, DataRowGlue(params), sheet, 1, 1, KeyWords, scratch);
    // Each cell gives its first word with the blank after it; the later words of both cells are
    // absent. The order is that of the columns.
    EXPECT_EQ(KeyWords.Entries(), (std::vector<std::string> { W("Стол "), W("Шкаф ") }));
}

TEST(WritePageHead, UsesCommonTitleWhenSet)
{
    struct Case {
        const char* titleContent;
        const char* head;
    };
    // A common title replaces the page's own and is not joined to it. The expected text stops
    // after the three meta fragments, in this order, with the head still open.
    const Case cases[] = {
        { "", "<html><head><title>Page</title><m1><m2><m3>" },
        { "Common", "<html><head><title>Common</title><m1><m2><m3>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleContent);
        TempDir dir;
        RunParameters params;
        params.HtmlTop = "<html>";
        params.SHtmlHeader = "<head>";
        params.SHtmlTitle = "<title>";
        params.EHtmlTitle = "</title>";
        params.HtmlMetaContent = "<m1>";
        params.HtmlOtherMeta = "<m2>";
        params.HtmlMetaUrl = "<m3>";
        params.TitleContent = c.titleContent;
        {
            PageText head;
            WritePageHead(head, params, "Page");
            // The inner block ends the file object's life after the commit and before the bytes
            // are read back.
            PageFile file(dir.path() / "page.html");
            file.Write(head);
            file.Commit();
        }
        EXPECT_EQ(ReadFileBytes(dir.path() / "page.html"), c.head);
    }
}

} // namespace
} // namespace quillmere
