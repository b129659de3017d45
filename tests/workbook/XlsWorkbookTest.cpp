/*
 * Checks the reading of whole .xls books, from finding the workbook stream in its container to the
 * texts, fonts and widths of a loaded sheet. Input comes from sample files or from bytes built
 * here: Stream() turns a Book into globals followed by one sheet, and Ole2() wraps streams in a
 * container where that layer matters. Opening a book and loading a sheet are separate steps, and
 * damage may surface in either, so several tests chain both. Failures are checked by exception,
 * reason text or kind, and mended damage by its count.
 */
#include "workbook/XlsWorkbook.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/BiffBytes.h"
#include "tests/support/Ole2Bytes.h"
#include "tests/support/ReaderFailure.h"
#include "tests/support/TestSupport.h"
#include "workbook/ReadFailure.h"

namespace quillmere {
namespace {

std::filesystem::path XlsFile(const char* name) { return TestData("xls") / name; }

// The book is a temporary that is gone when this returns, so the sheet handed back has to stand on
// its own.
SheetStore LoadFirstSheet(const char* name) { return OpenXlsWorkbook(XlsFile(name))->LoadSheet(0); }

// A BIFF8 (or BIFF5) workbook of one sheet; its globals hold 2 fonts (10 pt, 14 pt bold) and
// 16 XFs on font 0, plain and not dates, then `globals`.
struct Book {
    // These records land behind the fonts and formats and before the sheet list, so an XF added
    // here gets index 16.
    std::string globals = {};
    std::string cells = {};
    bool biff5 = false;
    // The length is written as one byte, and for BIFF8 the name is marked as one-byte characters.
    std::string name = "S"; // bytes as stored
    int listedType = 0;     // in BOUNDSHEET: 0 worksheet, 1 macro, 2 chart
    int bofType = 0x10;     // in the sheet's BOF: 0x10 worksheet, 0x20 chart, 0x40 macro
};

// Lays out the globals, then the sheet straight behind them. The sheet list must give the sheet's
// offset, which is known when the globals are complete, so that field is filled in last.
std::string Stream(const Book& book)
{
    const std::string version = U16(book.biff5 ? 0x0500 : 0x0600);
    std::string head = Record(0x0809, version + U16(0x0005) + U32(0) + U32(0));
    // Font heights are stored in twentieths of a point, so 200 is 10 pt and 280 is 14 pt. The
    // weights 400 and 700 are normal and bold.
    head += Record(0x0031, U16(200) + U16(0) + U16(0x7FFF) + U16(400) + std::string(6, '\0'));
    head += Record(0x0031, U16(280) + U16(0) + U16(0x7FFF) + U16(700) + std::string(6, '\0'));
    for (int i = 0; i < 16; ++i)
        head += Record(0x00E0, U16(0) + U16(0) + std::string(16, '\0'));
    head += book.globals;
    const std::string length(1, static_cast<char>(book.name.size()));
    // BIFF8 has a flag byte between the length and the characters, where 0 means one byte per
    // character. BIFF5 has none.
    const std::string sheetName = book.biff5 ? length + book.name : length + '\0' + book.name;
    // Marks the offset field and has its exact width of four bytes, so filling it in moves
    // nothing. The search takes the first match, so `globals` must not contain these four bytes.
    const std::string sheetAt = "@@@@";
    head += Record(0x0085, sheetAt + '\0' + static_cast<char>(book.listedType) + sheetName);
    head += Record(0x000A, "");
    // The sheet's BOF is appended right behind `head`, so the size of `head` is its offset. Any
    // record added to the globals has to go in before this line.
    head.replace(head.find(sheetAt), 4, U32(static_cast<unsigned>(head.size())));
    return head + Record(0x0809, version + U16(book.bofType) + U32(0) + U32(0)) + book.cells
        + Record(0x000A, "");
}

TEST(XlsWorkbook, FindsTheWorkbookStreamInTheContainer)
{
    // The stream is found under the name BOOK, with another stream listed before it.
    const std::string biff5
        = Stream({ .cells = Record(0x0204, Cell(0, 0, 15) + U16(2) + "ok"), .biff5 = true });
    EXPECT_EQ(OpenXlsWorkbookFromBytes(Ole2({ { "Ole", "x" }, { "BOOK", biff5 } }))
                  ->LoadSheet(0)
                  .Text(1, 1),
        "ok");

    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> streams;
        const char* reason;
    };
    // These fail while the container is being opened, so no sheet is loaded. The two encryption
    // streams are what a password-protected .xlsx holds, and they must give a clearer reason than
    // a missing workbook stream.
    const Case cases[] = {
        { "no workbook stream", { { "WordDocument", "x" } }, "нет потока Workbook" },
        { "a password-protected .xlsx", { { "EncryptionInfo", "x" }, { "EncryptedPackage", "x" } },
            "зашифрована" },
        { "an empty stream", { { "Workbook", "" } }, "пуст" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            OpenXlsWorkbookFromBytes(Ole2(c.streams));
            ADD_FAILURE() << "opened";
        } catch (const WorksheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(XlsWorkbook, ReadsStoredValuesAsText)
{
    const SheetStore sheet = LoadFirstSheet("values.xls");
    struct Case {
        int row;
        int column;
        const char* text;
    };
    // Numbers show with a decimal comma and up to fifteen significant digits, and a character
    // outside the code page becomes a numeric reference. The last case sits in the bottom right
    // corner of the largest BIFF8 sheet, 65,536 rows by 256 columns.
    const Case cases[] = {
        { 1, 1, "Стол письменный" },
        { 2, 1, "Цена &#8381; и €" }, // the rouble sign is not in Windows-1251
        { 3, 1, "1234,5" },
        { 4, 1, "1500" },
        { 5, 1, "0,333333333333333" },
        { 6, 1, "1,5E+20" },
        { 7, 1, "1E-5" },
        { 8, 1, "-42" },
        { 9, 1, "01.03.2024" },
        { 10, 1, "01.03.2024 10:20:30" },
        { 11, 1, "True" },
        { 12, 1, "False" },
        { 13, 1, "  пробелы  " },
        { 1, 2, "12345678" }, // RK integer
        { 1, 3, "19,99" },    // RK stored times 100
        { 21, 1, "Объединено" },
        { 21, 2, "" }, // inside the merged area: its value does not show
        { 22, 1, "" },
        { 14, 1, "" },
        { 65536, 256, "край" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(sheet.Text(c.row, c.column), W(c.text));
    }
}

TEST(XlsWorkbook, CountsDatesInTheBooksDateSystem)
{
    // The same dates stored as 1904 serials, 1,462 days smaller.
    const SheetStore sheet = LoadFirstSheet("dates1904.xls");
    // This day is 45352 counted from 1900 and 43890 counted from 1904. Read without regard to the
    // book's date system, the stored number would show as 29.02.2020.
    EXPECT_EQ(sheet.Text(9, 1), "01.03.2024");
    EXPECT_EQ(sheet.Text(10, 1), "01.03.2024 10:20:30");
}

TEST(XlsWorkbook, ListsSheetsWithTheirKinds)
{
    const auto book = OpenXlsWorkbook(XlsFile("values.xls"));
    // Stops the test here if the count is wrong, since the lines below index the list.
    ASSERT_EQ(book->Sheets().size(), 2u);
    EXPECT_EQ(book->Sheets()[0].name, W("Прайс"));
    EXPECT_EQ(book->Sheets()[1].kind, SheetKind::Worksheet);
    EXPECT_EQ(OpenXlsWorkbook(XlsFile("chart-sheet.xls"))->Sheets()[1].kind, SheetKind::Chart);
    // The second sheet is loaded without the first having been loaded from this book.
    EXPECT_EQ(book->LoadSheet(1).Text(1, 1), "second sheet");
}

TEST(XlsWorkbook, TellsSheetKindsFromListAndOwnRecords)
{
    struct Case {
        const char* what;
        Book book;
        SheetKind kind;
    };
    // Bit 0x0010 of this record marks a dialog sheet. The worksheet case carries the same record
    // with 0x04C1, where that bit is clear, so the record alone must not change the kind.
    const std::string dialog = Record(0x0081, U16(0x0010));
    // Each case after the first changes one of the three sources, the list, the BOF or the sheet's
    // records, and leaves the others saying worksheet. One source that disagrees is enough to
    // change the kind.
    const Case cases[] = {
        { "worksheet", { .cells = Record(0x0081, U16(0x04C1)) }, SheetKind::Worksheet },
        { "listed as chart", { .listedType = 2 }, SheetKind::Chart },
        { "listed as macro sheet", { .listedType = 1 }, SheetKind::Other },
        { "chart by its BOF", { .bofType = 0x20 }, SheetKind::Chart },
        { "macro sheet by its BOF", { .bofType = 0x40 }, SheetKind::Other },
        { "dialog sheet", { .cells = dialog }, SheetKind::Other },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No sheet is loaded here, so the kind has to be known from opening the book, even where
        // just the sheet's own records tell it.
        EXPECT_EQ(OpenBiffWorkbookStream(Stream(c.book))->Sheets()[0].kind, c.kind);
    }
}

TEST(XlsWorkbook, TakesFontsFromCellRowColumnAndRuns)
{
    const SheetStore sheet = LoadFirstSheet("fonts.xls");
    struct Case {
        int row;
        int column;
        CellFont font;
    };
    // An empty cell falls back on the format of its row or its column, and without either on the
    // default 10 pt font. Text with runs counts as bold if each run is, and takes its size from
    // the first.
    const Case cases[] = {
        { 1, 1, { 14, true } }, { 2, 1, { 12, true } }, { 3, 1, { 10, false } },
        { 4, 1, { 16, true } },   // a formatted blank cell
        { 6, 2, { 9, true } },    // an empty cell of a formatted row
        { 10, 4, { 18, false } }, // an empty cell of a formatted column
        { 10, 5, { 10, false } }, // the default format
        { 7, 1, { 14, false } },  // runs partly bold: not bold, the first run's size
        { 8, 1, { 14, true } },   // every run bold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(sheet.Font(c.row, c.column), c.font);
    }
}

TEST(XlsWorkbook, ConvertsColumnWidths)
{
    const SheetStore sheet = LoadFirstSheet("fonts.xls");
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(1), 30);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(2), 12);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(3), 0); // hidden
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(5), 8.43);
    // DEFCOLWIDTH 10 chars: 75 px rounded up to 80.
    const SheetStore wide
        = OpenBiffWorkbookStream(Stream({ .cells = Record(0x0055, U16(10)) }))->LoadSheet(0);
    EXPECT_DOUBLE_EQ(wide.ColumnWidth(7), 10.71);
}

TEST(XlsWorkbook, ReadsFormulaResultsOfLibreOffice)
{
    const SheetStore sheet = LoadFirstSheet("libreoffice.xls");
    // One entry per row from row 1, so the loop bound below has to match the length of this list.
    const char* expected[]
        = { "Заголовок", "6", "#DIV/0!", "#N/A", "abвг", "1", "01.03.2024", "Жирный текст", "0,1" };
    for (int row = 1; row <= 9; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(sheet.Text(row, 1), W(expected[row - 1]));
    }
    EXPECT_EQ(sheet.Font(1, 1), (CellFont { 14, true }));
    EXPECT_EQ(sheet.Font(8, 1), (CellFont { 10, false })); // only its first word is bold
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(3), 0);
}

