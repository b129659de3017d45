#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/SmallPackages.h"
#include "tests/support/TestSupport.h"
#include "workbook/OdsWorkbook.h"
#include "workbook/ReadFailure.h"
#include "workbook/SheetStream.h"

namespace quillmere {
namespace {

// A table whose one cell holds its name.
std::string Table(const std::string& name)
{
    return "<table:table table:name=\"" + name
        + "\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + name
        + "</text:p></table:table-cell></table:table-row></table:table>";
}

std::string Content(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content>" + body
        + "</office:document-content>";
}

std::unique_ptr<WorkbookSource> Book(const std::string& content)
{
    return OpenOdsWorkbook(ZipArchive::FromBytes(OdsPackage(content, "<x/>")));
}

// The list names a sheet exactly where the reader finds it: each sheet reads as the table of
// that name, and the one past the list is not there.
TEST(OdsTable, TheListAndTheReaderTellTheSameSheets)
{
    const std::string spreadsheet = "<office:body><office:spreadsheet>";
    const std::string end = "</office:spreadsheet></office:body>";
    // Puts the start tag of the table that follows across the boundary of the part's first read.
    const auto padTo = [](std::size_t before, std::size_t at) {
        return "<!--" + std::string(at - before - 7 - 5, '-') + "-->";
    };
    std::string split = Table("E"); // a line break inside its start tag
    split[std::string_view("<table:table").size()] = '\n';
    const std::string head = Content("").substr(0, Content("").find("</"));
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "tables in the spreadsheet", spreadsheet + Table("A") + Table("B") + end, { "A", "B" } },
        { "a table in a cell of another is not a sheet",
            spreadsheet
                + "<table:table table:name=\"A\"><table:table-row><table:table-cell "
                  "office:value-type=\"string\"><text:p>A</text:p></table:table-cell>"
                  "<table:table-cell><table:table table:name=\"In\"/></table:table-cell>"
                  "</table:table-row></table:table>"
                + Table("B") + end,
            { "A", "B" } },
        { "markup in comments and text is none",
            spreadsheet + "<!-- " + Table("X") + " --><text:p>&lt;table:table table:name=\"Y\"/>"
                + "</text:p>" + split + Table("B") + end,
            { "E", "B" } },
        { "a table outside the spreadsheet element counts as the list counts it",
            Table("Out") + spreadsheet + Table("A") + end, { "Out", "A" } },
        { "a start tag across the first read",
            spreadsheet + Table("A")
                + padTo(head.size() + spreadsheet.size() + Table("A").size(), 256 * 1024 - 4)
                + Table("B") + end,
            { "A", "B" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = Book(Content(c.body));
        ASSERT_EQ(book->Sheets().size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(book->Sheets()[i].name, c.names[i]);
            const SheetStore sheet = book->LoadSheet(i);
            EXPECT_EQ(sheet.Text(1, 1), c.names[i]) << i;
            EXPECT_EQ(book->StreamSheet(i, {})->Through(1).Text(1, 1), sheet.Text(1, 1)) << i;
        }
        EXPECT_THROW(book->LoadSheet(c.names.size()), WorksheetError);
    }
}

// A later sheet goes on from where the list stopped, in the part's own encoding as well.
TEST(OdsTable, ReadsALaterSheetOfAPartInUtf16)
{
    const std::string xml = "<?xml version='1.0' encoding='UTF-16'?><office:document-content>"
                            "<office:body><office:spreadsheet>"
        + Table("A") + Table("B") + "</office:spreadsheet></office:body></office:document-content>";
    std::string utf16 = "\xFF\xFE";
    for (const char c : xml) { // ASCII only
        utf16 += c;
        utf16 += '\0';
    }
    const auto book = Book(utf16);
    EXPECT_EQ(book->StreamSheet(1, {})->Through(1).Text(1, 1), "B");
    EXPECT_EQ(book->LoadSheet(0).Text(1, 1), "A");
    EXPECT_EQ(book->LoadSheet(1).Text(1, 1), "B");
}

// Damage in a later sheet is told at the part's own line, though the parse begins at its table.
TEST(OdsTable, NamesThePartsOwnLineOfDamageInALaterSheet)
{
    const auto book = Book(Content("<office:body><office:spreadsheet>\n" + Table("A")
        + "\n<table:table\ntable:name=\"B\"><table:table-row>\n<table:table-cell></table:table>"
          "</office:spreadsheet></office:body>"));
    try {
        book->LoadSheet(1);
        ADD_FAILURE() << "read a damaged sheet";
    } catch (const WorkbookReadError& e) {
        EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
        EXPECT_NE(
            std::string(e.what()).find("content.xml: mismatched tag, строка 6"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(book->LoadSheet(0).Text(1, 1), "A");
}

// The table is handed to the parser in pieces that end after a '>' where one is near: a '>' in
// text or in a quoted value, and a token longer than a piece, read as anywhere else.
TEST(OdsTable, ReadsTheSameWhereverItsPiecesEnd)
{
    const auto cell = [](const std::string& text, const std::string& attribute) {
        return "<table:table-cell office:value-type=\"string\" x=\"" + attribute + "\"><text:p>"
            + text + "</text:p></table:table-cell>";
    };
    std::string rows;
    std::vector<std::string> texts;
    for (int row = 1; rows.size() < 700 * 1024; ++row) {
        // every 50th row holds a 40,000-byte value with no '>' in it, the others a few '>'
        const std::string text = "a > b > " + std::to_string(row);
        const std::string value = row % 50 == 0 ? std::string(40000, 'v') : "p>q";
        rows += "<table:table-row>" + cell(text, value) + "</table:table-row>";
        texts.push_back(text);
    }
    const auto book = Book(Content("<office:body><office:spreadsheet><table:table table:name=\"A\">"
        + rows + "</table:table></office:spreadsheet></office:body>"));
    const SheetStore loaded = book->LoadSheet(0);
    const auto streamed = book->StreamSheet(0, StreamLimits { 10, 4096, 100 });
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        ASSERT_EQ(loaded.Text(row, 1), texts[i]) << row;
        ASSERT_EQ(streamed->Through(row).Text(row, 1), texts[i]) << row;
        streamed->KeepRows(row, 0);
    }
    EXPECT_EQ(loaded.LastUsedRow(), static_cast<int>(texts.size()));
}

// The rows of an .ods are not stated: they are estimated from how much of content.xml is read,
// a figure that only grows and ends at the last row that holds a cell.
// Each cell has the font of its own style, however the styles of a column change from row to row
// and however many styles the table names: ten styles of sizes 8 to 17 (short names and long ones,
// two of the same length), each row giving the columns a different one.
TEST(OdsTable, EveryCellHasTheFontOfItsOwnStyle)
{
    const std::vector<std::string> names = { "a", "b", "ce3", "ce4", "Заголовок", "Long-name-1",
        "Long-name-2", "x", "ce10", "Heading and more" };
    std::string styles = "<office:automatic-styles>";
    for (std::size_t i = 0; i < names.size(); ++i) {
        styles += "<style:style style:name=\"" + names[i]
            + "\" style:family=\"table-cell\"><style:text-properties fo:font-size=\""
            + std::to_string(8 + i) + "pt\"" + (i % 3 == 0 ? " fo:font-weight=\"bold\"" : "")
            + "/></style:style>";
    }
    styles += "</office:automatic-styles>";
    const auto styleOf = [&names](int row, int column) {
        return static_cast<std::size_t>(row * 7 + column * 3) % names.size();
    };
    std::string rows;
    for (int row = 1; row <= 12; ++row) {
        rows += "<table:table-row>";
        for (int column = 1; column <= 3; ++column) {
            rows += "<table:table-cell table:style-name=\"" + names[styleOf(row, column)]
                + "\" office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p>"
                  "</table:table-cell>";
        }
        rows += "</table:table-row>";
    }
    const SheetStore sheet = Book(Content(styles
                                      + "<office:body><office:spreadsheet><table:table "
                                        "table:name=\"T\">"
                                      + rows + "</table:table></office:spreadsheet></office:body>"))
                                 ->LoadSheet(0);
    for (int row = 1; row <= 12; ++row) {
        for (int column = 1; column <= 3; ++column) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            const std::size_t style = styleOf(row, column);
            const CellFont font = sheet.Font(row, column);
            EXPECT_NEAR(font.size, static_cast<double>(8 + style), 1e-9); // sizes go through units
            EXPECT_EQ(font.bold, style % 3 == 0);
        }
    }
}

TEST(OdsTable, EstimatesItsRowsAsTheyAreRead)
{
    constexpr int kRows = 20000;
    std::string rows;
    for (int row = 1; row <= kRows; ++row)
        rows += "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\""
            + std::to_string(row) + "\"/></table:table-row>";
    const auto book
        = Book(Content("<office:body><office:spreadsheet><table:table table:name=\"A\">" + rows
            + "<table:table-row table:number-rows-repeated=\"1028576\"><table:table-cell/>"
              "</table:table-row></table:table></office:spreadsheet></office:body>"));
    const auto sheet = book->StreamSheet(0, StreamLimits { 10, 4096, 100 });
    // The reader starts at once, so how far it got is the threads' affair; never past the rows.
    int before = sheet->EstimatedLastRow();
    EXPECT_LE(before, kRows * 11 / 10);
    for (int row = 1; row <= kRows; ++row) {
        ASSERT_EQ(sheet->Through(row).Text(row, 1), std::to_string(row));
        sheet->KeepRows(row, 0);
        if (row % 1000 != 0)
            continue;
        const int estimate = sheet->EstimatedLastRow();
        EXPECT_GE(estimate, before) << row;
        EXPECT_LE(estimate, kRows * 11 / 10) << row;
        if (row >= kRows / 2) {
            EXPECT_GE(estimate, kRows * 9 / 10) << row;
        }
        before = estimate;
    }
    EXPECT_TRUE(sheet->ReadToEnd());
    EXPECT_GE(sheet->EstimatedLastRow(), kRows);
    EXPECT_LE(sheet->EstimatedLastRow(), kRows * 11 / 10);
}

} // namespace
} // namespace quillmere
