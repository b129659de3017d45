/*
 * Builds small .xlsx and .ods packages in memory and reads their sheets as streams, checking the
 * rows against the same sheet loaded whole or against texts that follow from the row number. A
 * test calls Through for a row before reading it from the store that comes back, and KeepRows
 * moves the window on, after which the rows left behind throw. The later tests end a stream early,
 * through damage, destruction or a cancelled run, and check the error or the output that remains.
 */
#include "workbook/SheetStream.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/RunConversion.h"
#include "fuzz/Packages.h"
#include "tests/support/TestSupport.h"
#include "workbook/OdsWorkbook.h"
#include "workbook/WorkbookFile.h"
#include "workbook/XlsxWorkbook.h"

namespace quillmere {
namespace {

// Small batches through a small queue, so that every test crosses many hand-overs.
constexpr StreamLimits kSmall { 10, 4096, 100 };

// Rows 1..rows, each "rN" inline in A and shared string N-1 in B, and `tail` after the cells.
std::string Sheet(int rows, const std::string& tail = "", const std::string& head = "")
{
    // The head goes before the cells and the tail after them, which is where the tests put the
    // stated dimension and the merge list.
    std::string sheet = "<worksheet>" + head + "<sheetData>";
    for (int row = 1; row <= rows; ++row) {
        const std::string r = std::to_string(row);
        // Row 3 gets "r3" inline in A3 and index 2 in B3, which the table from Strings turns into
        // "s2". A row taken for its neighbour therefore shows up in both columns.
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>r" + r
            + "</t></is></c><c r=\"B" + r + "\" t=\"s\"><v>" + std::to_string(row - 1)
            + "</v></c></row>";
    }
    return sheet + "</sheetData>" + tail + "</worksheet>";
}

// Gives "s0" up to "s" and count - 1, so a sheet of N rows needs N strings for its last index to
// be found.
std::string Strings(int count)
{
    std::string strings = "<sst>";
    for (int i = 0; i < count; ++i)
        strings += "<si><t>s" + std::to_string(i) + "</t></si>";
    return strings + "</sst>";
}

std::unique_ptr<WorkbookSource> Book(const std::string& sheet, int strings)
{
    // The sheet, shared strings and styles travel in one string with a zero byte between them, a
    // byte that XML text cannot hold. It is added as a char, since a "\0" literal would append
    // nothing.
    return OpenXlsxWorkbook(ZipArchive::FromBytes(
        fuzz::XlsxPackage(sheet + '\0' + Strings(strings) + '\0' + "<styleSheet/>")));
}

TEST(SheetStream, GivesRowsAheadAndRefusesRowsLetGo)
{
    // Enough rows that the window gives dropped cells back several times.
    constexpr int kRows = 30000;
    const auto book = Book(Sheet(kRows), kRows);
    const auto sheet = book->StreamSheet(0, kSmall);
    EXPECT_EQ(sheet->Through(1).Text(1, 1), "r1");
    for (int row = 2; row <= kRows; ++row) {
        // Lets go of the rows between the heading row and this one. The row itself must stay
        // readable, as its column B is checked below.
        sheet->KeepRows(row, 1);
        // At row 2 this asks for row 8 while row 2 is still being read; the cap stops the last
        // rows from asking past 30000.
        const int ahead = std::min(row + 6, kRows); // a look-ahead past the batch being read
        const SheetStore& rows = sheet->Through(ahead);
        ASSERT_EQ(rows.Text(ahead, 1), "r" + std::to_string(ahead));
        ASSERT_EQ(rows.Text(row, 2), "s" + std::to_string(row - 1));
    }
    const SheetStore& rows = sheet->Through(kRows);
    EXPECT_EQ(rows.Text(1, 2), "s0"); // the heading row stays
    EXPECT_EQ(rows.Text(kRows, 1), "r" + std::to_string(kRows));
    // The last KeepRows call named row 30000, so rows 2 to 29999 are gone. Reading one must throw,
    // as an empty text would pass for an empty cell. Text, Font and RowTexts are each tried.
    EXPECT_THROW(rows.Text(kRows - 1, 1), std::logic_error);
    EXPECT_THROW(rows.Font(2, 1), std::logic_error);
    std::string_view texts[2];
    EXPECT_THROW(rows.RowTexts(kRows - 1, 1, texts), std::logic_error);
    rows.RowTexts(1, 1, texts);
    EXPECT_EQ(texts[0], "r1");
    EXPECT_EQ(texts[1], "s0");
    EXPECT_EQ(sheet->Through(kRows + 1).Text(kRows + 1, 1), ""); // past the cells: empty
}

TEST(SheetStream, ClearsMergedAreasAcrossBatchesAsTheLoadedSheetDoes)
{
    // The list stands after the cells in the part, yet row 9 has to arrive already cleared. The
    // second area names its corners in reverse, and the third lies in the last row.
    const std::string merges = "<mergeCells><mergeCell ref=\"A8:B13\"/>"
                               "<mergeCell ref=\"B19:A21\"/><mergeCell ref=\"A30:B30\"/>"
                               "</mergeCells>";
    const auto book = Book(Sheet(30, merges), 30);
    const SheetStore loaded = book->LoadSheet(0);
    const auto sheet = book->StreamSheet(0, kSmall);
    for (int row = 1; row <= 30; ++row)
        for (int column = 1; column <= 2; ++column)
            EXPECT_EQ(sheet->Through(row).Text(row, column), loaded.Text(row, column))
                << row << ":" << column;
    // Pins the loaded sheet itself, since the comparison above would also pass if both readers
    // were wrong alike: A8 keeps the text of its area and A9 loses its own.
    EXPECT_EQ(loaded.Text(9, 1), "");
    EXPECT_EQ(loaded.Text(8, 1), "r8");
}

TEST(SheetStream, GivesTheRowsOfTheLoadedSheetForOddRowShapes)
{
    const std::pair<std::string, int> shapes[] = {
        // the rows, and the row whose A is "3"
        { // A cell of a later row inside a row, replaced by the row's own cell at that address.
            "<row r=\"2\"><c r=\"A3\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
            "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"4\"><c "
            "r=\"A9\"><v>4</v></c></row>",
            3 },
        { // Rows and cells without numbers, rows that skip ahead, row fonts without cells.
            "<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"
            "<row r=\"7\" s=\"1\" customFormat=\"1\"/><row><c r=\"C8\"><v>4</v></c></row>",
            2 },
    };
    for (const auto& [rows, three] : shapes) {
        SCOPED_TRACE(rows);
        const std::string sheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
        // Style 1 points to the bold font, so row 7 of the second shape carries a font though it
        // has no cells.
        const auto book = OpenXlsxWorkbook(ZipArchive::FromBytes(fuzz::XlsxPackage(sheet + '\0'
            + "<sst/>" + '\0'
            + "<styleSheet><fonts><font/><font><b/></font></fonts><cellXfs><xf/><xf fontId=\"1\"/>"
              "</cellXfs></styleSheet>")));
        const SheetStore loaded = book->LoadSheet(0);
        const auto streamed = book->StreamSheet(0, { 1, 1, 1 });
        // Twelve rows go past A9 and C8, the last cells of the two shapes, so the empty rows after
        // them are compared too.
        for (int row = 1; row <= 12; ++row)
            for (int column = 1; column <= 3; ++column) {
                ASSERT_EQ(streamed->Through(row).Text(row, column), loaded.Text(row, column))
                    << row << ":" << column;
                ASSERT_EQ(streamed->Through(row).Font(row, column), loaded.Font(row, column))
                    << row << ":" << column;
            }
        // In the first shape the later A3 replaces the 1 with 3. In the second, the unnumbered
        // second row counts as row 2.
        EXPECT_EQ(loaded.Text(three, 1), "3");
    }
}

TEST(SheetStream, GivesTheOdsRowsOfTheLoadedSheet)
{
    // Repeated rows and cells, spans and covered cells, an empty stretch, on both sides of many
    // hand-overs.
    std::string content = "<office:document-content><office:body><office:spreadsheet>"
                          "<table:table table:name=\"A\">";
    // Each block takes 1 + 7 rows, and every third one, starting with block 0, adds 25 empty rows.
    // That makes 40 * 8 + 14 * 25 = 670 rows, so the loop to 700 also reads past the end.
    for (int block = 0; block < 40; ++block) {
        const std::string b = std::to_string(block);
        content += "<table:table-row><table:table-cell table:number-columns-spanned=\"2\">"
                   "<text:p>t"
            + b
            + "</text:p></table:table-cell><table:covered-table-cell><text:p>hidden</text:p>"
              "</table:covered-table-cell></table:table-row>"
              "<table:table-row table:number-rows-repeated=\"7\"><table:table-cell "
              "table:number-columns-repeated=\"2\"><text:p>r"
            + b + "</text:p></table:table-cell></table:table-row>"
            + (block % 3 == 0 ? "<table:table-row table:number-rows-repeated=\"25\">"
                                "<table:table-cell/></table:table-row>"
                              : "");
    }
    content += "</table:table></office:spreadsheet></office:body></office:document-content>";
    const auto book
        = OpenOdsWorkbook(ZipArchive::FromBytes(fuzz::OdsPackage(content + '\0' + "<x/>")));
    const SheetStore loaded = book->LoadSheet(0);
    const auto sheet = book->StreamSheet(0, kSmall);
    for (int row = 1; row <= 700; ++row) {
        for (int column = 1; column <= 3; ++column) {
            const SheetStore& rows = sheet->Through(row);
            ASSERT_EQ(rows.Text(row, column), loaded.Text(row, column)) << row << ":" << column;
            ASSERT_EQ(rows.Font(row, column), loaded.Font(row, column)) << row << ":" << column;
        }
        // Comes after the row's last comparison, and the 0 keeps no heading rows.
        sheet->KeepRows(row, 0);
    }
    // Block 0 fills rows 1 to 8 and its empty stretch rows 9 to 33, so block 1 starts at row 34.
    EXPECT_EQ(loaded.Text(34, 1), "t1"); // after the empty stretch
    EXPECT_EQ(sheet->LastUsedRow(), loaded.LastUsedRow());
}

TEST(SheetStream, FailsOnRowsOutOfOrderAndOnLateDamage)
{
    // Row 3 follows row 40. The text closes the sheet itself because the replace below drops
    // everything from the end of the cells on.
    const std::string backwards
        = "<row r=\"3\"><c r=\"A3\"><v>1</v></c></row></sheetData></worksheet>";
    // The value is closed by the wrong tag, so the XML breaks only after forty good rows.
    const std::string broken = "<row r=\"41\"><c r=\"A41\"><v>1</c></row>";
    // With 39 strings the indexes run from 0 to 38, while row 40 asks for 39.
    const struct {
        std::string sheet;
        int strings;
        const char* reason;
    } cases[] = {
        { Sheet(40).replace(Sheet(40).find("</sheetData>"), std::string::npos, backwards), 40,
            "не по порядку" },
        { Sheet(40).insert(Sheet(40).find("</sheetData>"), broken), 40, "файл повреждён" },
        { Sheet(40), 39, "которой нет" }, // the last row's shared string is not in the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto book = Book(c.sheet, c.strings);
        const auto sheet = book->StreamSheet(0, kSmall);
        // The fault lies further down, so the first row must still be given; the error has to come
        // out of ReadToEnd.
        EXPECT_EQ(sheet->Through(1).Text(1, 1), "r1");
        try {
            sheet->ReadToEnd();
            ADD_FAILURE() << "read to the end";
        } catch (const WorksheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(SheetStream, TellsTheLastUsedRowItKnows)
{
    EXPECT_EQ(Book(Sheet(30), 30)->StreamSheet(0, {})->LastUsedRow(), 30); // all in the queue
    const std::string stated = "<dimension ref=\"A1:B70000\"/>";
    // The stated size is passed on as it stands, 70000, though the sheet has only 3000 rows.
    EXPECT_EQ(Book(Sheet(3000, "", stated), 3000)->StreamSheet(0, kSmall)->LastUsedRow(), 70000);
    // With no stated size and the end not yet reached, the answer is 0.
    EXPECT_EQ(Book(Sheet(3000), 3000)->StreamSheet(0, kSmall)->LastUsedRow(), 0);
}

TEST(SheetStream, StopsItsReaderWhenLetGoMidPart)
{
    const auto book = Book(Sheet(50000), 50000);
    // Let go before any row is taken, after the first, and halfway through the 50000.
    for (const int rowsRead : { 0, 1, 25000 }) {
        auto sheet = book->StreamSheet(0, kSmall);
        if (rowsRead > 0) {
            EXPECT_EQ(sheet->Through(rowsRead).Text(rowsRead, 1), "r" + std::to_string(rowsRead));
        }
        sheet.reset(); // must neither hang nor leave a thread behind
    }
}

TEST(SheetStream, RunEndsCancelledOrFailedWithWholePagesOnly)
{
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "price.xlsx";
    const std::string broken = "<row r=\"5001\"><c r=\"A5001\"><v>1</c></row>";
    for (const bool cancel : { true, false }) {
        SCOPED_TRACE(cancel ? "cancelled" : "damaged late");
        std::string sheet = Sheet(5000);
        if (!cancel)
            sheet.insert(sheet.find("</sheetData>"), broken);
        // The stream is a temporary, so the file is flushed and closed before the run opens it.
        // The second pass overwrites the first one's file.
        std::ofstream(file, std::ios::binary)
            << fuzz::XlsxPackage(sheet + '\0' + Strings(5000) + '\0' + "<styleSheet/>");
        const TempDir out;
        RunParameters params;
        params.ExcellFileName = file.string();
        params.ExcellSheetName = "A";
        params.OutHtmlDir = out.path().string();
        params.FirstRow = 1;
        params.InfCol = 1;
        params.InfColNumber = 1;
        params.InfCells = 2;
        params.MaxHtmlRow = 100;
        params.SHtmlBody = "<body>";
        params.EHtmlTbl = "</table>";
        RunObserver observer;
        int asked = 0;
        // The first 1234 questions get no and each later one yes, so the run stops partway through
        // its rows.
        observer.cancelled = [&] { return cancel && ++asked > 1234; };
        WorkbookFile book(kSmall);
        EXPECT_EQ(RunConversion(params, book, observer),
            cancel ? ErrorCode::RunCancelled : ErrorCode::HtmlGenerationFailed);
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            const std::string page = ReadFileBytes(entry.path());
            // EHtmlTbl sets this closing tag, so a page without it was cut short.
            EXPECT_NE(page.find("</table>"), std::string::npos) << entry.path();
        }
    }
}

} // namespace
} // namespace quillmere