TEST(XlsWorkbook, ReadsCachedFormulaResultsOfEveryType)
{
    const auto formula = [](unsigned row, const std::string& result) {
        return Record(0x0006, Cell(row, 0, 15) + result + U16(0) + U32(0) + U16(0));
    };
    // Builds a result that is not a number: byte 0 is its type (0 text, 1 boolean, 2 error, 3
    // empty), byte 2 its value, and 0xFFFF at the end sets it apart from a double. The brace list
    // keeps the zero bytes that a plain literal would end at.
    const auto special = [](int type, int value) {
        return std::string { static_cast<char>(type), 0, static_cast<char>(value), 0, 0, 0, '\xFF',
            '\xFF' };
    };
    // A string result split by CONTINUE, switching from one-byte to two-byte characters.
    const std::string text = Record(0x0207, U16(5) + '\0' + "abc")
        + Record(0x003C, std::string("\x01", 1) + U16(0x0416) + U16(0x0416));
    // The text has to reach the second row although another record stands between the formula and
    // its STRING. The sixth row's formula promises a text that never comes, so its cell stays
    // empty and the NUMBER after it must still be read as a cell of its own.
    const std::string cells = formula(0, F64(2.5)) + formula(1, special(0, 0))
        + Record(0x04BC, "shared formula between") + text + formula(2, special(1, 1))
        + formula(3, special(2, 0x07)) + formula(4, special(3, 0)) + formula(5, special(0, 0))
        + Record(0x0203, Cell(6, 0, 15) + F64(7)); // no STRING came for row 6
    const SheetStore sheet = OpenBiffWorkbookStream(Stream({ .cells = cells }))->LoadSheet(0);
    const char* expected[] = { "2,5", "abcЖЖ", "True", "#DIV/0!", "", "", "7" };
    for (int row = 1; row <= 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(sheet.Text(row, 1), W(expected[row - 1]));
    }
}

