// Runs that fail or are cancelled: the code, the reason, and the pages that stay.
#include "tests/engine/RunConversionTest.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {
namespace {

// Each case breaks the run at a later point than a plain start, and the code tells how far it got:
// the application and the workbook copy, then the sheet, then the pages. The reason must be filled
// in each time, and the application released exactly once.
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
        // The workbook does hold this name, but as a chart, which has no cells to read. It must
        // give the same code as a name that is absent.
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
        // The comparison gives 1 or 0, so quitting is expected once in the case where it is the
        // quit that fails, and not at all where the run broke off earlier. In the quit case the
        // page was finished before, so it stays.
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
    // Row 5 is "y". By then the title in row 3 has closed the Main page, and the Next page is open
    // with "x" on it, so the failure strikes in the middle of a page.
    sheet.FailOnRow(5);
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
    EXPECT_NE(failure.find("row 5"), std::string::npos);
    // No half-written page: no temporary file is left, and the earlier page stays as it was.
    EXPECT_EQ(Pages(dir.path()),
        (PageMap {
            { "Main_1.html", "Main|T:Main| 1 a|" }, { "Next_1.html", "from an earlier run" } }));
    // Only the finished Main page was reported; the dropped one must not be.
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
        // The title is set directly because FillColumn takes C strings, which would end at the
        // zero byte.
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
    // The engine takes the folder in its one-byte encoding, so the UTF-8 path is converted here.
    // The reason is expected in UTF-8 again, which is why the text below uses the path
    // unconverted.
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
    // Each case spoils one setting and gives the other a usable value, so the failure can be laid
    // to the one named. A hang here would mean that the setting is no longer refused.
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
        // Row 1 is the heading and the data starts at row 2 with the title. Four rows under a
        // limit of 3 also make the second case reach the limit.
        caseParams.FirstRow = 2;
        caseParams.HeadRowNum = 1;
        caseParams.AutoNumHtmlRow = false;
        caseParams.AutoTblWidth = true;
        EXPECT_EQ(RunConversion(caseParams, caseSheet), ErrorCode::HtmlGenerationFailed);
        EXPECT_TRUE(Pages(dir.path()).empty());
    }
}

TEST_F(RunConversionTest, CancelKeepsWholePagesOnly)
{
    std::ofstream(dir.path() / "Next_1.html") << "from an earlier run";
    FillColumn(sheet, 1, { "#Main", "a", "b", "#Next", "x", "y", "z", "" });
    // The order of the values matters: the cases share one folder, and the full run of 100
    // replaces the earlier Next page that the two others expect to find. It has to come last.
    for (const int stopAfter : { 1, 5, 100 }) {
        SCOPED_TRACE(stopAfter);
        written.clear();
        int asked = 0;
        std::int64_t rowsInSheet = -1;
        RunObserver observer;
        observer.started = [&rowsInSheet](std::int64_t rows) { rowsInSheet = rows; };
        observer.pageWritten = [this](std::string_view path) { written.emplace_back(path); };
        // Once it has answered yes it goes on doing so, and the count shows whether the run asked
        // again after being told to stop.
        observer.cancelled = [&asked, stopAfter] { return ++asked >= stopAfter; };
        // A fresh copy for each case, so that the call counts checked below start from the unused
        // sheet.
        MemoryWorksheet caseSheet = sheet;
        const ErrorCode result = RunConversion(params, caseSheet, observer);
        EXPECT_EQ(rowsInSheet, 8); // the empty last cell is set, so it counts
        EXPECT_EQ(caseSheet.Calls(Operation::QuitApplication), stopAfter == 100 ? 1 : 0);
        EXPECT_EQ(caseSheet.Calls(Operation::ReleaseApplication), 1);
        if (stopAfter == 100) { // never asked to stop: every row is walked
            EXPECT_EQ(result, ErrorCode::Success);
            // One question for each of rows 1 to 7. The empty row 8 ends the walk without one.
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
        // One less, because the Next page in the map is from the earlier run and was not written
        // by this one.
        EXPECT_EQ(written.size(), expected.size() - 1);
    }
    EXPECT_EQ(ErrorMessageFor(ErrorCode::RunCancelled), W("Обработка прервана"));
}

} // namespace
} // namespace quillmere
