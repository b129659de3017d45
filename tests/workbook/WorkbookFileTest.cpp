#include "workbook/WorkbookFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/RunConversion.h"
#include "tests/support/MemoryWorksheet.h"
#include "tests/support/SmallPackages.h"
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
    std::ofstream(file, std::ios::binary) << XlsxPackage(sheet, strings, "<styleSheet/>");
    WorkbookFile book;
    book.OpenWorkbookCopy(file.string());
    book.SelectWorksheet("A");
    EXPECT_EQ(book.CellText(1, 1), longText.substr(0, SheetStore::kMaxCellText));
    EXPECT_EQ(book.CellText(1, 2), longText.substr(0, SheetStore::kMaxCellText));
    EXPECT_EQ(book.CellText(1, 3), "tail");
    EXPECT_NE(book.RepairsSummary().find("обрезан (2)"), std::string::npos)
        << book.RepairsSummary();
}

TEST(WorkbookFile, CutsOverlongStringsWhereverTheCapFalls)
{
    // Two bytes a letter in the part, one once read; the cap falls inside the escapes.
    std::string longText;
    for (std::size_t i = 0; i + 1 < SheetStore::kMaxCellText; ++i)
        longText += "Ж";
    longText += "_x0416__x0041_tail";
    const std::string cut(SheetStore::kMaxCellText, W("Ж")[0]);
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "long.xlsx";
    const std::string sheet = "<worksheet><sheetData><row r=\"1\">"
                              "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                              "<c r=\"C1\" t=\"s\"><v>0</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>"
        + longText + "</t></is></c><c r=\"E1\" t=\"str\"><v>" + longText
        + "</v></c></row></sheetData></worksheet>";
    const std::string strings = "<sst><si><t>" + longText + "</t></si></sst>";
    std::ofstream(file, std::ios::binary) << XlsxPackage(sheet, strings, "<styleSheet/>");
    WorkbookFile book;
    book.OpenWorkbookCopy(file.string());
    book.SelectWorksheet("A");
    for (int column = 1; column <= 5; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(book.CellText(1, column), cut);
    }
    // Once for each cell: a shared string counts in each cell that shows it.
    EXPECT_NE(book.RepairsSummary().find("обрезан (5)"), std::string::npos)
        << book.RepairsSummary();
}

// A price list of `rows` rows in two columns, as an .xlsx (shared and inline strings, numbers,
// bold titles of two sizes) and as the same cells held in memory.
struct GeneratedPriceList {
    std::string xlsx;
    MemoryWorksheet memory;
};

GeneratedPriceList MakePriceList(int rows)
{
    GeneratedPriceList list;
    std::string sheet = "<worksheet><sheetData>";
    std::string strings = "<sst>";
    int shared = 0;
    for (int row = 1; row <= rows; ++row) {
        const std::string r = std::to_string(row);
        sheet += "<row r=\"" + r + "\">";
        if (row % 200 == 1 || row % 40 == 1) {
            const bool main = row % 200 == 1;
            const std::string title = (main ? "Раздел " : "Подраздел ") + r;
            strings += "<si><t>" + title + "</t></si>";
            sheet += "<c r=\"A" + r + "\" s=\"" + (main ? "1" : "2") + "\" t=\"s\"><v>"
                + std::to_string(shared++) + "</v></c>";
            list.memory.SetTitle(row, 1, W(title), main ? 14 : 11);
        } else {
            const std::string item = "Товар «" + std::to_string(row % 97) + "» & " + r;
            std::string escaped = item;
            escaped.replace(escaped.find('&'), 1, "&amp;");
            if (row % 2 == 0) {
                strings += "<si><t>" + escaped + "</t></si>";
                sheet += "<c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(shared++) + "</v></c>";
            } else {
                sheet += "<c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + escaped + "</t></is></c>";
            }
            sheet += "<c r=\"B" + r + "\"><v>" + std::to_string(row * 7 % 1000) + "</v></c>";
            list.memory.SetCell(row, 1, W(item));
            list.memory.SetCell(row, 2, std::to_string(row * 7 % 1000));
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    strings += "</sst>";
    const std::string styles = "<styleSheet><fonts><font><sz val=\"11\"/></font>"
                               "<font><b/><sz val=\"14\"/></font><font><b/><sz val=\"11\"/></font>"
                               "</fonts><cellXfs><xf fontId=\"0\"/><xf fontId=\"1\"/>"
                               "<xf fontId=\"2\"/></cellXfs></styleSheet>";
    list.xlsx = XlsxPackage(sheet, strings, styles);
    return list;
}

std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
}

// Under a sanitizer each cell costs many times more: there the sheet is smaller and still crosses
// hundreds of hand-overs, drops of rows let go of and page breaks; the normal build's sheet
// takes the texts past many MiB as well.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLargeSheetRows = 25000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kLargeSheetRows = 25000;
#else
constexpr int kLargeSheetRows = 200000;
#endif
#else
constexpr int kLargeSheetRows = 200000;
#endif

TEST(WorkbookFile, LargeSheetGivesThePagesOfItsCellsHeldInMemory)
{
    // The reader's whole path (shared strings on their own thread, texts past many MiB, the
    // sheet handed over in small batches through a small queue while older rows are let go of)
    // against the same cells in memory, page for page.
    constexpr int kRows = kLargeSheetRows;
    GeneratedPriceList list = MakePriceList(kRows);
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "price.xlsx";
    std::ofstream(file, std::ios::binary) << list.xlsx;
    std::map<std::string, std::string> pages[2];
    for (const bool fromFile : { false, true }) {
        const TempDir out;
        RunParameters params;
        params.ExcellFileName = file.string();
        params.ExcellSheetName = fromFile ? "A" : "Sheet1";
        params.OutHtmlDir = out.path().string();
        params.Delimeter = " ";
        params.FirstRow = 1;
        params.InfCol = 1;
        params.InfColNumber = 1;
        params.InfCells = 2;
        params.MaxHtmlRow = 100;
        params.NotCuttedRowNum = 5;
        params.AutoNumHtmlRow = true;
        params.HtmlSTblCol = " ";
        params.HtmlETblRec = "|";
        WorkbookFile book(StreamLimits { 97, std::size_t { 64 } << 10, 1000 });
        const ErrorCode result
            = fromFile ? RunConversion(params, book) : RunConversion(params, list.memory);
        EXPECT_EQ(result, ErrorCode::Success);
        pages[fromFile] = FolderFiles(out.path());
    }
    EXPECT_GT(pages[1].size(), std::size_t { kRows / 200 });
    EXPECT_TRUE(pages[1] == pages[0])
        << pages[1].size() << " pages from the file, " << pages[0].size() << " from memory";
}

// A run of a sheet (named in UTF-8) of `book` (Windows-1251, as a project holds it) into `out`:
// from row 1, one column, 100 rows a page.
RunParameters SmallRun(const std::string& book, const char* sheet, const TempDir& out)
{
    RunParameters params;
    params.ExcellFileName = book;
    params.ExcellSheetName = W(sheet);
    params.OutHtmlDir = W(out.path().string());
    params.FirstRow = 1;
    params.InfColNumber = 1;
    params.InfCol = 1;
    params.InfCells = 1;
    params.MaxHtmlRow = 100;
    return params;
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
        RunParameters params = SmallRun(XlsFile(c.file), c.sheet, out);
        std::string reason;
        RunObserver observer;
        observer.failed = [&](std::string_view text) { reason = text; };
        WorkbookFile book;
        EXPECT_EQ(RunConversion(params, book, observer), c.code) << reason;
    }
}