TEST(XlsWorkbook, JoinsSharedStringsAcrossContinue)
{
    // Two strings; the second is split inside its characters and the continuation turns wide.
    const std::string sst
        = Record(0x00FC, U32(2) + U32(2) + U16(2) + '\0' + "ok" + U16(4) + '\0' + "ab")
        + Record(0x003C, std::string("\x01", 1) + U16(0x043D) + U16(0x0430));
    const std::string cells = Record(0x00FD, Cell(0, 0, 15) + U32(0))
        + Record(0x00FD, Cell(0, 1, 15) + U32(1)) + Record(0x00FD, Cell(0, 2, 15) + U32(2));
    const auto book = OpenBiffWorkbookStream(Stream({ .globals = sst, .cells = cells }));
    // The table holds strings 0 and 1, so index 2 is the first one past it.
    EXPECT_THROW(
        book->LoadSheet(0), WorksheetError); // the third cell names a string past the table
    // A LABELSST record is 14 bytes here: a 4-byte header, 6 for the cell and 4 for the index.
    // Keeping 28 bytes leaves the first two cells and drops the one that fails.
    const SheetStore sheet
        = OpenBiffWorkbookStream(Stream({ .globals = sst, .cells = cells.substr(0, 28) }))
              ->LoadSheet(0);
    EXPECT_EQ(sheet.Text(1, 1), "ok");
    EXPECT_EQ(sheet.Text(1, 2), W("abна"));
}

