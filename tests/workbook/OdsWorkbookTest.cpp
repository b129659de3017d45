#include "workbook/OdsWorkbook.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/ReaderFailure.h"
#include "tests/support/SmallPackages.h"
#include "tests/support/TestSupport.h"
#include "workbook/SheetStream.h"

namespace quillmere {
namespace {

std::filesystem::path OdsFile(const char* name) { return TestData("ods") / name; }

// The tables of the hand-written rules.ods.
enum RulesSheet : std::size_t { Values, Fonts };

SheetStore LoadRules(RulesSheet sheet)
{
    return OpenOdsWorkbook(OdsFile("rules.ods"))->LoadSheet(sheet);
}

TEST(OdsWorkbook, ListsTables)
{
    const auto book = OpenOdsWorkbook(OdsFile("rules.ods"));
    ASSERT_EQ(book->Sheets().size(), 2u);
    EXPECT_EQ(book->Sheets()[0].name, W("Значения"));
    EXPECT_EQ(book->Sheets()[1].name, W("Шрифты"));
    EXPECT_EQ(book->Sheets()[1].kind, SheetKind::Worksheet);
}

TEST(OdsWorkbook, ListsOnlyTopLevelTablesOfTheMarkup)
{
    const auto book = OpenOdsWorkbook(OdsFile("names.ods"));
    const char* names[] = { "Цены & &#8381;!", "Пустая", "Третья" };
    ASSERT_EQ(book->Sheets().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(book->Sheets()[i].name, W(names[i]));
    }
    EXPECT_EQ(book->LoadSheet(0).Text(1, 2), W("первая"));
    EXPECT_EQ(book->LoadSheet(1).CellCount(), 0u);
    EXPECT_EQ(book->LoadSheet(2).Text(1, 1), "3");
}

TEST(OdsWorkbook, GivesStoredValuesAsText)
{
    const SheetStore sheet = LoadRules(Values);
    struct Case {
        int row;
        int column;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        { 1, 1, "Прайс" },
        { 1, 2, "1234,5" }, // the value, not the displayed "1 234,50"
        { 2, 1, "01.03.2024" },
        { 2, 2, "01.03.2024 10:20:30" },
        { 3, 1, "12:30:15" }, // a time alone
        { 3, 2, "True" },
        { 3, 3, "False" },
        { 4, 1, "#DIV/0!" },        // error result of a formula
        { 4, 2, "ab" },             // string result of a formula
        { 4, 3, "0,15" },           // percentage
        { 4, 4, "99,9" },           // currency
        { 5, 1, "  пробелы  " },    // <text:s text:c="2"/> on both ends
        { 5, 2, "а\tб\nв" },        // tab and line break
        { 5, 3, "первый\nвторой" }, // paragraphs joined with LF
        { 6, 1, "с заметкой" },     // the comment is not the value
        { 6, 2, "объединено" },
        { 6, 3, "" }, // covered by the merge: its text is hidden
        { 6, 4, "&#8381; 100" },
        { 7, 1, "7" },
        { 7, 3, "7" }, // a repeated cell repeats its value
        { 8, 2, "7" }, // ... and so does a repeated row
        { 7, 4, "" },
        { 9, 1, "без типа" },
        { 9, 3, "ссылка" },
        { 1048575, 16384, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(sheet.Text(c.row, c.column), W(c.text));
    }
    // The trailing repeats of empty cells and rows are counted, not stored.
    EXPECT_LT(sheet.CellCount(), 40u);
    EXPECT_EQ(sheet.MaxRows(), 1048576);
    EXPECT_EQ(sheet.MaxColumns(), 16384);
}

TEST(OdsWorkbook, TakesFontFromStylesAndSpans)
{
    const SheetStore sheet = LoadRules(Fonts);
    struct Case {
        int row;
        int column;
        CellFont font;
    };
    const Case cases[] = {
        { 1, 1, { 14, true } },  // automatic style
        { 1, 2, { 12, false } }, // the default cell style of styles.xml
        { 1, 3, { 14, true } },  // the column's default cell style
        { 2, 1, { 8, true } },   // 50 % of its parent's 16 pt, bold inherited
        { 2, 2, { 16, false } }, // bold of the parent overridden
        { 2, 3, { 12, true } },  // weight 700
        { 3, 1, { 9, true } },   // all spans bold: size of the first
        { 3, 2, { 12, false } }, // plain text before a bold span
        { 3, 3, { 16, true } },  // a named style used directly
        { 4, 2, { 14, true } },  // empty cells with a style of their own
        { 9, 3, { 14, true } },  // the column's style below the stored rows
        { 9, 1, { 12, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(sheet.Font(c.row, c.column), c.font);
    }
}

// A value that gives the cell's text and the text the cell shows, side by side: the text shown
// counts only when the value cannot be read, and its font for all types but numbers and dates.
TEST(OdsWorkbook, TakesTheStoredValueOverTheShownTextAndTheFontFromBoth)
{
    struct Case {
        const char* attributes;
        const char* text; // UTF-8
        CellFont font;
    };
    const Case cases[] = {
        { R"(office:value-type="float" office:value="1.5")", "1,5", { 10, false } },
        { R"(office:value-type="float" office:value="abc")", "шрифт", { 10, false } },
        { R"(office:value-type="percentage" office:value="0.5")", "0,5", { 10, true } },
        { R"(office:value-type="date" office:date-value="когда")", "шрифт", { 10, false } },
        { R"(office:value-type="date" office:date-value="2024-03-01")", "01.03.2024",
            { 10, false } },
        { R"(office:value-type="string" office:string-value="значение")", "значение",
            { 10, true } },
        { R"(office:value-type="boolean" office:boolean-value="может")", "шрифт", { 10, true } },
        { R"(office:value-type="float" office:value="2" calcext:value-type="error")", "шрифт",
            { 10, true } },
    };
    std::string row;
    for (const Case& c : cases)
        row += std::string("<table:table-cell ") + c.attributes
            + "><text:p><text:span text:style-name=\"T1\">шрифт</text:span></text:p>"
              "</table:table-cell>";
    const std::string content = "<office:document-content><office:automatic-styles>"
                                "<style:style style:name=\"T1\" style:family=\"text\">"
                                "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
                                "</office:automatic-styles><office:body><office:spreadsheet>"
                                "<table:table table:name=\"A\"><table:table-row>"
        + row
        + "</table:table-row></table:table></office:spreadsheet></office:body>"
          "</office:document-content>";
    const SheetStore sheet
        = OpenOdsWorkbook(ZipArchive::FromBytes(OdsPackage(content, "<x/>")))->LoadSheet(0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].attributes);
        const int column = static_cast<int>(i) + 1;
        EXPECT_EQ(sheet.Text(1, column), W(cases[i].text));
        EXPECT_EQ(sheet.Font(1, column), cases[i].font);
    }
}

TEST(OdsWorkbook, ConvertsColumnWidthsFromLengths)
{
    const SheetStore sheet = LoadRules(Values);
    struct Case {
        int column;
        double width;
    };
    const Case cases[] = {
        { 1, 11.43 },           // 0.889in = 85.3 px
        { 2, 0 },               // collapsed
        { 3, 13 },              // 72pt = 96 px
        { 4, 13 }, { 5, 8.43 }, // no width of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_DOUBLE_EQ(sheet.ColumnWidth(c.column), c.width);
    }
}

TEST(OdsWorkbook, ReadsLibreOfficeConversion)
{
    const SheetStore sheet = OpenOdsWorkbook(OdsFile("libreoffice.ods"))->LoadSheet(0);
    EXPECT_EQ(sheet.Text(1, 1), W("Инструмент"));
    EXPECT_EQ(sheet.Font(1, 1), (CellFont { 14, true }));
    EXPECT_EQ(sheet.Text(2, 3), "01.03.2024");
    EXPECT_EQ(sheet.Text(2, 5), "3000");
    EXPECT_EQ(sheet.Text(3, 1), W("  пробелы  "));
    EXPECT_EQ(sheet.Font(3, 1), (CellFont { 11, false })); // LibreOffice's default of an .xlsx
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(2), 0);
    EXPECT_EQ(
        OpenOdsWorkbook(OdsFile("libreoffice.ods"))->LoadSheet(1).Text(1, 1), W("второй лист"));
}

TEST(OdsWorkbook, DefaultsWithoutStylesPart)
{
    const SheetStore sheet = OpenOdsWorkbook(OdsFile("nostyles.ods"))->LoadSheet(0);
    EXPECT_EQ(sheet.Text(1, 1), "5");
    EXPECT_EQ(sheet.Font(1, 1), (CellFont { 10, false }));
}

TEST(OdsWorkbook, ReadsFromMemory)
{
    const auto book = OpenOdsWorkbook(ZipArchive::FromBytes(ReadFileBytes(OdsFile("rules.ods"))));
    EXPECT_EQ(book->LoadSheet(Values).Text(1, 1), W("Прайс"));
}

TEST(OdsWorkbook, CutsAnOverlongCellOnceHoweverOftenItRepeats)
{
    constexpr std::size_t cap = SheetStore::kMaxCellText;
    std::string cyrillic; // two bytes a letter in the part, one once read
    for (std::size_t i = 0; i < cap + 3; ++i)
        cyrillic += "Ж";
    const std::string content = "<office:document-content><office:body><office:spreadsheet>"
                                "<table:table table:name=\"A\">"
                                "<table:table-row table:number-rows-repeated=\"2\">"
                                "<table:table-cell table:number-columns-repeated=\"2\"><text:p>"
        + cyrillic + "</text:p></table:table-cell><table:table-cell><text:p>"
        + std::string(cap - 2, 'x')
        + "<text:s text:c=\"5\"/></text:p></table:table-cell>"
          "<table:table-cell office:value-type=\"string\" office:string-value=\""
        + std::string(cap + 1, 'y')
        + "\"><text:p>shown</text:p></table:table-cell>"
          "<table:table-cell><text:p>tail</text:p></table:table-cell>"
          "</table:table-row></table:table></office:spreadsheet></office:body>"
          "</office:document-content>";
    const auto book = OpenOdsWorkbook(ZipArchive::FromBytes(OdsPackage(content, "<x/>")));
    const SheetStore sheet = book->LoadSheet(0);
    for (const int row : { 1, 2 }) {
        EXPECT_EQ(sheet.Text(row, 1), std::string(cap, W("Ж")[0]));
        EXPECT_EQ(sheet.Text(row, 2), std::string(cap, W("Ж")[0]));
        EXPECT_EQ(sheet.Text(row, 3), std::string(cap - 2, 'x') + "  ");
        EXPECT_EQ(sheet.Text(row, 4), std::string(cap, 'y'));
        EXPECT_EQ(sheet.Text(row, 5), "tail");
    }
    EXPECT_EQ(book->Repairs().Count(Repair::LongCellText), 3u);
    EXPECT_EQ(sheet.CutTexts(), 0u); // cut before the store, which never sees the long texts
}

TEST(OdsWorkbook, StreamsALongRunOfRepeatsWithTheTextsOfEveryStretch)
{
    // 10,000 repeats of 20 texts end in many stretches; each must show the row's texts.
    std::string row = "<table:table-row table:number-rows-repeated=\"10000\">";
    for (int column = 1; column <= 20; ++column)
        row += "<table:table-cell><text:p>c" + std::to_string(column)
            + "</text:p></table:table-cell>";
    const std::string content
        = "<office:document-content><office:body><office:spreadsheet><table:table table:name=\"A\">"
        + row
        + "</table:table-row><table:table-row><table:table-cell><text:p>end</text:p>"
          "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
          "</office:document-content>";
    const auto book = OpenOdsWorkbook(ZipArchive::FromBytes(OdsPackage(content, "<x/>")));
    const auto sheet = book->StreamSheet(0, StreamLimits { 10, 4096 });
    for (int r = 1; r <= 10000; ++r) {
        const SheetStore& rows = sheet->Through(r);
        for (int column = 1; column <= 20; column += 19)
            ASSERT_EQ(rows.Text(r, column), "c" + std::to_string(column)) << r << ":" << column;
        sheet->KeepRows(r, 0);
    }
    EXPECT_EQ(sheet->Through(10001).Text(10001, 1), "end");
}

// content.xml with tables "Первая", "первая" and "C", and a tag too long for the list between
// the second and the third: what comes before it reads, the rest of the list fails.
std::string ContentDamagedAfterTwoTables()
{
    auto table = [](const std::string& name, const std::string& text) {
        return "<table:table table:name=\"" + name
            + "\"><table:table-row><table:table-cell>"
              "<text:p>"
            + text + "</text:p></table:table-cell></table:table-row></table:table>";
    };
    return "<office:document-content><office:body><office:spreadsheet>" + table("Первая", "1")
        + table("первая", "2") + "<table:table table:name=\"B\" x=\""
        + std::string(std::size_t { 1 } << 20, 'x') + "\"/>" + table("C", "3")
        + "</office:spreadsheet></office:body></office:document-content>";
}

TEST(OdsWorkbook, ReadsTheListOfTablesNoFurtherThanTheSheetSought)
{
    const auto book = OpenOdsWorkbook(
        ZipArchive::FromBytes(OdsPackage(ContentDamagedAfterTwoTables(), "<x/>")));
    const std::string wanted = W("первая");
    const auto found = book->FindSheet(
        [&](const SheetEntry& sheet) { return sheet.name == wanted || sheet.name == W("Первая"); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 0u); // the first of the names that match
    EXPECT_EQ(found->entry.name, W("Первая"));
    EXPECT_EQ(book->StreamSheet(1, {})->Through(1).Text(1, 1), "2");
    try {
        book->Sheets();
        ADD_FAILURE() << "listed past the damage";
    } catch (const WorkbookReadError& e) {
        EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
        EXPECT_NE(std::string(e.what()).find("слишком длинный тег таблицы"), std::string::npos);
    }
    EXPECT_THROW(book->FindSheet([](const SheetEntry&) { return false; }), WorkbookReadError);
}

TEST(OdsWorkbook, FailsWithReasonOnBadInput)
{
    const ReadFailureRow rows[] = {
        { "missing.ods", ReadPhase::Open, ReadFailureKind::FileUnavailable, "файл не найден" },
        { "../xlsx/text.xlsx", ReadPhase::Open, ReadFailureKind::NotAWorkbook, "не архив zip" },
        { "../xlsx/rules.xlsx", ReadPhase::Open, ReadFailureKind::NotAWorkbook, "не книга .ods" },
        { "encrypted.ods", ReadPhase::Open, ReadFailureKind::Encrypted, "книга зашифрована" },
        { "badxml.ods", ReadPhase::Load, ReadFailureKind::Damaged, "файл повреждён: content.xml" },
        { "doctype.ods", ReadPhase::Open, ReadFailureKind::Damaged, "объявление типа документа" },
        { "repeatbomb.ods", ReadPhase::Load, ReadFailureKind::Damaged,
            "слишком много повторённых ячеек" },
        { "spacebomb.ods", ReadPhase::Load, ReadFailureKind::Damaged, "слишком много пробелов" },
    };
    ExpectReadFailures(rows, [](const char* file) { return OpenOdsWorkbook(OdsFile(file)); });
}

} // namespace
} // namespace quillmere
