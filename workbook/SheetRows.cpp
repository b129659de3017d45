// The two ends of a sheet handed on in rows: the reader's store that gives its rows away in
// batches, and the window store that takes them and lets go of those behind its reader.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <string>

#include "workbook/ReadFailure.h"
#include "workbook/SheetStore.h"

namespace quillmere {

namespace {
// A batch closes at a row end past this many cells even when it has fewer rows than asked.
constexpr std::size_t kMaxBatchCells = std::size_t { 1 } << 16;
// The window counts the cells it may give back once per this many rows it moves.
constexpr int kRowsBetweenDropChecks = 64;
// The pending cells of a batch go to be resolved this many at a time: few calls, little room.
constexpr std::size_t kPendingAtOnce = 512;
} // namespace

void SheetStore::HandRowsOn(RowSink& sink, int batchRows)
{
    assert(m_cells.empty() && batchRows > 0);
    m_sink = &sink;
    m_batchRows = batchRows;
    // Room given back by an earlier reader's rows has its pages present already.
    if (Rows room; sink.SpareRoom(room)) {
        m_cells = std::move(room.m_cells);
        m_text = std::move(room.m_text);
        m_rowFonts.swap(room.m_rowFonts);
    }
}

void SheetStore::CheckHandedOn(int row)
{
    if (row < m_openRow)
        ThrowDamaged("строки листа идут не по порядку (строка " + std::to_string(row) + ")");
    if (m_addsSinceCheck >= kAddsBetweenChecks) {
        m_addsSinceCheck = 0;
        if (m_sink->Stopped())
            throw ReadStopped {};
    }
}

void SheetStore::EndRow(int row)
{
    m_lastEnded = std::max(m_lastEnded, row);
    if (m_refuseEnded)
        m_openRow = std::max(m_openRow, row + 1);
    if (!m_sink || row < m_nextRow)
        return;
    if (row - m_nextRow + 1 >= m_batchRows || m_cells.size() >= kMaxBatchCells)
        HandOn(row);
}

void SheetStore::HandOn(int lastRow)
{
    SortCells();
    Rows rows;
    rows.m_firstRow = m_nextRow;
    rows.m_lastRow = lastRow;
    rows.m_cells = std::move(m_cells);
    rows.m_text = std::move(m_text);
    rows.m_rowFonts.swap(m_rowFonts);
    if (Rows room; m_sink->SpareRoom(room)) {
        m_cells = std::move(room.m_cells);
        m_text = std::move(room.m_text);
        m_rowFonts.swap(room.m_rowFonts);
    }
    KeepRowsAfter(rows);
    rows.m_fontBase = static_cast<FontId>(m_fontsHandedOn);
    rows.m_fonts.assign(
        m_fonts.begin() + static_cast<std::ptrdiff_t>(m_fontsHandedOn), m_fonts.end());
    m_fontsHandedOn = m_fonts.size();
    if (m_columnsChanged)
        rows.m_columns.emplace(m_columnWidths, m_columnFonts);
    m_columnsChanged = false;
    rows.m_defaultWidth = m_defaultWidth;
    rows.m_defaultFont = m_defaultFont;
    rows.m_cutTexts = m_cutTexts;
    m_nextRow = lastRow + 1;
    m_openRow = std::max(m_openRow, m_nextRow);
    m_sink->Take(std::move(rows));
}

void SheetStore::HandOnAdded()
{
    assert(m_sink);
    int last = m_lastEnded;
    for (const Cell& cell : m_cells)
        last = std::max(last, static_cast<int>(cell.row));
    for (const auto& [row, font] : m_rowFonts)
        last = std::max(last, static_cast<int>(row));
    if (last >= m_nextRow)
        HandOn(last);
}

int SheetStore::Rows::FirstFilledRow() const
{
    const auto cellRow = m_cells.empty() ? 0u : m_cells[0].row;
    const auto fontRow = m_rowFonts.empty() ? 0u : m_rowFonts.front().first;
    if (cellRow == 0 || fontRow == 0)
        return static_cast<int>(std::max(cellRow, fontRow));
    return static_cast<int>(std::min(cellRow, fontRow));
}

bool SheetStore::PassOn(Rows&& rows, std::uint64_t cutTextsBefore, Overlap overlap)
{
    assert(m_sink);
    const auto next = static_cast<std::uint32_t>(m_nextRow);
    const int filled = rows.FirstFilledRow();
    if (filled != 0 && filled < m_nextRow) {
        if (overlap == Overlap::Refuse)
            return false;
        // Sorted: the rows passed on before are a stretch at the front. Their texts stay unused.
        const Cell* keep = std::partition_point(rows.m_cells.begin(), rows.m_cells.end(),
            [next](const Cell& cell) { return cell.row < next; });
        const auto dropped = static_cast<std::size_t>(keep - rows.m_cells.begin());
        std::memmove(rows.m_cells.data(), keep, (rows.m_cells.size() - dropped) * sizeof(Cell));
        rows.m_cells.resize(rows.m_cells.size() - dropped);
        std::erase_if(rows.m_rowFonts, [next](const auto& entry) { return entry.first < next; });
    }
    rows.m_firstRow = m_nextRow;
    rows.m_lastRow = std::max(rows.m_lastRow, m_nextRow - 1);
    rows.m_cutTexts += cutTextsBefore;
    m_cutTexts = rows.m_cutTexts;
    m_nextRow = m_openRow = rows.m_lastRow + 1;
    m_sink->Take(std::move(rows));
    return true;
}

void SheetStore::Rows::Clear()
{
    MappedArray<Cell> cells = std::move(m_cells);
    MappedArray<char> text = std::move(m_text);
    *this = Rows {};
    cells.resize(0);
    text.resize(0);
    m_cells = std::move(cells);
    m_text = std::move(text);
}

void SheetStore::KeepRowsAfter(Rows& rows)
{
    // A damaged part may put a cell of a later row into a row: it waits here for its own row,
    // where a later cell at its address still replaces it.
    const auto last = static_cast<std::uint32_t>(rows.m_lastRow);
    Cell* ahead = std::partition_point(rows.m_cells.begin(), rows.m_cells.end(),
        [last](const Cell& cell) { return cell.row <= last; });
    for (Cell* cell = ahead; cell != rows.m_cells.end(); ++cell) {
        Cell kept = *cell;
        if (kept.textLength != kPendingLength) {
            kept.textOffset = static_cast<std::uint32_t>(m_text.size());
            m_text.Append(rows.m_text.data() + cell->textOffset, cell->textLength);
        }
        m_cells.push_back(kept);
    }
    rows.m_cells.resize(static_cast<std::size_t>(ahead - rows.m_cells.begin()));
    const auto fontsAhead = std::partition_point(rows.m_rowFonts.begin(), rows.m_rowFonts.end(),
        [last](const auto& entry) { return entry.first <= last; });
    m_rowFonts.assign(fontsAhead, rows.m_rowFonts.end());
    rows.m_rowFonts.erase(fontsAhead, rows.m_rowFonts.end());
}

void SheetStore::TakeRows(
    Rows&& rows, const PendingText& resolve, const std::vector<MergedArea>& merges)
{
    assert(rows.m_firstRow == m_rowsTaken + 1 && rows.m_lastRow >= m_rowsTaken);
    m_fontOfReader.resize(rows.m_fontBase);
    for (const CellFont& font : rows.m_fonts)
        m_fontOfReader.push_back(AddFont(font));
    const auto fontOf = [this](FontId reader) { return m_fontOfReader.at(reader); };
    if (rows.m_columns) {
        m_columnWidths = std::move(rows.m_columns->first);
        m_columnFonts = std::move(rows.m_columns->second);
        for (int& font : m_columnFonts)
            if (font != kNoFont)
                font = fontOf(static_cast<FontId>(font));
    }
    m_defaultWidth = rows.m_defaultWidth;
    m_defaultFont = fontOf(rows.m_defaultFont);

    const std::size_t textBase = m_text.size();
    m_text.Append(rows.m_text.data(), rows.m_text.size());
    // The cells in one copy, then each set right in place: its font, and its text moved by
    // where the batch's text now starts or, while pending, given with the others.
    const std::size_t first = m_cells.size();
    m_cells.Append(rows.m_cells.data(), rows.m_cells.size());
    m_pending.clear(); // after a failure of the last batch's strings
    m_pendingAt.clear();
    for (std::size_t i = first; i < m_cells.size(); ++i) {
        Cell& cell = m_cells[i];
        cell.font = fontOf(cell.font);
        if (cell.textLength == kPendingLength) {
            m_pending.push_back({ cell.textOffset, cell.font, {}, nullptr });
            m_pendingAt.push_back(i);
            if (m_pending.size() == kPendingAtOnce)
                ResolvePending(resolve);
        } else {
            cell.textOffset += static_cast<std::uint32_t>(textBase);
        }
    }
    if (!m_pending.empty())
        ResolvePending(resolve);
    if (m_text.size() > std::numeric_limits<std::uint32_t>::max() - 1)
        throw WorkbookReadError(ReadFailureKind::TooLarge, "тексты листа занимают больше 4 ГиБ");
    for (auto [row, font] : rows.m_rowFonts)
        m_rowFonts.emplace_back(row, fontOf(font));

    m_rowsTaken = rows.m_lastRow;
    m_readerCutTexts = rows.m_cutTexts;
    m_finished = true;
    for (const MergedArea& area : merges)
        if (area.lastRow >= rows.m_firstRow && area.firstRow <= rows.m_lastRow)
            ClearMergedRows(area, std::max(area.firstRow, rows.m_firstRow),
                std::min(area.lastRow, rows.m_lastRow));
}

[[gnu::always_inline]] inline bool SheetStore::InPlace(
    const PendingCell& resolved, std::string_view text)
{
    if (!resolved.inPlace)
        return false;
    if (!m_inPlace)
        m_inPlace = resolved.inPlace;
    // Texts of another stretch, or past 4 GiB of this one, are copied like any.
    constexpr std::size_t kReach = std::size_t { 1 } << 32;
    return resolved.inPlace == m_inPlace && text.data() >= m_inPlace
        && static_cast<std::size_t>(text.data() - m_inPlace) + text.size() < kReach;
}

void SheetStore::ResolvePending(const PendingText& resolve)
{
    resolve(*this, m_pending);
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const PendingCell& resolved = m_pending[i];
        const std::string_view capped = Capped(resolved.text);
        Cell& cell = m_cells[m_pendingAt[i]];
        cell.font = resolved.font;
        if (InPlace(resolved, capped)) {
            cell.textOffset = static_cast<std::uint32_t>(capped.data() - m_inPlace);
            cell.textLength = static_cast<std::uint32_t>(capped.size()) | kInPlace;
        } else {
            cell.textOffset = static_cast<std::uint32_t>(m_text.size());
            cell.textLength = static_cast<std::uint32_t>(capped.size());
            m_text.Append(capped.data(), capped.size());
        }
    }
    m_pending.clear();
    m_pendingAt.clear();
}

