#include "engine/RunConversion.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ForwardingWorksheet.h"
#include "tests/support/MemoryWorksheet.h"
#include "tests/support/SmallPriceList.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using Operation = MemoryWorksheet::Operation;
using PageMap = std::map<std::string, std::string>; // file name -> content, both UTF-8

constexpr double kMainSize = 14;
constexpr double kSubSize = 12;

// One column that is title column and only informative column at once: "#T" is a main title,
// "##T" a subsection title, "" an empty row, anything else a data row.
void FillColumn(MemoryWorksheet& sheet, int firstRow, const std::vector<const char*>& rows)
{
    int row = firstRow;
    for (std::string_view text : rows) {
        if (text.starts_with("##"))
            sheet.SetTitle(row, 1, W(text.substr(2)), kSubSize);
        else if (text.starts_with("#"))
            sheet.SetTitle(row, 1, W(text.substr(1)), kMainSize);
        else
            sheet.SetCell(row, 1, W(text));
        ++row;
    }
}

PageMap Pages(const fs::path& folder)
{
    PageMap pages;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        pages[entry.path().filename().string()] = Cp1251ToUtf8(ReadFileBytes(entry.path()));
    return pages;
}

class RunConversionTest : public testing::Test {
protected:
    // Fragments reduced to markers, so a page reads "Title|T:Title| 1 row|S1:Section|": the head
    // and the meta parts are empty, and one-word cells give no keywords.
    RunConversionTest()
    {
        params.ExcellFileName = "/data/price.xls";
        params.ExcellSheetName = "Sheet1";
        params.OutHtmlDir = dir.path().string();
        params.Delimeter = " ";
        params.FirstRow = 1;
        params.InfCol = 1;
        params.InfColNumber = 1;
        params.InfCells = 1;
        params.HeadRowNum = 0;
        params.MaxHtmlRow = 3;
        params.NotCuttedRowNum = 2;
        params.MaxDescriptionLength = 255;
        params.AutoNumHtmlRow = true;
        params.EHtmlTitle = "|";
        params.HtmlSTblTitle = "T:";
        params.HtmlETblTitle = "|";
        params.HtmlSSection = "S";
        params.HtmlSSectionWithAutoNum = "S";
        params.HtmlMSection = ":";
        params.HtmlESection = "|";
        params.HtmlSTblCol = " ";
        params.HtmlETblRec = "|";
    }

    ErrorCode Run()
    {
        RunObserver observer;
        observer.pageWritten = [this](std::string_view path) { written.emplace_back(path); };
        observer.failed = [this](std::string_view reason) { failure = reason; };
        return RunConversion(params, sheet, observer);
    }

    TempDir dir;
    MemoryWorksheet sheet;
    RunParameters params;
    std::vector<std::string> written;
    std::string failure;
};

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
    EXPECT_EQ(written, std::vector<std::string> { (dir.path() / "Main_1.html").string() });
}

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

