/*
 * Checks how ReadXlsSheet turns the bytes of one worksheet into cell texts, fonts and column
 * widths. The tests join hand-built records, and Sheet() puts them between a worksheet BOF and an
 * EOF and reads them against the small book from Globals(), so the expected values depend on the
 * strings, fonts and formats set up there. Records count rows and columns from 0, while SheetStore
 * is asked from 1. Damaged input is expected to throw or, for an unknown cell format, to be mended
 * and counted.
 */
#include "workbook/XlsSheet.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/BiffBytes.h"
#include "tests/support/TestSupport.h"
#include "workbook/ReadFailure.h"

namespace quillmere {
namespace {

// Shared strings: "ok", then "Rich" whose first run is 14 pt bold and second plain.
const std::string kSst = Record(0x00FC,
    U32(2) + U32(2) + U16(2) + '\0' + "ok" + U16(4) + '\x08' + U16(2) + "Rich" + U16(0) + U16(1)
        + U16(2) + U16(0));

// Fonts 0: 10 pt, 1: 14 pt bold. Cell formats 0-15 plain on font 0, 16 a date on font 0, 17 on
// font 1, 18 on a font the book lacks.
XlsGlobals Globals()
{
    XlsGlobals globals;
    globals.fonts.Add({ 10, false });
    globals.fonts.Add({ 14, true });
    // The sixteen plain formats go in first, so that the three pushed after them get the indexes
    // 16, 17 and 18 that the tests write into records.
    globals.cellFormats.assign(16, {});
    globals.cellFormats.push_back({ 0, 14 });
    globals.cellFormats.push_back({ 1, 0 });
    globals.cellFormats.push_back({ 9, 0 });
    RecordWalker walker(kSst, 0);
    RecordData record;
    // Next() has to fill `record` before the table is read from it. The fonts are in place by
    // then, since the runs of "Rich" name font 1 from character 0 and font 0 from character 2.
    walker.Next(record);
    globals.sharedStrings.Read(record, globals.fonts, globals.repairs);
    globals.sheets.push_back({ "S" });
    // Offset 0 fits the stream built in Sheet(), which starts straight with the sheet's own BOF.
    globals.sheetOffsets.push_back(0);
    return globals;
}

// A worksheet of the given records between its BOF and EOF; what was mended goes to `repairs`.
SheetStore Sheet(const std::string& records, ReadRepairs* repairs = nullptr)
{
    const std::string stream = Record(0x0809, U16(0x0600) + U16(0x0010) + U32(0) + U32(0)) + records
        + Record(0x000A, "");
    XlsGlobals globals = Globals();
    ReadRepairs ignored;
    BiffStream bytes = BiffStream::Copy(stream);
    return ReadXlsSheet(bytes, globals, 0, repairs ? *repairs : ignored);
}

// An RK number keeps two flags in its low bits. The 2 marks an integer held in the upper 30 bits,
// so 7 is stored as 7 * 4 + 2 = 30.
std::string Rk(unsigned integer) { return U32(integer << 2 | 2); }
std::string FormulaOf(const std::string& result)
{
    // The cached result takes eight bytes after the cell header. The zeros behind it are flags, a
    // reserved field and the length of an empty formula, so the cached value is all there is to
    // show.
    return Record(0x0006, Cell(0, 0, 15) + result + U16(0) + U32(0) + U16(0));
}

TEST(XlsSheet, ReadsEachRecordKind)
{
    struct Case {
        const char* what;
        std::string records;
        int row;
        int column;
        const char* text;
        CellFont font;
    };
    // 0xFFFF in the last two bytes marks a result that is not a number, and the leading 0 says
    // that its text follows in a STRING record. The length 8 is given because the literal starts
    // with a NUL, which would otherwise end it at once.
    const std::string string
        = FormulaOf(std::string("\0\0\0\0\0\0\xFF\xFF", 8)) + Record(0x0207, U16(3) + '\0' + "abc");
    // The area spans columns 0 to 1 of row 0, so the 2 stored in the second cell must not show.
    const std::string merged = Record(0x0203, Cell(0, 0, 15) + F64(1))
        + Record(0x0203, Cell(0, 1, 15) + F64(2))
        + Record(0x00E5, U16(1) + U16(0) + U16(0) + U16(0) + U16(1));
    const std::string reversed = Record(0x0203, Cell(0, 0, 15) + F64(1))
        + Record(0x0203, Cell(0, 1, 15) + F64(2))
        + Record(0x00E5, U16(1) + U16(0) + U16(0) + U16(1) + U16(0));
    // The inner BOF opens a chart inside the sheet. Its NUMBER also names row 0, column 0, but the
    // 9 must not land in the sheet's first cell.
    const std::string chart = Record(0x0809, U16(0x0600) + U16(0x0020) + U32(0) + U32(0))
        + Record(0x0203, Cell(0, 0, 15) + F64(9)) + Record(0x000A, "");
    // The MULRK record runs from column 2 to column 3, so the cell checked, column 4 counted from
    // 1, is its second one: value 2 in format 17.
    const Case cases[] = {
        { "NUMBER", Record(0x0203, Cell(0, 0, 15) + F64(1234.5)), 1, 1, "1234,5", { 10, false } },
        { "NUMBER as a date", Record(0x0203, Cell(0, 0, 16) + F64(45352)), 1, 1, "01.03.2024",
            { 10, false } },
        { "RK", Record(0x027E, Cell(2, 1, 17) + Rk(7)), 3, 2, "7", { 14, true } },
        { "MULRK", Record(0x00BD, U16(0) + U16(2) + U16(15) + Rk(1) + U16(17) + Rk(2) + U16(3)), 1,
            4, "2", { 14, true } },
        { "LABEL", Record(0x0204, Cell(0, 0, 17) + U16(3) + '\0' + "abc"), 1, 1, "abc",
            { 14, true } },
        { "RSTRING", Record(0x00D6, Cell(0, 0, 15) + U16(2) + '\0' + "xy" + U16(0)), 1, 1, "xy",
            { 10, false } },
        { "LABELSST", Record(0x00FD, Cell(0, 0, 17) + U32(0)), 1, 1, "ok", { 14, true } },
        { "LABELSST of a rich string", Record(0x00FD, Cell(0, 0, 15) + U32(1)), 1, 1, "Rich",
            { 14, false } },
        { "BLANK", Record(0x0201, Cell(3, 0, 17)), 4, 1, "", { 14, true } },
        { "MULBLANK", Record(0x00BE, U16(0) + U16(0) + U16(15) + U16(17) + U16(1)), 1, 2, "",
            { 14, true } },
        { "BOOLERR true", Record(0x0205, Cell(0, 0, 15) + "\x01" + '\0'), 1, 1, "True",
            { 10, false } },
        { "BOOLERR error", Record(0x0205, Cell(0, 0, 15) + "\x07\x01"), 1, 1, "#DIV/0!",
            { 10, false } },
        { "FORMULA with its STRING", string, 1, 1, "abc", { 10, false } },
        { "ROW with a format", Record(0x0208, U16(4) + std::string(10, '\0') + U16(0x80) + U16(17)),
            5, 3, "", { 14, true } },
        { "ROW with a bad font",
            Record(0x0208, U16(4) + std::string(10, '\0') + U16(0x80) + U16(18)), 5, 3, "",
            { 10, false } },
        { "COLINFO with a format", Record(0x007D, U16(3) + U16(4) + U16(0) + U16(17) + U16(0)), 9,
            5, "", { 14, true } },
        { "MERGECELLS", merged, 1, 2, "", { 10, false } },
        { "MERGECELLS with its corners reversed", reversed, 1, 2, "", { 10, false } },
        { "an embedded chart", chart, 1, 1, "", { 10, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SheetStore sheet = Sheet(c.records);
        EXPECT_EQ(sheet.Text(c.row, c.column), W(c.text));
        EXPECT_EQ(sheet.Font(c.row, c.column), c.font);
    }
}

TEST(XlsSheet, TakesColumnWidthsFromTheirRecords)
{
    const std::string standard = Record(0x0099, U16(20 * 256));
    const std::string defaultWidth = Record(0x0055, U16(10));
    const double standardWidth = Sheet(standard).ColumnWidth(7);
    EXPECT_DOUBLE_EQ(Sheet(defaultWidth).ColumnWidth(7), 10.71); // 75 px rounded up to 80
    // If both records gave the same width, the two checks below would pass whichever record won.
    // They expect record 0x0099 to win in either order.
    EXPECT_NE(standardWidth, 10.71);
    EXPECT_DOUBLE_EQ(Sheet(standard + defaultWidth).ColumnWidth(7), standardWidth);
    EXPECT_DOUBLE_EQ(Sheet(defaultWidth + standard).ColumnWidth(7), standardWidth);
    // The final 1 hides columns 1 to 2, so they read 0 in spite of the stored width of 20
    // characters. The column after them lies outside the range and keeps the default.
    const SheetStore hidden
        = Sheet(Record(0x007D, U16(1) + U16(2) + U16(20 * 256) + U16(15) + U16(1)));
    EXPECT_DOUBLE_EQ(hidden.ColumnWidth(2), 0);
    EXPECT_DOUBLE_EQ(hidden.ColumnWidth(3), 0);
    EXPECT_DOUBLE_EQ(hidden.ColumnWidth(4), 8.43);
}

TEST(XlsSheet, FailsOnDamagedCellRecordsWithReason)
{
    // Each area is the whole first column. Together they claim 257 * 65,536 = 16,842,752 cells,
    // one column more than a sheet of 65,536 by 256 holds.
    std::string overlapping = U16(257);
    for (int i = 0; i < 257; ++i)
        overlapping += U16(0) + U16(65535) + U16(0) + U16(0);
    struct Case {
        const char* what;
        std::string records;
        const char* reason;
    };
    // Each index is the first bad one or leads to it: strings 0 and 1 exist, format 18 names font
    // 9, and column 256 is reported as 257, counted from 1.
    const Case cases[] = {
        { "a shared string past the table", Record(0x00FD, Cell(0, 0, 15) + U32(2)),
            "строку 2 таблицы строк, а в ней 2" },
        { "a font the book lacks", Record(0x0201, Cell(0, 0, 18)), "несуществующий шрифт 9" },
        { "a column past the edge", Record(0x0201, Cell(0, 256, 15)), "столбец 257" },
        { "MULRK without its last column", Record(0x00BD, U16(0) + U16(0)), "короче, чем нужно" },
        { "overlapping merged areas", Record(0x00E5, overlapping), "перекрываются" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Sheet(c.records);
            ADD_FAILURE() << "no error";
        } catch (const WorkbookReadError& e) {
            EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(XlsSheet, ACellWrittenAgainShowsItsLastRecordUpToABound)
{
    // Row 2 written 4,096 times by MULBLANK and once more by NUMBER records: 1,048,576 cells
    // written again, the most a sheet may have. A formula's text result writes its cell once
    // more without counting.
    std::string row = U16(1) + U16(0);
    for (int column = 0; column < 256; ++column)
        row += U16(15);
    const std::string blanks = Record(0x00BE, row + U16(255));
    std::string records;
    // The first record fills fresh cells, so these make 4,095 * 256 = 1,048,320 rewrites. The 256
    // NUMBER records below bring the count to 1,048,576.
    for (int i = 0; i < 4096; ++i)
        records += blanks;
    for (unsigned column = 0; column < 256; ++column)
        records += Record(0x0203, Cell(1, column, 15) + F64(column));
    records += FormulaOf(std::string("\0\0\0\0\0\0\xFF\xFF", 8))
        + Record(0x0207, U16(3) + '\0' + "abc");
    const SheetStore sheet = Sheet(records);
    EXPECT_EQ(sheet.Text(1, 1), "abc");
    EXPECT_EQ(sheet.Text(2, 1), "0");
    EXPECT_EQ(sheet.Text(2, 256), "255");
    try {
        // One BLANK on a cell already written takes the count past the bound, which the same
        // records without it just met.
        Sheet(records + Record(0x0201, Cell(1, 0, 15)));
        ADD_FAILURE() << "no error";
    } catch (const WorkbookReadError& e) {
        EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
        EXPECT_NE(std::string(e.what()).find("повторно записанных"), std::string::npos) << e.what();
    }
}

TEST(XlsSheet, CellFormatPastTheFormatsReadsAsTheDefault)
{
    ReadRepairs repairs;
    // Format 16 shows dates and format 17 is bold: the stand-in for 99 is the plain format 15.
    const SheetStore sheet = Sheet(Record(0x027E, Cell(0, 0, 99) + Rk(45000))
            + Record(0x0201, Cell(1, 0, 99)) + Record(0x0201, Cell(2, 0, 17)),
        &repairs);
    // As a date, 45000 would not show as a plain number, so this tells format 15 from format 16.
    // The third cell names format 17 itself, keeps its bold font and is not counted as a repair.
    EXPECT_EQ(sheet.Text(1, 1), "45000");
    EXPECT_EQ(sheet.Font(2, 1), (CellFont { 10, false }));
    EXPECT_EQ(sheet.Font(3, 1), (CellFont { 14, true }));
    EXPECT_EQ(repairs.Count(Repair::UnknownCellFormat), 2u);
}

} // namespace
} // namespace quillmere
