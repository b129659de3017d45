#include "workbook/WorkbookFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/RunConversion.h"
#include "fuzz/Packages.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

// The Windows-1251 name of a file under tests/data/xls, as a project holds it.
std::string XlsFile(const char* name) { return W((TestData("xls") / name).string()); }

TEST(WorkbookFile, TellsFormatByContentNotName)
{
    for (const char* file : { "values.xls", "xlsx-named.xls", "ods-named.xls" }) {
        SCOPED_TRACE(file);
        WorkbookFile book;
        book.OpenWorkbookCopy(XlsFile(file));
        book.SelectWorksheet(W("Прайс"));
        EXPECT_EQ(book.CellText(1, 1), W("Стол письменный"));
        EXPECT_EQ(book.CellText(3, 1), "1234,5");
    }
}

TEST(WorkbookFile, FailsToOpenWithFileAndReason)
{
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        { "missing.xls", "файл не найден" }, { "text-named.xls", "не книга" },
        { "truncated.xls", "файл повреждён" }, { "encrypted.xls", "книга зашифрована" },
        { "", "папка" }, // the data folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WorkbookFile book;
        try {
            book.OpenWorkbookCopy(XlsFile(c.file));
            ADD_FAILURE() << "opened";
        } catch (const WorksheetError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_NE(message.find(Cp1251ToUtf8(XlsFile(c.file))), std::string::npos) << message;
        }
    }
}

TEST(WorkbookFile, SelectsWorksheetsWithoutRegardToCase)
{
    WorkbookFile book;
    book.OpenWorkbookCopy(XlsFile("chart-sheet.xls"));
    book.SelectWorksheet(W("пРАЙС"));
    EXPECT_EQ(book.CellText(1, 1), W("Стол письменный"));
    EXPECT_THROW(book.SelectWorksheet("Second"), WorksheetError); // a chart sheet
    EXPECT_THROW(book.SelectWorksheet(W("Прайс2")), WorksheetError);
    EXPECT_THROW(book.CellText(1, 1), WorksheetError); // no sheet is selected after a failure
}

TEST(WorkbookFile, AnswersCellQueriesAndGuardsTheEdge)
{
    WorkbookFile book;
    book.OpenWorkbookCopy(XlsFile("fonts.xls"));
    book.SelectWorksheet("FONTS");
    EXPECT_DOUBLE_EQ(book.CellFontSize(1, 1), 14);
    EXPECT_TRUE(book.CellBold(1, 1));
    EXPECT_FALSE(book.CellBold(3, 1));
    EXPECT_DOUBLE_EQ(book.CellColumnWidth(7, 1), 30);
    EXPECT_EQ(book.CellText(65536, 256), "");
    EXPECT_THROW(book.CellText(65537, 1), WorksheetError);
    EXPECT_THROW(book.CellColumnWidth(0, 1), WorksheetError);
    EXPECT_THROW(book.CellBold(1, 257), WorksheetError);
    book.ReleaseApplication();
    EXPECT_THROW(book.CellText(1, 1), WorksheetError); // nothing is held any more
}

TEST(WorkbookFile, CutsAnOverlongCellTextAsARepair)
{
    // Inline and shared: the cut strings must leave the strings after them whole.
    const std::string longText(SheetStore::kMaxCellText + 5, 'x');
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "long.xlsx";
    const std::string sheet = "<worksheet><sheetData>"
                              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
        + longText
        + "</t></is></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
          "</sheetData></worksheet>";
    const std::string strings = "<sst><si><t>" + longText + "</t></si><si><t>tail</t></si></sst>";
    std::ofstream(file, std::ios::binary)
        << fuzz::XlsxPackage(sheet + '\0' + strings + '\0' + "<styleSheet/>");
    WorkbookFile book;
    book.OpenWorkbookCopy(file.string());
    book.SelectWorksheet("A");
    EXPECT_EQ(book.CellText(1, 1), longText.substr(0, SheetStore::kMaxCellText));
    EXPECT_EQ(book.CellText(1, 2), longText.substr(0, SheetStore::kMaxCellText));
    EXPECT_EQ(book.CellText(1, 3), "tail");
    EXPECT_NE(book.RepairsSummary().find("обрезан (2)"), std::string::npos)
        << book.RepairsSummary();
}

TEST(WorkbookFile, GivesRunTheCodeOfThePhaseThatFailed)
{
    struct Case {
        const char* file;
        const char* sheet;
        ErrorCode code;
    };
    const Case cases[] = {
        { "values.xls", "Прайс", ErrorCode::Success },
        { "missing.xls", "Прайс", ErrorCode::WorkbookUnavailable },
        { "encrypted.xls", "Прайс", ErrorCode::WorkbookUnavailable },
        { "values.xls", "Нет такого", ErrorCode::SheetNotFound },
        { "chart-sheet.xls", "Second", ErrorCode::SheetNotFound },
        { "corrupt-sst-index.xls", "Прайс", ErrorCode::HtmlGenerationFailed }, // read lazily
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.sheet);
        TempDir out;
        RunParameters params;
        params.ExcellFileName = XlsFile(c.file);
        params.ExcellSheetName = W(c.sheet);
        params.OutHtmlDir = W(out.path().string());
        params.FirstRow = 1;
        params.InfColNumber = 1;
        params.InfCol = 1;
        params.InfCells = 1;
        params.MaxHtmlRow = 100;
        std::string reason;
        RunObserver observer;
        observer.failed = [&](std::string_view text) { reason = text; };
        WorkbookFile book;
        EXPECT_EQ(RunConversion(params, book, observer), c.code) << reason;
    }
}

} // namespace
} // namespace quillmere
