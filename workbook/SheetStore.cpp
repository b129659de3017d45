/*
 * Gathers the cells, fonts and column widths of one worksheet and answers lookups on them by row
 * and column. Cells are appended in the order they arrive, each pointing by offset and length into
 * one shared text buffer, and pending ones get their text before Finish. Finish then sorts cells
 * and row fonts and drops replaced ones, or, when a sink is set, hands on the remaining rows
 * instead. The lookups rely on that order: they find the start of a row, remember it in m_rowStart
 * and m_seekRow, and search on from there. Const lookups thus change shared state, so two threads
 * must not query one store at once.
 */
#include "workbook/SheetStore.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>

#include "engine/WorksheetAccess.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {
// Ids are indexes into m_fonts and run from 0 to 65,535, which makes 65,536 fonts.
constexpr std::size_t kMaxFonts
    = std::size_t { std::numeric_limits<SheetStore::FontId>::max() } + 1;

std::string AddressText(int row, int column)
{
    return "строка " + std::to_string(row) + ", столбец " + std::to_string(column);
}
} // namespace

SheetStore::SheetStore(int maxRows, int maxColumns)
    : m_maxRows(maxRows)
    , m_maxColumns(maxColumns)
{
    // A cell keeps its column in 16 bits, hence the upper limit on columns.
    assert(maxRows > 0 && maxColumns > 0 && maxColumns <= 65535);
    // The first font added gets id 0, so m_fonts is never empty and the default always names a
    // real entry.
    m_defaultFont = AddFont({});
}

SheetStore::FontId SheetStore::AddFont(CellFont font)
{
    const auto key = std::make_pair(font.size, font.bold);
    // Looked up before the limit is tested, so a full table still returns the ids of fonts it
    // knows.
    if (const auto found = m_fontIds.find(key); found != m_fontIds.end())
        return found->second;
    if (m_fonts.size() >= kMaxFonts)
        throw WorkbookReadError(ReadFailureKind::TooLarge, "на листе больше 65536 разных шрифтов");
    const auto id = static_cast<FontId>(m_fonts.size());
    m_fonts.push_back(font);
    m_fontIds.emplace(key, id);
    return id;
}

void SheetStore::SetDefaultFont(FontId font)
{
    assert(font < m_fonts.size());
    m_columnsChanged = true;
    m_defaultFont = font;
}

void SheetStore::SetRowFont(int row, FontId font)
{
    assert(font < m_fonts.size());
    // Column 1 is always inside the edge, so this tests the row alone.
    CheckAddress(row, 1);
    CheckNotHandedOn(row);
    // Only appended here: a second font for the same row wins when SortCells keeps the last entry
    // of each row.
    m_rowFonts.emplace_back(static_cast<std::uint32_t>(row), font);
}

// The range is clamped to the sheet, and a range wholly outside it or reversed sets nothing. On an
// empty vector, columns 3 to 5 grow it to 5 entries: indexes 0 and 1 get kNoFont, 2 to 4 the font.
void SheetStore::SetColumnFont(int firstColumn, int lastColumn, FontId font)
{
    assert(font < m_fonts.size());
    const int first = std::max(firstColumn, 1);
    const int last = std::min(lastColumn, m_maxColumns);
    m_columnsChanged = true;
    if (first > last)
        return;
    if (m_columnFonts.size() < static_cast<std::size_t>(last))
        m_columnFonts.resize(static_cast<std::size_t>(last), kNoFont);
    std::fill(m_columnFonts.begin() + (first - 1), m_columnFonts.begin() + last, font);
}

void SheetStore::SetDefaultColumnWidth(double width)
{
    m_defaultWidth = width;
    m_columnsChanged = true;
}

void SheetStore::SetColumnWidth(int firstColumn, int lastColumn, double width)
{
    const int first = std::max(firstColumn, 1);
    const int last = std::min(lastColumn, m_maxColumns);
    m_columnsChanged = true;
    if (first > last)
        return;
    if (m_columnWidths.size() < static_cast<std::size_t>(last))
        m_columnWidths.resize(static_cast<std::size_t>(last), -1.0);
    // A negative entry means that no width is set, so a negative width is stored as 0; otherwise
    // the column would fall back to the default width.
    std::fill(
        m_columnWidths.begin() + (first - 1), m_columnWidths.begin() + last, std::max(width, 0.0));
}

// Windows-1251 has one byte a character, so a cut at any byte leaves whole characters.
std::string_view SheetStore::Capped(std::string_view textCp1251)
{
    if (textCp1251.size() <= kMaxCellText)
        return textCp1251;
    ++m_cutTexts;
    return textCp1251.substr(0, kMaxCellText);
}