TEST(XlsWorkbook, KeepsEveryStringOfALargeTableAndTheRecordsAfterIt)
{
    // Megabytes of strings in records of at most 8,224 bytes, so that the table's pages are let
    // go while it is read; the sheet list and the sheet follow it straight on.
    constexpr unsigned kCount = 400000;
    std::string sst;
    std::string body = U32(kCount) + U32(kCount);
    unsigned id = 0x00FC;
    for (unsigned i = 0; i < kCount; ++i) {
        const std::string text = "s" + std::to_string(i);
        // A string costs two bytes of length, one flag byte and its text. The record is closed
        // before a string that would not fit, so the splits fall between strings and a
        // continuation starts with a string header, not with an extra flag byte.
        if (body.size() + 3 + text.size() > 8224) {
            sst += Record(id, body);
            body.clear();
            // The first record is the table itself, and those after it are its CONTINUE records.
            id = 0x003C;
        }
        body += U16(static_cast<unsigned>(text.size())) + '\0' + text;
    }
    sst += Record(id, body);
    std::string cells;
    // Both ends and the middle of the table, so a string lost or read twice on the way would shift
    // the later texts.
    const unsigned used[] = { 0, 1, kCount / 2, kCount - 1 };
    for (unsigned column = 0; column < 4; ++column)
        cells += Record(0x00FD, Cell(0, column, 15) + U32(used[column]));
    cells += Record(0x0203, Cell(1, 0, 15) + F64(7));
    const auto book = OpenBiffWorkbookStream(Stream({ .globals = sst, .cells = cells }));
    ASSERT_EQ(book->Sheets().size(), 1u);
    // The sheet list stands right behind the table, so a wrong name or count here would mean that
    // reading went on from the wrong place.
    EXPECT_EQ(book->Sheets()[0].name, "S");
    const SheetStore sheet = book->LoadSheet(0);
    for (unsigned column = 0; column < 4; ++column)
        EXPECT_EQ(sheet.Text(1, static_cast<int>(column) + 1), "s" + std::to_string(used[column]));
    EXPECT_EQ(sheet.Text(2, 1), "7");
}