void SheetStore::CompactCells(const Cell* heading, const Cell* headingEnd, const Cell* live)
{
    // The heading row's cells first, each with its text, then the live cells with the texts from
    // the lowest of theirs on. In place, so the window's memory, once touched, serves every later
    // batch: fresh memory costs a page fault per page.
    // Texts in place stay where they are.
    std::string headingText;
    for (const Cell* cell = heading; cell != headingEnd; ++cell)
        if ((cell->textLength & kInPlace) == 0)
            headingText.append(m_text.data() + cell->textOffset, cell->textLength);
    std::uint32_t lowest = static_cast<std::uint32_t>(m_text.size());
    for (const Cell* cell = live; cell != m_cells.end(); ++cell)
        if ((cell->textLength & kInPlace) == 0)
            lowest = std::min(lowest, cell->textOffset);
    if (headingText.size() > lowest) { // the heading's texts would not fit before the others
        MappedArray<char> text;
        text.Append(headingText.data(), headingText.size());
        text.Append(m_text.data() + lowest, m_text.size() - lowest);
        m_text = std::move(text);
    } else {
        if (m_text.size() > lowest)
            std::memmove(
                m_text.data() + headingText.size(), m_text.data() + lowest, m_text.size() - lowest);
        if (!headingText.empty())
            std::memcpy(m_text.data(), headingText.data(), headingText.size());
        m_text.resize(headingText.size() + m_text.size() - lowest);
    }
    const auto shift = static_cast<std::int64_t>(headingText.size()) - lowest;

    std::size_t kept = 0;
    std::uint32_t headingOffset = 0;
    for (const Cell* cell = heading; cell != headingEnd; ++cell) {
        Cell copy = *cell;
        if ((copy.textLength & kInPlace) == 0) {
            copy.textOffset = headingOffset;
            headingOffset += copy.textLength;
        }
        m_cells[kept++] = copy;
    }
    const auto liveCount = static_cast<std::size_t>(m_cells.end() - live);
    const auto liveAt = static_cast<std::size_t>(live - m_cells.begin());
    for (std::size_t i = 0; i < liveCount; ++i) {
        Cell copy = m_cells[liveAt + i];
        if ((copy.textLength & kInPlace) == 0)
            copy.textOffset = static_cast<std::uint32_t>(copy.textOffset + shift);
        m_cells[kept++] = copy;
    }
    m_cells.resize(kept);
}