TEST_F(RunConversionTest, FailuresReturnPhaseCode)
{
    struct Case {
        const char* what;
        std::optional<Operation> failing;
        const char* sheetName;
        ErrorCode code;
        int selects; // the sheet is looked up only once the workbook copy is there
        PageMap pages;
    };
    const Case cases[] = {
        { "no application", Operation::ConnectApplication, "Sheet1", ErrorCode::WorkbookUnavailable,
            0, {} },
        { "cannot hide", Operation::HideApplication, "Sheet1", ErrorCode::WorkbookUnavailable, 0,
            {} },
        { "no workbook copy", Operation::OpenWorkbookCopy, "Sheet1", ErrorCode::WorkbookUnavailable,
            0, {} },
        { "unknown sheet", std::nullopt, "Лист2", ErrorCode::SheetNotFound, 1, {} },
        { "chart sheet", std::nullopt, "Диаграмма", ErrorCode::SheetNotFound, 1, {} },
        { "cell failure", Operation::CellText, "Sheet1", ErrorCode::HtmlGenerationFailed, 1, {} },
        { "quit failure", Operation::QuitApplication, "Sheet1", ErrorCode::HtmlGenerationFailed, 1,
            { { "Main_1.html", "Main|T:Main| 1 a|" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        MemoryWorksheet caseSheet;
        caseSheet.AddChartSheet(W("Диаграмма"));
        FillColumn(caseSheet, 1, { "#Main", "a", "" });
        if (c.failing)
            caseSheet.FailOn(*c.failing);
        RunParameters caseParams = params;
        caseParams.OutHtmlDir = folder.path().string();
        caseParams.ExcellSheetName = W(c.sheetName);
        std::string reason;
        RunObserver observer;
        observer.failed = [&reason](std::string_view text) { reason = text; };
        EXPECT_EQ(RunConversion(caseParams, caseSheet, observer), c.code);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(caseSheet.Calls(Operation::SelectWorksheet), c.selects);
        EXPECT_EQ(
            caseSheet.Calls(Operation::QuitApplication), c.failing == Operation::QuitApplication);
        EXPECT_EQ(caseSheet.Calls(Operation::ReleaseApplication), 1);
        EXPECT_EQ(Pages(folder.path()), c.pages);
    }
}

TEST_F(RunConversionTest, FailureMidPageKeepsFinishedPagesAndEarlierFile)
{
    std::ofstream(dir.path() / "Next_1.html") << "from an earlier run";
    FillColumn(sheet, 1, { "#Main", "a", "#Next", "x", "y", "" });
    sheet.FailOnRow(5);
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
    EXPECT_NE(failure.find("row 5"), std::string::npos);
    // No half-written page: no temporary file is left, and the earlier page stays as it was.
    EXPECT_EQ(Pages(dir.path()),
        (PageMap {
            { "Main_1.html", "Main|T:Main| 1 a|" }, { "Next_1.html", "from an earlier run" } }));
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(sheet.Calls(Operation::QuitApplication), 0);
    EXPECT_EQ(sheet.Calls(Operation::ReleaseApplication), 1);
}

TEST_F(RunConversionTest, UnwritablePagesFailTheRun)
{
    struct Case {
        const char* what;
        std::string folder;
        std::string title;
    };
    const Case cases[] = {
        { "missing folder", (dir.path() / "missing").string(), "Main" }, // never created
        { "no folder", "", "Main" },
        { "name holding a zero byte", dir.path().string(), std::string("a\0b", 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWorksheet caseSheet;
        caseSheet.SetTitle(1, 1, c.title, kMainSize);
        caseSheet.SetCell(2, 1, "a");
        RunParameters caseParams = params;
        caseParams.OutHtmlDir = c.folder;
        EXPECT_EQ(RunConversion(caseParams, caseSheet), ErrorCode::HtmlGenerationFailed);
        EXPECT_TRUE(Pages(dir.path()).empty());
    }
}

TEST_F(RunConversionTest, MissingFolderIsNamedInTheReason)
{
    FillColumn(sheet, 1, { "#Main", "a", "" });
    params.OutHtmlDir = (dir.path() / "нет такой").string();
    params.OutHtmlDir = W(params.OutHtmlDir);
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
    EXPECT_EQ(
        failure, "папка для страниц не найдена: \"" + (dir.path() / "нет такой").string() + "\"");
}

TEST_F(RunConversionTest, ImpossibleSettingsFailInsteadOfLooping)
{
    struct Case {
        const char* what;
        int maxHtmlRow;
        double width;
    };
    const Case cases[] = {
        { "a page limit of 0 rows", 0, 8.43 },
        { "column widths that add up to 0", 3, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWorksheet caseSheet;
        FillColumn(caseSheet, 1, { "head", "#Main", "a", "b", "c", "d", "" });
        caseSheet.SetColumnWidth(1, c.width);
        RunParameters caseParams = params;
        caseParams.MaxHtmlRow = c.maxHtmlRow;
        caseParams.FirstRow = 2;
        caseParams.HeadRowNum = 1;
        caseParams.AutoNumHtmlRow = false;
        caseParams.AutoTblWidth = true;
        EXPECT_EQ(RunConversion(caseParams, caseSheet), ErrorCode::HtmlGenerationFailed);
        EXPECT_TRUE(Pages(dir.path()).empty());
    }
}

TEST_F(RunConversionTest, ReportsProgressWithoutChangingPages)
{
    std::vector<const char*> rows { "#Main" };
    for (int i = 0; i < 5000; ++i)
        rows.push_back("r");
    rows.push_back("");
    FillColumn(sheet, 1, rows);
    params.MaxHtmlRow = 10000;
    std::vector<std::int64_t> reports;
    RunObserver observer;
    observer.progress = [&reports](std::int64_t walked) { reports.push_back(walked); };
    EXPECT_EQ(RunConversion(params, sheet, observer), ErrorCode::Success);
    EXPECT_EQ(reports, (std::vector<std::int64_t> { 4096, 5001 }));
    EXPECT_EQ(Pages(dir.path()).size(), 1u);
}

TEST_F(RunConversionTest, CancelKeepsWholePagesOnly)
{
    std::ofstream(dir.path() / "Next_1.html") << "from an earlier run";
    FillColumn(sheet, 1, { "#Main", "a", "b", "#Next", "x", "y", "z", "" });
    for (const int stopAfter : { 1, 5, 100 }) {
        SCOPED_TRACE(stopAfter);
        written.clear();
        int asked = 0;
        std::int64_t rowsInSheet = -1;
        RunObserver observer;
        observer.started = [&rowsInSheet](std::int64_t rows) { rowsInSheet = rows; };
        observer.pageWritten = [this](std::string_view path) { written.emplace_back(path); };
        observer.cancelled = [&asked, stopAfter] { return ++asked >= stopAfter; };
        MemoryWorksheet caseSheet = sheet;
        const ErrorCode result = RunConversion(params, caseSheet, observer);
        EXPECT_EQ(rowsInSheet, 8); // the empty last cell is set, so it counts
        EXPECT_EQ(caseSheet.Calls(Operation::QuitApplication), stopAfter == 100 ? 1 : 0);
        EXPECT_EQ(caseSheet.Calls(Operation::ReleaseApplication), 1);
        if (stopAfter == 100) { // never asked to stop: every row is walked
            EXPECT_EQ(result, ErrorCode::Success);
            EXPECT_EQ(asked, 7);
            continue;
        }
        EXPECT_EQ(result, ErrorCode::RunCancelled);
        EXPECT_EQ(asked, stopAfter); // it stops at the row that asked
        // The page being written when it stopped is dropped; the earlier run's file stays.
        const PageMap expected = stopAfter == 1
            ? PageMap { { "Next_1.html", "from an earlier run" } }
            : PageMap { { "Main_1.html", "Main|T:Main| 1 a| 2 b|" },
                  { "Next_1.html", "from an earlier run" } };
        EXPECT_EQ(Pages(dir.path()), expected);
        EXPECT_EQ(written.size(), expected.size() - 1);
    }
    EXPECT_EQ(ErrorMessageFor(ErrorCode::RunCancelled), W("Обработка прервана"));
}

TEST_F(RunConversionTest, LooksAheadOverEachRowOnce)
{
    // A window far wider than a page: every page break looks ahead past the end of the data.
    std::vector<const char*> rows { "#Main" };
    for (int i = 0; i < 500; ++i)
        rows.push_back("r");
    FillColumn(sheet, 1, rows);
    params.MaxHtmlRow = 1;
    params.NotCuttedRowNum = 99999;
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(written.size(), 500u);
    EXPECT_LT(sheet.Calls(Operation::CellBold), 120000); // not 500 times the window
}

// A sheet that lets rows go as the run says, as a streamed one does: reading one fails the run.
class ForgetfulSheet final : public ForwardingWorksheet {
public:
    using ForwardingWorksheet::ForwardingWorksheet;
    std::string CellText(int row, int column) override
    {
        Check(row);
        return Inner().CellText(row, column);
    }
    std::string_view CellTextView(int row, int column, std::string& scratch) override
    {
        Check(row);
        return Inner().CellTextView(row, column, scratch);
    }
    double CellColumnWidth(int row, int column) override
    {
        Check(row);
        return Inner().CellColumnWidth(row, column);
    }
    double CellFontSize(int row, int column) override
    {
        Check(row);
        return Inner().CellFontSize(row, column);
    }
    bool CellBold(int row, int column) override
    {
        Check(row);
        return Inner().CellBold(row, column);
    }
    void KeepRows(int firstKept, int alsoKept) override
    {
        EXPECT_GE(firstKept, m_firstKept) << "rows only move on";
        m_firstKept = firstKept;
        m_alsoKept = alsoKept;
    }

private:
    void Check(int row) const
    {
        if (row < m_firstKept && row != m_alsoKept)
            throw std::logic_error("row " + std::to_string(row) + " was let go");
    }
    int m_firstKept = 1;
    int m_alsoKept = 0;
};

TEST_F(RunConversionTest, ReadsNoRowItLetGo)
{
    FillColumn(sheet, 1,
        { "Head", "#Main", "a", "b", "##Sub", "c", "d", "e", "f", "g", "##Sub2", "h", "#Next", "i",
            "j", "k", "l", "m", "n", "##Sub3", "o", "p", "q", "", "after" });
    params.HeadRowNum = 1;
    params.FirstRow = 2;
    for (const int window : { 0, 1, 2, 7 }) {
        for (const int pageRows : { 1, 3, 5 }) {
            SCOPED_TRACE(testing::Message() << "window " << window << ", page " << pageRows);
            params.NotCuttedRowNum = window;
            params.MaxHtmlRow = pageRows;
            const TempDir plainDir;
            const TempDir forgetfulDir;
            params.OutHtmlDir = plainDir.path().string();
            ASSERT_EQ(Run(), ErrorCode::Success);
            params.OutHtmlDir = forgetfulDir.path().string();
            ForgetfulSheet forgetful(sheet);
            ASSERT_EQ(RunConversion(params, forgetful), ErrorCode::Success);
            EXPECT_EQ(Pages(forgetfulDir.path()), Pages(plainDir.path()));
        }
    }
}

TEST_F(RunConversionTest, SheetFilledToItsLastRowEndsAsIfAnEmptyRowFollowed)
{
    // Each layout ends at the sheet's last row; it must give what the same rows give in a sheet
    // that goes on with empty rows.
    const std::vector<std::vector<const char*>> layouts = {
        { "#Main", "a", "b", "c", "d" },           // a short tail at the edge
        { "#Main", "a", "b", "c", "d", "e", "f" }, // a page break looks past the edge
        { "#Main", "a", "#Last" },                 // a title on the last row takes a blank row
        { "#Main", "a", "##Sub" },
        { "#Main", "a", "b", "c", "#Next" },
    };
    for (const std::vector<const char*>& rows : layouts) {
        SCOPED_TRACE(rows.size());
        PageMap pages[2];
        for (const bool atEdge : { false, true }) {
            const TempDir out;
            sheet = MemoryWorksheet();
            FillColumn(sheet, 1, rows);
            if (atEdge)
                sheet.SetEdge(static_cast<int>(rows.size()), 3);
            params.OutHtmlDir = out.path().string();
            EXPECT_EQ(Run(), ErrorCode::Success) << failure;
            pages[atEdge] = Pages(out.path());
        }
        EXPECT_FALSE(pages[1].empty());
        EXPECT_EQ(pages[1], pages[0]);
    }
}

TEST_F(RunConversionTest, HeadingRowBelowTheEdgeStaysAnError)
{
    FillColumn(sheet, 1, { "#Main", "a" });
    sheet.SetEdge(2, 3);
    params.HeadRowNum = 3;
    params.InfCells = 0;
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
}

TEST_F(RunConversionTest, WritesSmallPriceListByteForByte)
{
    sheet = MemoryWorksheet {};
    SetUpSmallPriceList(params, sheet, dir.path());
    ASSERT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(params.InfCells, 3);
    ExpectSameFolder(TestData("engine-small"), dir.path());
}

} // namespace
} // namespace quillmere
