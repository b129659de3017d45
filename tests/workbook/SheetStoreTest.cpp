#include "workbook/SheetStore.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"

namespace quillmere {
namespace {

TEST(SheetStore, KeepsLastCellAtAnAddress)
{
    SheetStore sheet(100, 10);
    sheet.AddCell(5, 2, "later row", 0);
    sheet.AddCell(1, 1, "first", 0);
    sheet.AddCell(1, 1, "replaced", 0);
    sheet.AddCell(1, 3, "", 0);
    sheet.Finish();
    EXPECT_EQ(sheet.Text(1, 1), "replaced");
    EXPECT_EQ(sheet.Text(5, 2), "later row");
    EXPECT_EQ(sheet.Text(1, 3), "");
    EXPECT_EQ(sheet.Text(100, 10), ""); // inside the edge, never stored
    EXPECT_EQ(sheet.CellCount(), 3u);
}

TEST(SheetStore, CutsTextsPastTheCapAndCountsThem)
{
    SheetStore sheet(10, 10);
    const std::string longest(SheetStore::kMaxCellText, 'a');
    sheet.AddCell(1, 1, longest, 0);
    sheet.AddCell(2, 1, longest + "bc", 0);
    // A text stored once for many cells is kept whole; only a cell's own share is cut.
    const SheetStore::TextRef shared = sheet.AddText(longest + "x" + longest);
    sheet.AddCell(3, 1, shared, 0);
    sheet.AddCell(4, 1, { shared.offset + shared.length - 3, 3 }, 0);
    sheet.AddPendingCell(5, 1, 7, 0);
    sheet.ResolvePendingCells([&shared](std::uint32_t, SheetStore::FontId font) {
        return std::make_pair(SheetStore::TextRef { shared.offset + 1, shared.length - 1 }, font);
    });
    sheet.Finish();
    EXPECT_EQ(sheet.Text(1, 1), longest);
    EXPECT_EQ(sheet.Text(2, 1), longest);
    EXPECT_EQ(sheet.Text(3, 1), longest);
    EXPECT_EQ(sheet.Text(4, 1), "aaa");
    EXPECT_EQ(sheet.Text(5, 1), longest.substr(1) + "x");
    EXPECT_EQ(sheet.CutTexts(), 3u);
}

TEST(SheetStore, TakesFontFromCellThenRowThenColumnThenDefault)
{
    SheetStore sheet(100, 10);
    const auto cellFont = sheet.AddFont({ 14, true });
    const auto rowFont = sheet.AddFont({ 12, false });
    const auto columnFont = sheet.AddFont({ 9, true });
    const auto defaultFont = sheet.AddFont({ 10, false });
    EXPECT_EQ(sheet.AddFont({ 14, true }), cellFont); // an equal font is shared
    sheet.SetDefaultFont(defaultFont);
    sheet.SetColumnFont(2, 3, columnFont);
    sheet.SetRowFont(4, cellFont);
    sheet.SetRowFont(4, rowFont); // a later row font replaces an earlier one
    sheet.AddCell(4, 2, "x", cellFont);
    sheet.Finish();

    struct Case {
        int row;
        int column;
        CellFont font;
    };
    const Case cases[] = {
        { 4, 2, { 14, true } },  // the stored cell's own font
        { 4, 3, { 12, false } }, // an empty cell in a formatted row
        { 5, 3, { 9, true } },   // an empty cell in a formatted column
        { 5, 1, { 10, false } },
        { 5, 4, { 10, false } },  // past the last column with a font of its own
        { 5, 10, { 10, false } }, // at the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(sheet.Font(c.row, c.column), c.font);
    }
}

TEST(SheetStore, GivesTheFontOfAnIdBack)
{
    SheetStore sheet(10, 10);
    const auto bold = sheet.AddFont({ 14, true });
    EXPECT_EQ(sheet.AddFont({ 14, true }), bold); // an equal font shares the id
    EXPECT_EQ(sheet.FontById(bold), (CellFont { 14, true }));
    EXPECT_EQ(sheet.FontById(0), CellFont {});
    EXPECT_EQ(sheet.FontById(999), CellFont {}); // an id never given
}

TEST(SheetStore, GivesDefaultWidthToColumnsWithoutOne)
{
    SheetStore sheet(10, 256);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(1), 8.43);
    sheet.SetDefaultColumnWidth(10.71);
    sheet.SetColumnWidth(2, 4, 20);
    sheet.SetColumnWidth(3, 3, 0);       // hidden
    sheet.SetColumnWidth(250, 300, 5.5); // clamped at the edge
    sheet.SetColumnWidth(6, 5, 1);       // no columns
    sheet.Finish();
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(1), 10.71);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(2), 20);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(3), 0);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(5), 10.71);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(6), 10.71);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(256), 5.5);

    SheetStore plain(10, 16384);
    plain.Finish();
    EXPECT_DOUBLE_EQ(plain.ColumnWidth(16384), 8.43);
}