void SheetStore::DropRowsBefore(int firstKept, int alsoKept, std::size_t minCells)
{
    if (firstKept <= m_firstKept)
        return;
    m_firstKept = firstKept;
    m_alsoKept = alsoKept;
    // Counting the dropped cells costs a search: it is done once per stretch of rows only.
    if (firstKept < m_nextDropCheck)
        return;
    m_nextDropCheck = firstKept + kRowsBetweenDropChecks;
    const auto rowBefore = [](std::uint32_t limit) {
        return [limit](const Cell& cell) { return cell.row < limit; };
    };
    const auto kept = static_cast<std::uint32_t>(std::max(alsoKept, 0));
    Cell* live = std::partition_point(
        m_cells.begin(), m_cells.end(), rowBefore(static_cast<std::uint32_t>(firstKept)));
    Cell* heading = std::partition_point(m_cells.begin(), live, rowBefore(kept));
    Cell* headingEnd = std::partition_point(heading, live, rowBefore(kept + 1));
    const auto dead = static_cast<std::size_t>((live - m_cells.begin()) - (headingEnd - heading));
    const auto liveCount = static_cast<std::size_t>(m_cells.end() - live);
    if (dead == 0 || dead < minCells || dead < liveCount)
        return;

    CompactCells(heading, headingEnd, live);
    m_rowStart = 0;
    m_seekRow = 0;

    std::erase_if(m_rowFonts, [&](const auto& entry) {
        return entry.first < static_cast<std::uint32_t>(firstKept) && entry.first != kept;
    });
}

} // namespace quillmere
