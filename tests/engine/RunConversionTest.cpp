/*
 * Checks which pages a successful run writes for a given sheet. Most tests fill a column of a
 * sheet held in memory, run the conversion into a temporary folder and compare the folder's
 * contents as a map from file name to a short form of the page, so an unexpected file fails the
 * test as well as a wrong one. In that form T: marks the main title, S1: a subsection line, and
 * the numbered items are data rows, counted anew on each page. The tests cover page breaks, the
 * ranking of titles by font size, the choice of file names and the progress reports.
 */
#include "tests/engine/RunConversionTest.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/SmallPriceList.h"

namespace quillmere {
namespace {

// A page takes 3 rows here, and a tail of up to 2 more stays on it if a title follows. So "d" and
// "e" before "#Next" remain on the first page, while "d", "e" and "f" move to a second. An empty
// row ends the data, except right after a title or inside a tail that a title closes.
TEST_F(RunConversionTest, SplitsRowsIntoPages)
{
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        PageMap pages;
    };
    const Case cases[] = {
        { "exactly a full page, then the end", { "#Main", "a", "b", "c", "" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c|" } } },
        { "a tail within the limit stays when a title follows",
            { "#Main", "a", "b", "c", "d", "e", "#Next", "x" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c| 4 d| 5 e|" },
                { "Next_1.html", "Next|T:Next| 1 x|" } } },
        { "a longer tail goes to a continuation page",
            { "#Main", "a", "b", "c", "d", "e", "f", "#Next", "x" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c|" },
                { "Main_2.html", "Main|T:Main| 1 d| 2 e| 3 f|" },
                { "Next_1.html", "Next|T:Next| 1 x|" } } },
        { "a short tail before the end of the data is not kept",
            { "#Main", "a", "b", "c", "d", "", "" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c|" },
                { "Main_2.html", "Main|T:Main| 1 d|" } } },
        { "an empty row inside the look-ahead becomes a blank row and the walk goes on",
            { "#Main", "a", "b", "c", "d", "", "#Next", "x" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c| 4 d| 5  &nbsp; |" },
                { "Next_1.html", "Next|T:Next| 1 x|" } } },
        { "a subsection on an open page does not count against the limit",
            { "#Main", "a", "##Sub", "b", "c", "" },
            { { "Main_1.html", "Main|T:Main| 1 a|S1:Sub| 2 b| 3 c|" } } },
        { "a subsection right after a break opens the next page",
            { "#Main", "a", "b", "c", "d", "e", "f", "##Sub", "g", "" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c|" },
                { "Main_2.html", "Main|T:Main| 1 d| 2 e| 3 f|" },
                { "Main_3.html", "Main|T:Main|S1:Sub| 1 g|" } } },
        { "a page that breaks inside a subsection repeats its line",
            { "#Main", "##Sub", "a", "b", "c", "d", "e", "f", "" },
            { { "Main_1.html", "Main|T:Main|S1:Sub| 1 a| 2 b| 3 c|" },
                { "Main_2.html", "Main|T:Main|S1:Sub| 1 d| 2 e| 3 f|" } } },
        { "a subsection inside the look-ahead window still ends the full page",
            { "#Main", "a", "b", "c", "d", "##Sub", "e", "" },
            { { "Main_1.html", "Main|T:Main| 1 a| 2 b| 3 c| 4 d|" },
                { "Main_2.html", "Main|T:Main|S1:Sub| 1 e|" } } },
        { "two main titles in a row", { "#A", "#B", "x", "" },
            { { "A_1.html", "A|T:A|" }, { "B_1.html", "B|T:B| 1 x|" } } },
        { "the empty row after a title is a blank data row", { "#Main", "", "b", "" },
            { { "Main_1.html", "Main|T:Main| 1  &nbsp; | 2 b|" } } },
        { "a title followed by two empty rows", { "#Main", "", "", "x" },
            { { "Main_1.html", "Main|T:Main| 1  &nbsp; |" } } },
        { "a plain first row is the first title", { "Plain", "a", "" },
            { { "Plain_1.html", "Plain|T:Plain| 1 a|" } } },
        { "a main title after a subsection clears it", { "#A", "##Sub", "a", "#B", "b", "" },
            { { "A_1.html", "A|T:A|S1:Sub| 1 a|" }, { "B_1.html", "B|T:B| 1 b|" } } },
    };
    // Each case gets its own folder, sheet and copy of the settings, so pages of one cannot pass
    // for pages of another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        MemoryWorksheet caseSheet;
        FillColumn(caseSheet, 1, c.rows);
        RunParameters caseParams = params;
        caseParams.OutHtmlDir = folder.path().string();
        EXPECT_EQ(RunConversion(caseParams, caseSheet), ErrorCode::Success);
        EXPECT_EQ(Pages(folder.path()), c.pages);
    }
}

// A title at least as large as the current main title opens a new main section, and its size
// becomes the measure for those after it.
TEST_F(RunConversionTest, LargerFontSubsectionStartsMainSection)
{
    FillColumn(sheet, 1, { "#Main", "a", "#Big", "b", "#Small", "c", "" });
    sheet.SetTitle(3, 1, "Big", 16);
    // At size 14, "Small" would be a main title after "Main"; after "Big" it is a subsection.
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(Pages(dir.path()),
        (PageMap { { "Main_1.html", "Main|T:Main| 1 a|" },
            { "Big_1.html", "Big|T:Big| 1 b|S1:Small| 2 c|" } }));
}

// Only the remembered size is rounded, not the title being compared. With both exact, 14.2 would
// fall below 14.5 and make B a subsection; with both rounded, 13.9 would become 14 and make C a
// main title.
TEST_F(RunConversionTest, ComparesExactSizesWithRoundedTitleSize)
{
    FillColumn(sheet, 1, { "#A", "a", "#B", "b", "#C", "c", "" });
    sheet.SetTitle(1, 1, "A", 14.5); // rounds to 14, half to even
    sheet.SetTitle(3, 1, "B", 14.2); // at least 14: a main title
    sheet.SetTitle(5, 1, "C", 13.9); // below 14: a subsection
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(Pages(dir.path()),
        (PageMap { { "A_1.html", "A|T:A| 1 a|" }, { "B_1.html", "B|T:B| 1 b|S1:C| 2 c|" } }));
}

// Finding nothing to convert is a success, not a failure, and the application is still quit and
// released once each.
TEST_F(RunConversionTest, EmptyFirstRowWritesNothingAndSucceeds)
{
    FillColumn(sheet, 2, { "#Main", "a" });
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_TRUE(Pages(dir.path()).empty());
    EXPECT_EQ(sheet.Calls(Operation::QuitApplication), 1);
    EXPECT_EQ(sheet.Calls(Operation::ReleaseApplication), 1);
    EXPECT_EQ(sheet.OpenedFile(), "/data/price.xls");
}

TEST_F(RunConversionTest, ReplacesEarlierRunsPagesAndKeepsOtherFiles)
{
    std::ofstream(dir.path() / "Main_1.html") << "old page";
    std::ofstream(dir.path() / "notes.txt") << "mine";
    FillColumn(sheet, 1, { "#Main", "a", "" });
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(Pages(dir.path()),
        (PageMap { { "Main_1.html", "Main|T:Main| 1 a|" }, { "notes.txt", "mine" } }));
    // The observer is given the full path of the page, and the untouched notes file is not
    // reported.
    EXPECT_EQ(written, std::vector<std::string> { (dir.path() / "Main_1.html").string() });
}

// A repeated name gets a number, and so does a title that equals a name made that way. The second
// "A" takes "A-2", so the section really titled "A-2" becomes "A-2-2", and the third "A" gets
// "A-3". Only names used in this run count as taken: the A-2_1.html of the earlier run is
// replaced, not avoided.
TEST_F(RunConversionTest, SectionsOfSameNameKeepAllTheirPages)
{
    std::ofstream(dir.path() / "A-2_1.html") << "from an earlier run";
    FillColumn(
        sheet, 1, { "#A", "x", "#A", "y", "b", "c", "d", "e", "f", "#A-2", "z", "#A", "w", "" });
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(Pages(dir.path()),
        (PageMap {
            { "A_1.html", "A|T:A| 1 x|" },
            { "A-2_1.html", "A|T:A| 1 y| 2 b| 3 c|" },
            { "A-2_2.html", "A|T:A| 1 d| 2 e| 3 f|" },
            { "A-2-2_1.html", "A-2|T:A-2| 1 z|" },
            { "A-3_1.html", "A|T:A| 1 w|" },
        }));
}

// Quotes and the slash are left out of the file name only; the titles on the page keep them.
TEST_F(RunConversionTest, CyrillicTitlesGiveReadableFileNames)
{
    FillColumn(sheet, 1, { "#Мебель \"Люкс\"/2", "a", "" });
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(Pages(dir.path()),
        (PageMap { { "Мебель Люкс2_1.html", "Мебель \"Люкс\"/2|T:Мебель \"Люкс\"/2| 1 a|" } }));
}

TEST_F(RunConversionTest, TitlesTooLongForAFileNameGivePagesOfCutNames)
{
    // Two sections whose titles differ only past the cut: each keeps its pages.
    std::string title;
    // 150 letters make 300 bytes on disk, so both names are cut before the digit that tells the
    // titles apart. The text on the pages keeps the whole title.
    for (int i = 0; i < 150; ++i)
        title += "Ж";
    const std::string first = "#" + title + "1";
    const std::string second = "#" + title + "2";
    FillColumn(sheet, 1, { first.c_str(), "a", second.c_str(), "b", "" });
    EXPECT_EQ(Run(), ErrorCode::Success);
    // 124 letters of two bytes each on disk and "_1.html" make 255; "-2" takes one more letter.
    EXPECT_EQ(Pages(dir.path()),
        (PageMap { { title.substr(0, 124 * 2) + "_1.html", title + "1|T:" + title + "1| 1 a|" },
            { title.substr(0, 123 * 2) + "-2_1.html", title + "2|T:" + title + "2| 1 b|" } }));
}

TEST_F(RunConversionTest, ReportsProgressWithoutChangingPages)
{
    std::vector<const char*> rows { "#Main" };
    for (int i = 0; i < 5000; ++i)
        rows.push_back("r");
    rows.push_back("");
    FillColumn(sheet, 1, rows);
    // The limit is above the number of rows, so that everything lands on one page and the reports
    // cannot depend on page breaks.
    params.MaxHtmlRow = 10000;
    std::vector<std::int64_t> reports;
    RunObserver observer;
    observer.progress = [&reports](std::int64_t walked) { reports.push_back(walked); };
    EXPECT_EQ(RunConversion(params, sheet, observer), ErrorCode::Success);
    // One report comes at 4096 rows and a last one at the end. The total of 5001 is the title and
    // 5000 data rows; the empty row that ends the data is not counted.
    EXPECT_EQ(reports, (std::vector<std::int64_t> { 4096, 5001 }));
    EXPECT_EQ(Pages(dir.path()).size(), 1u);
}

TEST_F(RunConversionTest, WritesSmallPriceListByteForByte)
{
    // Starts again from an empty sheet before the price list is filled in, so that the result
    // depends on that set-up alone.
    sheet = MemoryWorksheet {};
    SetUpSmallPriceList(params, sheet, dir.path());
    ASSERT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(params.InfCells, 3);
    // The other tests compare the short form of a page. This one compares with the expected files
    // kept in the test data, so an intended change of the markup means updating those too.
    ExpectSameFolder(TestData("engine-small"), dir.path());
}

} // namespace
} // namespace quillmere