TEST(XlsWorkbook, ReadsALargeStreamAsItGoesAndAgain)
{
    // Over a megabyte of sheet behind a table of strings: read from the container as the
    // reading reaches it and let go of behind it, it must give what the stream read whole gives,
    // on the second load too, which reads it again from its start.
    std::string sst = U32(3) + U32(3);
    for (const char* text : { "one", "two", "three" })
        sst += U16(static_cast<unsigned>(std::string(text).size())) + '\0' + text;
    std::string cells;
    constexpr unsigned kRows = 60000;
    for (unsigned row = 0; row < kRows; ++row) {
        // The shift binds before the bar, so this is the integer RK form of the row number. Row
        // numbers are stored in 16 bits, which keeps kRows within 65,536.
        cells += Record(0x027E, Cell(row, 0, 15) + U32(row << 2 | 2));
        cells += Record(0x00FD, Cell(row, 1, 15) + U32(row % 3));
    }
    const std::string stream = Stream({ .globals = Record(0x00FC, sst), .cells = cells });
    // Keeps the test honest if the sizes change: the stream must exceed 1,572,864 bytes. The two
    // 14-byte records per row give 28 * 60,000 = 1,680,000.
    ASSERT_GT(stream.size(), std::size_t { 3 } << 19);
    const std::string file = Ole2({ { "Workbook", stream } });
    // The reference copy is read from the bare stream, with no container around it.
    const SheetStore whole = OpenBiffWorkbookStream(stream)->LoadSheet(0);
    const auto book = OpenXlsWorkbookFromBytes(file);
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        const SheetStore sheet = book->LoadSheet(0);
        ASSERT_EQ(sheet.LastUsedRow(), static_cast<int>(kRows));
        // Sampling keeps the test quick. As 997 leaves 1 when divided by 3, successive samples
        // still go through all three shared strings.
        for (int row = 1; row <= static_cast<int>(kRows); row += 997)
            for (int column = 1; column <= 2; ++column)
                ASSERT_EQ(sheet.Text(row, column), whole.Text(row, column)) << row;
        EXPECT_EQ(sheet.Text(kRows, 1), std::to_string(kRows - 1));
        // The last row has index 59,999, which leaves 2 when divided by 3 and so names the third
        // string.
        EXPECT_EQ(sheet.Text(kRows, 2), "three");
    }
}