TEST(SheetStore, RejectsAddressesOutsideTheEdge)
{
    SheetStore sheet(65536, 256);
    EXPECT_THROW(sheet.AddCell(65537, 1, "x", 0), WorksheetError);
    sheet.Finish();
    const std::pair<int, int> bad[] = { { 0, 1 }, { 1, 0 }, { 65537, 1 }, { 1, 257 }, { -1, -1 } };
    for (const auto& [row, column] : bad) {
        SCOPED_TRACE(testing::Message() << row << "," << column);
        EXPECT_THROW(sheet.Text(row, column), WorksheetError);
        EXPECT_THROW(sheet.Font(row, column), WorksheetError);
    }
    EXPECT_THROW(sheet.ColumnWidth(257), WorksheetError);
    EXPECT_EQ(sheet.Text(65536, 256), "");
}

TEST(SheetStore, RefusesMoreThanItsFontIds)
{
    SheetStore sheet(10, 10);
    for (int i = 1; i < 65536; ++i)
        sheet.AddFont({ 1 + i / 100.0, true });
    EXPECT_THROW(sheet.AddFont({ 1000, true }), WorksheetError);
}

} // namespace
} // namespace quillmere

namespace quillmere {
namespace {

// Every third row up to 600 holds cells at a step of its own, each "row:column"; rows after it
// hold none.
SheetStore ScatteredCells()
{
    SheetStore sheet(1000, 20);
    for (int row = 2; row <= 600; row += 3)
        for (int column = 1; column <= 20; column += row % 4 + 1)
            sheet.AddCell(row, column, std::to_string(row) + ":" + std::to_string(column), 0);
    sheet.Finish();
    return sheet;
}

// Lookups remember where the last row began; whatever order the reads come in, each finds its
// own cell, including rows that hold no cell and rows above the last one read.
TEST(SheetStore, FindsCellsInAnyOrderOfReading)
{
    const SheetStore sheet = ScatteredCells();
    const auto expected = [](int row, int column) {
        const bool stored = row % 3 == 2 && row <= 600 && (column - 1) % (row % 4 + 1) == 0;
        return stored ? std::to_string(row) + ":" + std::to_string(column) : std::string();
    };
    std::vector<std::pair<int, int>> reads;
    for (int row = 1; row <= 700; ++row) // forward, as a run reads
        for (const int column : { 1, 3, 2, 20, 1 })
            reads.emplace_back(row, column);
    for (int row = 700; row >= 1; row -= 7) // backward
        reads.emplace_back(row, 5);
    for (int i = 0; i < 2000; ++i) // scattered
        reads.emplace_back(1 + (i * 7919) % 1000, 1 + (i * 31) % 20);
    for (const auto& [row, column] : reads) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        ASSERT_EQ(sheet.Text(row, column), expected(row, column));
    }
}

// A row read at once gives what reading its cells one by one gives, in any order of rows, and
// fails where the first failing cell would.
TEST(SheetStore, GivesARowAsItsCellsOneByOne)
{
    const SheetStore sheet = ScatteredCells();
    const std::pair<int, int> spans[] = { { 1, 20 }, { 3, 5 }, { 20, 1 }, { 2, 0 }, { 6, 14 } };
    std::vector<int> rows;
    for (int row = 1; row <= 700; ++row)
        rows.push_back(row);
    for (int row = 700; row >= 1; row -= 7)
        rows.push_back(row);
    for (const int row : rows) {
        for (const auto& [first, count] : spans) {
            SCOPED_TRACE(testing::Message() << row << ": " << first << "+" << count);
            std::vector<std::string_view> texts(static_cast<std::size_t>(count), "stale");
            sheet.RowTexts(row, first, texts);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(texts[static_cast<std::size_t>(i)], sheet.Text(row, first + i));
        }
    }
    std::vector<std::string_view> five(5);
    EXPECT_THROW(sheet.RowTexts(5, 17, five), WorksheetError); // the fifth is past the edge
    EXPECT_THROW(sheet.RowTexts(0, 1, five), WorksheetError);
    EXPECT_THROW(sheet.RowTexts(1001, 1, five), WorksheetError);
    EXPECT_THROW(sheet.RowTexts(5, 0, five), WorksheetError);
    try {
        sheet.RowTexts(5, 17, five);
    } catch (const WorksheetError& error) { // names the column a read of each cell fails at
        EXPECT_NE(std::string(error.what()).find("столбец 21"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace quillmere