TEST(WorkbookFile, CancelStopsTheReadOfTheRestOfTheSheet)
{
    // The walk ends at the empty row 11; the rows after it are read to their end after the last
    // page, and the last of them is damaged. A small hand-over keeps the reader far from it
    // until the run takes the rows.
    std::string sheet = "<worksheet><sheetData>";
    for (int row = 1; row <= 2000; ++row) {
        const std::string r = std::to_string(row);
        if (row != 11)
            sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>item " + r
                + "</t></is></c></row>";
    }
    sheet += "<row r=\"2001\"><c r=\"A2001\" t=\"s\"><v>7</v></c></row></sheetData></worksheet>";
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "tail.xlsx";
    std::ofstream(file, std::ios::binary)
        << XlsxPackage(sheet, "<sst><si><t>s</t></si></sst>", "<styleSheet/>");
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled after the last page" : "not cancelled");
        const TempDir out;
        RunParameters params = SmallRun(W(file.string()), "A", out);
        int placed = 0;
        std::string reason;
        RunObserver observer;
        observer.pageWritten = [&](std::string_view) { ++placed; };
        observer.cancelled = [&] { return cancel && placed > 0; };
        observer.failed = [&](std::string_view text) { reason = text; };
        WorkbookFile book(StreamLimits { 16, 4096, 1000 });
        const ErrorCode result = RunConversion(params, book, observer);
        EXPECT_EQ(placed, 1);
        if (cancel) {
            EXPECT_EQ(result, ErrorCode::RunCancelled) << reason;
        } else {
            EXPECT_EQ(result, ErrorCode::HtmlGenerationFailed);
            EXPECT_NE(reason.find("которой нет"), std::string::npos) << reason;
        }
    }
}

// An .ods whose list of tables is damaged after its first table: a run that wants that table
// converts it; one that wants a sheet past the damage fails in reading it, with the reason.
TEST(WorkbookFile, DamageMetWhileSeekingAnOdsSheetFailsTheReadOfIt)
{
    const std::string content = "<office:document-content><office:body><office:spreadsheet>"
                                "<table:table table:name=\"Прайс\"><table:table-row>"
                                "<table:table-cell><text:p>x</text:p></table:table-cell>"
                                "</table:table-row></table:table><table:table x=\""
        + std::string(std::size_t { 1 } << 20, 'x')
        + "\"/><table:table table:name=\"Дальше\"/></office:spreadsheet></office:body>"
          "</office:document-content>";
    TempDir folder;
    const std::filesystem::path file = folder.path() / "damaged.ods";
    std::ofstream(file, std::ios::binary) << OdsPackage(content, "<x/>");
    struct Case {
        const char* sheet;
        ErrorCode code;
    };
    const Case cases[] = {
        { "прайс", ErrorCode::Success }, { "Дальше", ErrorCode::HtmlGenerationFailed },
        { "Нет такого", ErrorCode::HtmlGenerationFailed }, // it might be past the damage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        TempDir out;
        RunParameters params = SmallRun(W(file.string()), c.sheet, out);
        std::string reason;
        RunObserver observer;
        observer.failed = [&](std::string_view text) { reason = text; };
        WorkbookFile book;
        EXPECT_EQ(RunConversion(params, book, observer), c.code) << reason;
        if (c.code != ErrorCode::Success) {
            EXPECT_NE(reason.find("слишком длинный тег таблицы"), std::string::npos) << reason;
        }
    }
}

} // namespace
} // namespace quillmere