TEST(XlsWorkbook, ReadsBiff5InTheBooksCodePage)
{
    const std::string globals = Record(0x0042, U16(1251));
    // W() gives one byte per letter here, which is why the four-letter cell text below is written
    // with length 4. BIFF5 strings carry no flag byte, so the code page record is what gives these
    // bytes their meaning.
    const std::string name = W("Лист");
    const std::string cells = Record(0x0204, Cell(0, 0, 15) + U16(4) + W("Цена"))
        + Record(0x027E, Cell(0, 1, 15) + U32((100u << 2) | 2));
    const auto book = OpenBiffWorkbookStream(
        Stream({ .globals = globals, .cells = cells, .biff5 = true, .name = name }));
    EXPECT_EQ(book->Sheets()[0].name, W("Лист"));
    const SheetStore sheet = book->LoadSheet(0);
    EXPECT_EQ(sheet.Text(1, 1), W("Цена"));
    EXPECT_EQ(sheet.Text(1, 2), "100");
}

TEST(XlsWorkbook, FailsOnBrokenFilesWithReason)
{
    // The phase tells where the failure must come. The last two files have to open without error
    // and fail when the sheet is loaded.
    const ReadFailureRow rows[] = {
        { "missing.xls", ReadPhase::Open, ReadFailureKind::FileUnavailable, "файл не найден" },
        { "text-named.xls", ReadPhase::Open, ReadFailureKind::NotAWorkbook, "не книга Excel" },
        { "truncated.xls", ReadPhase::Open, ReadFailureKind::Damaged, "файл повреждён" },
        { "encrypted.xls", ReadPhase::Open, ReadFailureKind::Encrypted, "книга зашифрована" },
        { "corrupt-record-length.xls", ReadPhase::Load, ReadFailureKind::Damaged,
            "выходит за конец потока" },
        { "corrupt-sst-index.xls", ReadPhase::Load, ReadFailureKind::Damaged, "таблицы строк" },
    };
    ExpectReadFailures(rows, [](const char* file) { return OpenXlsWorkbook(XlsFile(file)); });
}

// Damage the desktop suites read past: mended as they mend it and counted.
TEST(XlsWorkbook, MendsSmallDamageAndCountsIt)
{
    auto book = OpenXlsWorkbook(XlsFile("corrupt-xf-index.xls"));
    EXPECT_EQ(book->LoadSheet(0).Text(1, 1), W("Стол письменный")); // XF 32767 read as XF 15
    // The bad index stands in a cell record, so the repair is counted by the load and the count is
    // asked for after it.
    EXPECT_EQ(book->Repairs().Count(Repair::UnknownCellFormat), 1u);

    // The string claims nine characters, but the record ends after three and no CONTINUE follows.
    // The three that are there are kept as its text.
    const std::string cut
        = Stream({ .globals = Record(0x00FC, U32(1) + U32(1) + U16(9) + '\0' + "abc"),
            .cells = Record(0x00FD, Cell(0, 0, 15) + U32(0)) });
    auto cutBook = OpenBiffWorkbookStream(cut);
    EXPECT_EQ(cutBook->LoadSheet(0).Text(1, 1), "abc");
    EXPECT_EQ(cutBook->Repairs().Count(Repair::BrokenSharedString), 1u);
}