// Shortens only this cell's reference; the bytes in m_text stay for other cells. Each cell that
// refers to an overlong text adds one to m_cutTexts.
SheetStore::TextRef SheetStore::Capped(TextRef text)
{
    if (text.length <= kMaxCellText)
        return text;
    ++m_cutTexts;
    return { text.offset, static_cast<std::uint32_t>(kMaxCellText) };
}

std::string_view SheetStore::CappedToAdd(std::string_view textCp1251)
{
    // Cut first, then measured against the room left: a text too long as given may still fit once
    // cut. The subtraction below cannot wrap as long as m_text stays within kMaxTextBytes.
    textCp1251 = Capped(textCp1251);
    if (textCp1251.size() > kMaxTextBytes - m_text.size())
        throw WorkbookReadError(ReadFailureKind::TooLarge, "тексты листа занимают больше 4 ГиБ");
    return textCp1251;
}

SheetStore::TextRef SheetStore::AddText(std::string_view textCp1251)
{
    if (textCp1251.size() > kMaxTextBytes - m_text.size())
        throw WorkbookReadError(ReadFailureKind::TooLarge, "тексты листа занимают больше 4 ГиБ");
    // The offset is the size before the append, so the reference must be built first. The limit
    // above keeps both offset and length within 32 bits.
    const TextRef text { static_cast<std::uint32_t>(m_text.size()),
        static_cast<std::uint32_t>(textCp1251.size()) };
    m_text.Append(textCp1251.data(), textCp1251.size());
    return text;
}

void SheetStore::AddCell(int row, int column, TextRef text, FontId font)
{
    assert(font < m_fonts.size());
    assert(std::size_t { text.offset } + text.length <= m_text.size());
    CheckAddress(row, column);
    CheckNotHandedOn(row);
    text = Capped(text);
    m_cells.push_back({ static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column), font,
        text.offset, text.length });
    // New cells may be out of order, so the queries' assertion fails until Finish runs again.
    m_finished = false;
}

// Until this runs, a pending cell's textOffset holds the caller's number, not an offset. `resolve`
// may add texts and fonts to the store, but must not add cells, since the loop is walking them.
void SheetStore::ResolvePendingCells(
    const std::function<std::pair<TextRef, FontId>(std::uint32_t pending, FontId font)>& resolve)
{
    for (Cell& cell : m_cells) {
        if (cell.textLength != kPendingLength)
            continue;
        const auto [resolved, font] = resolve(cell.textOffset, cell.font);
        const TextRef text = Capped(resolved);
        // Checked after `resolve` has returned, so that texts and fonts it has just added count as
        // present.
        assert(std::size_t { text.offset } + text.length <= m_text.size() && font < m_fonts.size());
        cell.textOffset = text.offset;
        cell.textLength = text.length;
        cell.font = font;
    }
}

