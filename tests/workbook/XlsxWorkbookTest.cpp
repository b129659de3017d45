#include "workbook/XlsxWorkbook.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/ReaderFailure.h"
#include "tests/support/SmallPackages.h"
#include "tests/support/TestSupport.h"
#include "workbook/CellValues.h"
#include "workbook/XlsxSheet.h"

namespace quillmere {
namespace {

std::filesystem::path XlsxFile(const char* name) { return TestData("xlsx") / name; }

// The sheets of the hand-written rules.xlsx, in its order.
enum RulesSheet : std::size_t { Values, Fonts, Widths, Chart, Dialog, Prefixed };

SheetStore LoadRules(RulesSheet sheet)
{
    return OpenXlsxWorkbook(XlsxFile("rules.xlsx"))->LoadSheet(sheet);
}

TEST(ParseCellReference, ReadsColumnLettersAndRowWithinTheSheet)
{
    struct Case {
        const char* reference;
        bool valid;
        int row, column;
    };
    const Case cases[] = {
        { "A1", true, 1, 1 },
        { "b3", true, 3, 2 },
        { "Az10", true, 10, 52 },
        { "XFD1048576", true, 1048576, 16384 },
        { "XFE1", false, 0, 0 },
        { "AAAA1", false, 0, 0 },
        { "A1048577", false, 0, 0 },
        { "A010", true, 10, 1 },
        { "A0", false, 0, 0 },
        { "A", false, 0, 0 },
        { "12", false, 0, 0 },
        { "A1B", false, 0, 0 },
        { "A 1", false, 0, 0 },
        { "@1", false, 0, 0 }, // the bytes beside the letters
        { "[1", false, 0, 0 },
        { "`1", false, 0, 0 },
        { "{1", false, 0, 0 },
        { "\xC1"
          "1",
            false, 0, 0 },
        { "", false, 0, 0 },
        { "C12345", true, 12345, 3 },
        { "C12445", true, 12445, 3 }, // one digit off the known row's, in the middle
        { "AB12354", true, 12354, 28 },
    };
    // The row being read, as its start tag wrote it: references that repeat its digits are read
    // the same without a second parse; digits written otherwise are not taken as known.
    const std::pair<const char*, int> knownRows[]
        = { { "", 0 }, { "10", 10 }, { "1048576", 1048576 }, { "1", 1 }, { "010", 10 },
              { " 10", 10 }, { "1048577", 1048577 }, { "12345", 12345 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        for (const auto& [digits, number] : knownRows) {
            SCOPED_TRACE(digits);
            KnownRow known;
            known.Set(digits, number);
            int row = 0, column = 0;
            EXPECT_EQ(known.ParseCellReference(c.reference, row, column), c.valid);
            if (c.valid) {
                EXPECT_EQ(row, c.row);
                EXPECT_EQ(column, c.column);
            }
            EXPECT_EQ(ParseCellReference(c.reference, row, column), c.valid);
        }
    }
}

TEST(XlsxWorkbook, ListsSheetsWithTheirKinds)
{
    const auto book = OpenXlsxWorkbook(XlsxFile("rules.xlsx"));
    struct Case {
        const char* name;
        SheetKind kind;
    };
    const Case cases[] = {
        { "Значения", SheetKind::Worksheet }, // relative part path
        { "Шрифты", SheetKind::Worksheet },   // absolute part path
        { "Ширина", SheetKind::Worksheet },
        { "Диаграмма", SheetKind::Chart },
        { "Диалог", SheetKind::Other },
        { "С префиксом", SheetKind::Worksheet },
    };
    ASSERT_EQ(book->Sheets().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(book->Sheets()[i].name, W(cases[i].name));
        EXPECT_EQ(book->Sheets()[i].kind, cases[i].kind);
    }
}

TEST(XlsxWorkbook, GivesStoredValuesAsText)
{
    const SheetStore sheet = LoadRules(Values);
    struct Case {
        int row;
        int column;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        { 1, 2, "Прайс" },               // shared string
        { 2, 2, "  с пробелами  " },     // inline string, blanks kept
        { 3, 2, "Жирный" },              // rich runs joined
        { 4, 2, "Прайсx" },              // cached string result of a formula
        { 5, 2, "1234,5" },              // number
        { 6, 2, "01.03.2024" },          // built-in date format
        { 7, 2, "01.03.2024 12:00:00" }, // custom date-time format code
        { 8, 2, "01.03.2024 10:20:30" }, // ISO date cell
        { 9, 2, "True" }, { 10, 2, "False" }, { 11, 2, "#N/A" }, // error value
        { 12, 2, "#DIV/0!" },                                    // cached error of a formula
        { 13, 2, "6" },                                          // cached number of a formula
        { 14, 2, "" },                                           // formula without a cached value
        { 15, 2, "&#8381; 100" },                                // no rouble sign in Windows-1251
        { 16, 2, "a\rb_x0041_" },                        // escaped control character and underscore
        { 17, 2, "Текст" },                              // phonetic guide left out
        { 18, 2, "строка1\nстрока2" }, { 19, 2, "0,3" }, // 15 significant digits
        { 20, 1, "без адреса 1" },                       // cells without r follow one another
        { 20, 2, "без адреса 2" }, { 21, 1, "богатый" }, // row without r follows row 20
        { 22, 2, "2,5" },                                // a format with a quoted "d" is no date
        { 23, 2, "" }, { 24, 2, "" },                    // not stored
        { 24, 3, "слева" },            // the top-left cell of a merged area keeps its value
        { 24, 4, "" },                 // the others show none, whatever they store
        { 1048576, 16384, "-1,5E-5" }, // the sheet's last cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(sheet.Text(c.row, c.column), W(c.text));
    }
    EXPECT_EQ(sheet.MaxRows(), 1048576);
    EXPECT_EQ(sheet.MaxColumns(), 16384);
}

TEST(XlsxWorkbook, TakesFontFromCellRowColumnOrDefault)
{
    const SheetStore sheet = LoadRules(Fonts);
    struct Case {
        int row;
        int column;
        CellFont font;
    };
    const Case cases[] = {
        { 1, 1, { 14, true } },   // <b/>
        { 2, 1, { 12, false } },  // <b val="0"/>
        { 3, 1, { 11, false } },  // <b val="false"/>, no <sz>: 11 pt
        { 4, 1, { 10, true } },   // <b val="true"/>
        { 5, 1, { 11, true } },   // <b val="1"/>, no <sz>
        { 6, 1, { 10, true } },   // empty cell of a formatted row
        { 6, 2, { 10, false } },  // a cell's own default format beats its row's
        { 6, 3, { 10, true } },   // the row's format beats the column's
        { 1, 3, { 14, true } },   // column format
        { 30, 5, { 10, false } }, // default format
        { 7, 1, { 16, true } },   // rich text, all runs bold: size of the first
        { 8, 1, { 13, false } },  // rich text, one run not bold
        { 9, 1, { 14, true } },   // a run without properties takes the cell's bold 14 pt
        { 10, 1, { 10, false } }, // ... and here the cell's plain 10 pt
        { 11, 1, { 15, false } }, // run <b val="0"/> in a bold cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(sheet.Font(c.row, c.column), c.font);
    }
}

TEST(XlsxWorkbook, ConvertsColumnWidths)
{
    const SheetStore widths = LoadRules(Widths);
    struct Case {
        int column;
        double width;
    };
    const Case cases[] = {
        { 1, 8.43 }, { 2, 30 }, { 3, 0 }, // hidden="1"
        { 4, 0 },                         // hidden="true"
        { 5, 12 }, { 7, 12 },             // one <col> for three columns
        { 8, 19.29 },                     // no width: defaultColWidth 20
        { 9, 39.29 }, { 16384, 39.29 },   // a range past the edge is cut at it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_DOUBLE_EQ(widths.ColumnWidth(c.column), c.width);
    }
    EXPECT_DOUBLE_EQ(LoadRules(Values).ColumnWidth(1), 10.71); // baseColWidth 10
    EXPECT_DOUBLE_EQ(LoadRules(Fonts).ColumnWidth(1), 8.43);   // no default set
}

TEST(XlsxWorkbook, ReadsPrefixedElements)
{
    const SheetStore sheet = LoadRules(Prefixed);
    EXPECT_EQ(sheet.Text(1, 1), W("с префиксом"));
    EXPECT_EQ(sheet.Text(1, 2), "7");
    EXPECT_EQ(sheet.Font(1, 2), (CellFont { 14, true }));
}

TEST(XlsxWorkbook, CountsDatesFrom1904WhenTheWorkbookSaysSo)
{
    const SheetStore sheet = OpenXlsxWorkbook(XlsxFile("date1904.xlsx"))->LoadSheet(0);
    EXPECT_EQ(sheet.Text(1, 1), "01.01.1904");
    EXPECT_EQ(sheet.Text(1, 2), "01.03.2024");
}

TEST(XlsxWorkbook, ReadsWorkbooksOfOtherWriters)
{
    struct Case {
        const char* file;
        int row;
        int column;
        const char* text;
        CellFont font;
    };
    const Case cases[] = {
        // openpyxl: inline strings, absolute part paths, fonts without <sz>
        { "openpyxl.xlsx", 1, 1, "Инструмент", { 14, true } },
        { "openpyxl.xlsx", 2, 3, "01.03.2024", { 11, false } },
        { "openpyxl.xlsx", 4, 1, "Объединено", { 12, true } },
        // LibreOffice: shared strings, <b val="true"/>, cached formula results
        { "libreoffice.xlsx", 1, 1, "Инструмент", { 14, true } },
        { "libreoffice.xlsx", 2, 1, "Дрель", { 10, false } },
        { "libreoffice.xlsx", 2, 5, "3000", { 11, false } },
        { "libreoffice.xlsx", 3, 1, "  пробелы  ", { 11, false } },
        { "libreoffice.xlsx", 4, 2, "", { 12, true } }, // inside the merged area
        { "libreoffice-rich.xlsx", 1, 1, "весь жирный", { 9, true } },
        { "libreoffice-rich.xlsx", 1, 2, "не весь жирный", { 12, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.file) + " " + std::to_string(c.row) + "," + std::to_string(c.column));
        const SheetStore sheet = OpenXlsxWorkbook(XlsxFile(c.file))->LoadSheet(0);
        EXPECT_EQ(sheet.Text(c.row, c.column), W(c.text));
        EXPECT_EQ(sheet.Font(c.row, c.column), c.font);
    }
    const SheetStore libreOffice = OpenXlsxWorkbook(XlsxFile("libreoffice.xlsx"))->LoadSheet(0);
    EXPECT_DOUBLE_EQ(libreOffice.ColumnWidth(1), 30);
    EXPECT_DOUBLE_EQ(libreOffice.ColumnWidth(2), 0); // hidden="true"
}

TEST(XlsxWorkbook, ReadsFromMemory)
{
    const auto book
        = OpenXlsxWorkbook(ZipArchive::FromBytes(ReadFileBytes(XlsxFile("rules.xlsx"))));
    EXPECT_EQ(book->LoadSheet(Values).Text(1, 2), W("Прайс"));
}

TEST(XlsxWorkbook, GivesEachRichStringItsFontAmongThousandsOfFonts)
{
    // Even strings share two fonts; odd ones each have a size of their own, more of them than
    // the reader looks up, so both the shared and the unshared fonts are read back.
    constexpr int count = 10000;
    std::string strings = "<sst>";
    std::string sheet = "<worksheet><sheetData>";
    const auto size = [](int i) { return 1 + i * 0.05; };
    for (int i = 0; i < count; ++i) {
        const std::string properties = i % 4 == 0 ? "<b/><sz val=\"14\"/>"
            : i % 2 == 0                          ? "<sz val=\"9\"/>"
                                                  : "<sz val=\"" + std::to_string(size(i)) + "\"/>";
        strings += "<si><r><rPr>" + properties + "</rPr><t>s</t></r></si>";
        const std::string row = std::to_string(i + 1);
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(i)
            + "</v></c></row>";
    }
    const auto book = OpenXlsxWorkbook(ZipArchive::FromBytes(
        XlsxPackage(sheet + "</sheetData></worksheet>", strings + "</sst>", "<styleSheet/>")));
    const SheetStore loaded = book->LoadSheet(0);
    for (int i = 0; i < count; ++i) {
        const CellFont expected = i % 4 == 0 ? CellFont { 14, true }
            : i % 2 == 0                     ? CellFont { 9, false }
                         : CellFont { std::stod(std::to_string(size(i))), false };
        ASSERT_EQ(loaded.Font(i + 1, 1), expected) << "string " << i;
    }
}

TEST(XlsxWorkbook, ReadsValuesInEveryFormTheyMayBeWrittenIn)
{
    // Plain forms are read by a short way, any other by the long one: both must agree.
    const std::string strings = "<sst><si><t>ноль</t></si><si><t>один</t></si><si><t>два</t></si>"
                                "<si><t>три</t></si></sst>";
    struct Case {
        const char* cell; // of row 1, column A
        std::string text; // UTF-8
    };
    const Case cases[] = {
        { "<c t=\"s\"><v>1</v></c>", "один" },
        { "<c t=\"s\"><v> 2 </v></c>", "два" },
        { "<c t=\"s\"><v>+3</v></c>", "три" },
        { "<c t=\"s\"><v>0000000003</v></c>", "три" },
        { "<c t=\"s\"><v>00000000002</v></c>", "два" }, // eleven digits
        { "<c t=\"s\"><v>&#49;</v></c>", "один" },      // given in two pieces
        { "<c t=\"s\"><v></v></c>", "" },
        { "<c><v>-0.5</v></c>", "-0,5" },
        { "<c><v>12.50</v></c>", "12,5" },
        { "<c><v>1e3</v></c>", "1000" },
        { "<c><v>1&#50;3.25</v></c>", "123,25" },
        { "<c><v>123456789012345678</v></c>", FormatNumber(123456789012345678.0) },
        { "<c><v>12,5</v></c>", "12,5" }, // no number: kept as written
        { "<c t=\"b\"><v>1</v></c>", "True" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string sheet = std::string("<worksheet><sheetData><row>") + c.cell
            + "</row></sheetData></worksheet>";
        const auto book
            = OpenXlsxWorkbook(ZipArchive::FromBytes(XlsxPackage(sheet, strings, "<styleSheet/>")));
        EXPECT_EQ(book->LoadSheet(0).Text(1, 1), W(c.text.c_str()));
    }
    for (const char* index : { "4", "4294967296", "-1" }) {
        SCOPED_TRACE(index);
        const std::string sheet = std::string("<worksheet><sheetData><row><c t=\"s\"><v>") + index
            + "</v></c></row></sheetData></worksheet>";
        const auto book
            = OpenXlsxWorkbook(ZipArchive::FromBytes(XlsxPackage(sheet, strings, "<styleSheet/>")));
        EXPECT_THROW(book->LoadSheet(0), WorksheetError);
    }
}

TEST(XlsxWorkbook, FailsWithReasonOnBadInput)
{
    const ReadFailureRow rows[] = {
        { "missing.xlsx", ReadPhase::Open, ReadFailureKind::FileUnavailable, "файл не найден" },
        { "text.xlsx", ReadPhase::Open, ReadFailureKind::NotAWorkbook, "не архив zip" },
        { "truncated.xlsx", ReadPhase::Open, ReadFailureKind::Damaged, "файл повреждён" },
        { "encrypted.xlsx", ReadPhase::Open, ReadFailureKind::NotAWorkbook,
            "не архив zip" }, // WorkbookFile sends it to the OLE2 reader
        { "../ods/rules.ods", ReadPhase::Open, ReadFailureKind::NotAWorkbook, "не книга .xlsx" },
        { "badxml.xlsx", ReadPhase::Load, ReadFailureKind::Damaged,
            "файл повреждён: xl/worksheets/sheet1.xml" },
        { "doctype.xlsx", ReadPhase::Load, ReadFailureKind::Damaged, "объявление типа документа" },
        { "badstring.xlsx", ReadPhase::Load, ReadFailureKind::Damaged, "строку 5" },
        { "badaddress.xlsx", ReadPhase::Load, ReadFailureKind::Damaged, "XFE1" },
        { "badzipdata.xlsx", ReadPhase::Load, ReadFailureKind::Damaged,
            "xl/sharedStrings.xml не читается" },
        { "nosheetpart.xlsx", ReadPhase::Load, ReadFailureKind::Damaged, "нет данных листа" },
    };
    ExpectReadFailures(rows, [](const char* file) { return OpenXlsxWorkbook(XlsxFile(file)); });
}

TEST(XlsxWorkbook, ReadsACellFormatTheBookLacksAsTheDefault)
{
    const auto book = OpenXlsxWorkbook(XlsxFile("badstyle.xlsx"));
    const SheetStore sheet = book->LoadSheet(0);
    EXPECT_EQ(sheet.Text(1, 1), "5");
    EXPECT_EQ(sheet.Font(1, 1), (CellFont { 10, false })); // the font of format 0
    EXPECT_EQ(book->Repairs().Count(Repair::UnknownCellFormat), 1u);
}

TEST(XlsxWorkbook, RefusesToLoadChartSheet)
{
    const auto book = OpenXlsxWorkbook(XlsxFile("rules.xlsx"));
    EXPECT_THROW(book->LoadSheet(Chart), WorksheetError);
    EXPECT_THROW(book->LoadSheet(99), WorksheetError);
}

} // namespace
} // namespace quillmere