TEST(XlsWorkbook, RejectsDamagedStreams)
{
    const std::string good = Stream({ .cells = Record(0x0203, Cell(0, 0, 15) + F64(1)) });
    struct Case {
        const char* what;
        std::string stream;
    };
    // `good` ends in a 4-byte EOF record with no body, so cutting 2 bytes leaves half a header and
    // cutting 4 removes the EOF altogether. In the font case the added XF gets index 16 and names
    // font 9 of a book with two.
    const Case cases[] = {
        { "empty", "" },
        { "no BOF", Record(0x0203, Cell(0, 0, 15) + F64(1)) },
        { "cut in a header", good.substr(0, good.size() - 2) },
        { "sheet cut before EOF", good.substr(0, good.size() - 4) },
        { "FILEPASS", Stream({ .globals = Record(0x002F, U16(0) + U16(1) + U16(2)) }) },
        { "short NUMBER", Stream({ .cells = Record(0x0203, Cell(0, 0, 15) + "1234") }) },
        { "column past the edge", Stream({ .cells = Record(0x0203, Cell(0, 256, 15) + F64(1)) }) },
        { "font past the fonts",
            Stream({ .globals = Record(0x00E0, U16(9) + U16(0) + std::string(16, '\0')),
                .cells = Record(0x0203, Cell(0, 0, 16) + F64(1)) }) },
        { "sheet offset past the end",
            [] {
                std::string s = Stream({});
                // Finds the sheet list record by its id and skips the 4-byte header to reach the
                // offset field. The id is built with a length of 2 because its second byte is NUL.
                s.replace(s.find(std::string("\x85\x00", 2)) + 4, 4, U32(1u << 30));
                return s;
            }() },
        { "sheet listed inside the globals",
            [] {
                // A worksheet's BOF among the globals, which their EOF would close.
                const std::string bof = Record(0x0809, U16(0x0600) + U16(0x0010) + U32(0) + U32(0));
                std::string s = Stream({ .globals = bof });
                // The same BOF bytes also start the real sheet further on, but the first match is
                // the one among the globals. The book's own BOF has a different type and does not
                // match.
                const auto at = static_cast<unsigned>(s.find(bof, 1));
                s.replace(s.find(std::string("\x85\x00", 2)) + 4, 4, U32(at));
                return s;
            }() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening and loading share one statement, so a stream may be refused at either step.
        EXPECT_THROW(OpenBiffWorkbookStream(c.stream)->LoadSheet(0), WorksheetError);
    }
}

TEST(XlsWorkbook, GivesEachFailureItsKind)
{
    struct Case {
        const char* what;
        // Held as a function so that the reading runs inside the try block of the loop, not while
        // the table is being built.
        std::function<void()> read; // opens and loads the first sheet
        ReadFailureKind kind;
    };
    const auto file
        = [](const char* name) { return [name] { OpenXlsWorkbook(XlsFile(name))->LoadSheet(0); }; };
    // The bytes are captured by value because the arguments are temporaries that are gone before
    // the loop calls the function.
    const auto stream = [](std::string bytes) {
        return [bytes] { OpenBiffWorkbookStream(bytes)->LoadSheet(0); };
    };
    const auto container = [](std::vector<std::pair<const char*, std::string>> streams) {
        return [streams] { OpenXlsWorkbookFromBytes(Ole2(streams))->LoadSheet(0); };
    };
    // BIFF4 is told by the BOF's record id, whereas the stream below has the id that BIFF5 and
    // BIFF8 share and differs in its version field. Both count as not a workbook, not as damaged.
    const std::string biff4 = Record(0x0409, U16(0) + U16(0x0010));
    const std::string unknownVersion = Record(0x0809, U16(0x0400) + U16(0x0005));
    const Case cases[] = {
        { "missing", file("missing.xls"), ReadFailureKind::FileUnavailable },
        { "text", file("text-named.xls"), ReadFailureKind::NotAWorkbook },
        { "truncated", file("truncated.xls"), ReadFailureKind::Damaged },
        { "password", file("encrypted.xls"), ReadFailureKind::Encrypted },
        { "record past the stream", file("corrupt-record-length.xls"), ReadFailureKind::Damaged },
        { "BIFF4", stream(biff4), ReadFailureKind::NotAWorkbook },
        { "unknown BIFF version", stream(unknownVersion), ReadFailureKind::NotAWorkbook },
        { "short NUMBER", stream(Stream({ .cells = Record(0x0203, Cell(0, 0, 15) + "1234") })),
            ReadFailureKind::Damaged },
        { "no workbook stream", container({ { "WordDocument", "x" } }),
            ReadFailureKind::NotAWorkbook },
        { "empty workbook stream", container({ { "Workbook", "" } }), ReadFailureKind::Damaged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read();
            ADD_FAILURE() << "no error";
        } catch (const WorkbookReadError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
        }
    }
}

} // namespace
} // namespace quillmere