void SheetStore::SortCells()
{
    // Stable, so that of two cells at one address the later one added comes last and is kept.
    const auto byAddress = [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // One look tells the common case, cells in order and none twice, which needs no change.
    const auto addressOf
        = [](const Cell& cell) { return std::uint64_t { cell.row } << 16 | cell.column; };
    bool sorted = true;
    bool twice = false;
    // Stops at the first pair out of order, since the sort is then needed anyway.
    for (std::size_t i = 1; i < m_cells.size() && sorted; ++i) {
        const std::uint64_t before = addressOf(m_cells[i - 1]);
        const std::uint64_t at = addressOf(m_cells[i]);
        sorted = before <= at;
        twice = twice || before == at;
    }
    if (!sorted) {
        std::stable_sort(m_cells.begin(), m_cells.end(), byAddress);
        // The look ended early and may have missed equal addresses, so after a sort the pass below
        // runs in any case.
        twice = true;
    }
    // With no duplicates `kept` starts at the full size, and both the loop and the resize change
    // nothing.
    std::size_t kept = twice ? 0 : m_cells.size();
    for (std::size_t i = kept; i < m_cells.size(); ++i) {
        // A cell gives way when the next one has the same address. Of three cells at row 2, column
        // 1, the first two are skipped and the third, added last, is moved forward.
        const bool replaced = i + 1 < m_cells.size() && m_cells[i + 1].row == m_cells[i].row
            && m_cells[i + 1].column == m_cells[i].column;
        if (!replaced)
            m_cells[kept++] = m_cells[i];
    }
    m_cells.resize(kept);

    std::stable_sort(m_rowFonts.begin(), m_rowFonts.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    // The same rule for row fonts: entries (4, a), (4, b), (7, c) become (4, b), (7, c).
    kept = 0;
    for (std::size_t i = 0; i < m_rowFonts.size(); ++i) {
        if (i + 1 < m_rowFonts.size() && m_rowFonts[i + 1].first == m_rowFonts[i].first)
            continue;
        m_rowFonts[kept++] = m_rowFonts[i];
    }
    m_rowFonts.resize(kept);
}

void SheetStore::Finish()
{
    if (m_sink) {
        // Past the edge there are no rows left to hand on.
        if (m_nextRow <= m_maxRows)
            HandOn(m_maxRows);
        // The room handed back for more rows is of no use now.
        m_cells = MappedArray<Cell> {};
        m_text = MappedArray<char> {};
        m_finished = true;
        return;
    }
    SortCells();
    m_cells.ShrinkToFit();
    m_text.ShrinkToFit();
    m_finished = true;
    // Sorting moved the cells, so the remembered row start is void. Row 0 matches no valid row,
    // which forces the next lookup to search.
    m_rowStart = 0;
    m_seekRow = 0;
    // SeekRow refuses rows beyond m_rowsTaken; a sheet held whole has them all.
    m_rowsTaken = m_maxRows;
}

void SheetStore::ClearMergedArea(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    assert(m_finished);
    ClearMergedRows({ firstRow, firstColumn, lastRow, lastColumn }, firstRow, lastRow);
}

// Needs sorted cells. `at` only moves forward, so each search covers just the cells not passed
// yet. For rows 2 to 1000 with cells in rows 2 and 900 only, the search for row 3 lands on 900 and
// the rows between cost nothing.
void SheetStore::ClearMergedRows(const MergedArea& area, int fromRow, int toRow)
{
    const auto before = [](const Cell& cell, const std::pair<std::uint32_t, int>& address) {
        return cell.row != address.first ? cell.row < address.first : cell.column < address.second;
    };
    auto at = m_cells.begin();
    // 64 bits wide, so that the step past a last row of INT_MAX does not overflow.
    for (std::int64_t row = std::max(fromRow, 1); row <= toRow;) {
        at = std::lower_bound(at, m_cells.end(),
            std::make_pair(static_cast<std::uint32_t>(row), area.firstColumn), before);
        if (at == m_cells.end() || at->row > static_cast<std::uint32_t>(toRow))
            return;
        row = at->row; // skips the rows of the area that hold no cell
        // The search may have landed in a later row, left of the area, so the first column is
        // tested again for each cell.
        for (; at != m_cells.end() && at->row == row && at->column <= area.lastColumn; ++at)
            if (at->column >= area.firstColumn
                && (row != area.firstRow || at->column != area.firstColumn))
                at->textLength &= kInPlace;
        ++row;
    }
}

void SheetStore::ThrowOutside(int row, int column) const
{
    throw WorksheetError("ячейка вне листа (" + AddressText(row, column) + "; лист "
        + std::to_string(m_maxRows) + " x " + std::to_string(m_maxColumns) + ")");
}

template <class Less> std::size_t SheetStore::Gallop(std::size_t from, Less less) const
{
    // The answer is most often a few cells on, as it is when the cells are read in order: a few
    // single steps find it. Farther, steps of 1, 2, 4, ... find a bound cheaply and a binary
    // search then settles it.
    const std::size_t size = m_cells.size();
    const Cell* const cells = m_cells.data();
    constexpr std::size_t kSingleSteps = 8;
    for (const std::size_t stop = std::min(size, from + kSingleSteps); from < stop; ++from)
        if (!less(cells[from]))
            return from;
    // Everything before `low` is accepted by `less`, and `high` is the next cell to probe.
    // Starting at 0, the single steps cover 0 to 7 and the probes are 8, 10, 13, 18; if 18 is
    // rejected, the binary search covers 14 to 17 and yields 18 when all of those are accepted.
    std::size_t low = from;
    std::size_t high = from;
    for (std::size_t step = 1; high < size && less(cells[high]); step *= 2) {
        low = high + 1;
        high = low + step;
    }
    // The last step may have jumped past the end.
    high = std::min(high, size);
    return static_cast<std::size_t>(std::partition_point(cells + low, cells + high, less) - cells);
}

// A logic_error, unlike the WorksheetError of a bad address: the row exists, but the caller asked
// too early or too late.
void SheetStore::ThrowNotHeld(int row) const
{
    throw std::logic_error("строка " + std::to_string(row) + " листа "
        + (row > m_rowsTaken ? "ещё не прочитана" : "уже отпущена"));
}

// In line: a run asks for one row's cells several times over before it goes on, and then only
// the checks remain.
[[gnu::always_inline]] inline std::uint32_t SheetStore::SeekRow(int row, int column) const
{
    assert(m_finished);
    CheckAddress(row, column);
    // Readable are the rows from m_firstKept to m_rowsTaken, and the one row m_alsoKept before
    // them.
    if (row > m_rowsTaken || (row < m_firstKept && row != m_alsoKept)) [[unlikely]]
        ThrowNotHeld(row);
    const auto wanted = static_cast<std::uint32_t>(row);
    if (wanted != m_seekRow)
        FindRowStart(wanted);
    return wanted;
}

void SheetStore::FindRowStart(std::uint32_t wanted) const
{
    m_seekRow = wanted;
    const auto rowBefore = [wanted](const Cell& cell) { return cell.row < wanted; };

    // A run reads the sheet row after row, so the search for the row starts where the last one
    // ended; a row above it is looked up from the start.
    const std::size_t hint = std::min(m_rowStart, m_cells.size());
    if (hint > 0 && m_cells[hint - 1].row >= wanted)
        m_rowStart = static_cast<std::size_t>(
            std::partition_point(
                m_cells.begin(), m_cells.begin() + static_cast<std::ptrdiff_t>(hint), rowBefore)
            - m_cells.begin());
    else
        m_rowStart = Gallop(hint, rowBefore);
}

const SheetStore::Cell* SheetStore::Find(int row, int column) const
{
    const std::uint32_t wanted = SeekRow(row, column);
    // The condition also fails at the first cell of another row, so the search never leaves the
    // wanted row. When that row has no cells, it stops at once and the test below returns null.
    const std::size_t at = Gallop(m_rowStart,
        [wanted, column](const Cell& cell) { return cell.row == wanted && cell.column < column; });
    if (at == m_cells.size() || m_cells[at].row != wanted || m_cells[at].column != column)
        return nullptr;
    return &m_cells[at];
}

void SheetStore::RowTexts(int row, int firstColumn, std::span<std::string_view> texts) const
{
    // Asking for nothing succeeds without any check of the address.
    if (texts.empty())
        return;
    const std::uint32_t wanted = SeekRow(row, firstColumn);
    // Reading has no effects, so a column past the edge may fail the row before any is read.
    if (std::int64_t { firstColumn } + std::ssize(texts) - 1 > m_maxColumns)
        CheckAddress(row, m_maxColumns + 1);
    const std::size_t first = Gallop(m_rowStart, [wanted, firstColumn](const Cell& cell) {
        return cell.row == wanted && cell.column < firstColumn;
    });
    // One walk along the row's stored cells; local pointers, since the stores into `texts`
    // would otherwise make the compiler load the store's members again for every cell.
    std::fill(texts.begin(), texts.end(), std::string_view());
    const char* const text = m_text.data();
    const Cell* const end = m_cells.data() + m_cells.size();
    // With firstColumn 3 and four texts, cells in columns 3, 5 and 9 give indexes 0, 2 and 6: the
    // first two are set, the third ends the walk, and texts 1 and 3 stay empty.
    for (const Cell* cell = m_cells.data() + first; cell != end && cell->row == wanted; ++cell) {
        const auto at = static_cast<std::size_t>(cell->column - firstColumn);
        if (at >= texts.size())
            break;
        const char* const base = (cell->textLength & kInPlace) != 0 ? m_inPlace : text;
        texts[at] = std::string_view(base + cell->textOffset, cell->textLength & ~kInPlace);
    }
}

// The view points into the store's text or the text held in place, and is valid only while that
// memory stays as it is.
std::string_view SheetStore::Text(int row, int column) const
{
    const Cell* cell = Find(row, column);
    if (!cell)
        return {};
    return TextOf(*cell);
}

// The first font found wins: the stored cell's, the row's, the column's, then the sheet's default.
// Find runs first and throws for a bad address, so `column - 1` cannot go below 0.
CellFont SheetStore::Font(int row, int column) const
{
    if (const Cell* cell = Find(row, column))
        return m_fonts[cell->font];
    const auto rowFont
        = std::lower_bound(m_rowFonts.begin(), m_rowFonts.end(), static_cast<std::uint32_t>(row),
            [](const std::pair<std::uint32_t, FontId>& entry, std::uint32_t r) {
                return entry.first < r;
            });
    if (rowFont != m_rowFonts.end() && rowFont->first == static_cast<std::uint32_t>(row))
        return m_fonts[rowFont->second];
    const auto index = static_cast<std::size_t>(column - 1);
    if (index < m_columnFonts.size() && m_columnFonts[index] != kNoFont)
        return m_fonts[static_cast<std::size_t>(m_columnFonts[index])];
    return m_fonts[m_defaultFont];
}

double SheetStore::ColumnWidth(int column) const
{
    // Row 1 is always inside the edge, so only the column is tested; widths can be read whatever
    // rows are held.
    CheckAddress(1, column);
    const auto index = static_cast<std::size_t>(column - 1);
    const double width = index < m_columnWidths.size() ? m_columnWidths[index] : -1.0;
    // A hidden column's 0 is a width of its own and is returned; only a negative entry takes the
    // default.
    return width < 0 ? m_defaultWidth : width;
}

} // namespace quillmere
