#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/MappedArray.h"

namespace quillmere {

// A merged area of cells, by its corners.
struct MergedArea {
    int firstRow, firstColumn, lastRow, lastColumn;
};

// The font of a cell as a run sees it.
struct CellFont {
    double size = 11; // points
    bool bold = false;
    bool operator==(const CellFont&) const = default;
};

// One worksheet in memory: the stored cells with their text already in Windows-1251, a font per
// cell, the fonts of rows, columns and the sheet, the column widths and the sheet's edge. A format
// reader fills it, calls Finish, and from then on it is only read. Rows and columns count from 1.
// Memory: 16 bytes a stored cell plus the bytes of its text, grown without copies.
//
// A large sheet need not live whole: a store that hands its rows on (HandRowsOn) gives them away
// in batches while the reader fills it, and a window store (the other end) holds only the rows
// taken from those batches that the reader of the sheet may still ask for.
class SheetStore final {
    struct Cell {
        std::uint32_t row;
        std::uint16_t column;
        std::uint16_t font;
        std::uint32_t textOffset;
        std::uint32_t textLength;
    };

public:
    using FontId = std::uint16_t;

    SheetStore(int maxRows, int maxColumns);

    // Returns the id of an equal font when there is one. Throws WorksheetError when a sheet
    // needs more than 65,536 distinct fonts.
    FontId AddFont(CellFont font);
    // The font an id from AddFont stands for; the default CellFont for any other id.
    CellFont FontById(FontId font) const
    {
        return font < m_fonts.size() ? m_fonts[font] : CellFont {};
    }
    // The font of a cell that is not stored and whose row and column have no font of their own.
    // Before any call it is AddFont({}) = 11 pt, not bold.
    void SetDefaultFont(FontId font);
    void SetRowFont(int row, FontId font);
    void SetColumnFont(int firstColumn, int lastColumn, FontId font);

    // Widths are the spreadsheet's ColumnWidth in characters (see CellValues.h); a hidden column
    // has 0. The default is 8.43 until set.
    void SetDefaultColumnWidth(double width);
    void SetColumnWidth(int firstColumn, int lastColumn, double width);

    // A cell's text longer than this keeps its first kMaxCellText bytes (AddText keeps text of
    // any length, since it holds many cells' texts); the spreadsheet applications
    // themselves hold at most 32,767 characters in a cell, so only a damaged or crafted book
    // has more, and it must not make the store grow without bound.
    static constexpr std::size_t kMaxCellText = std::size_t { 1 } << 20;

    // A later cell at the same address replaces an earlier one. Throws WorksheetError for an
    // address outside the edge or when the texts pass 4 GiB. In line, as the readers add every
    // cell this way.
    void AddCell(int row, int column, std::string_view textCp1251, FontId font)
    {
        assert(font < m_fonts.size());
        CheckAddress(row, column);
        CheckNotHandedOn(row);
        if (textCp1251.size() > kMaxCellText || textCp1251.size() > kMaxTextBytes - m_text.size())
            [[unlikely]]
            textCp1251 = CappedToAdd(textCp1251);
        m_cells.push_back({ static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column),
            font, static_cast<std::uint32_t>(m_text.size()),
            static_cast<std::uint32_t>(textCp1251.size()) });
        m_text.Append(textCp1251.data(), textCp1251.size());
        m_finished = false;
    }

    // Text stored once for many cells (shared strings, repeated values), so that each cell costs
    // its 16 bytes and no copy. AddText throws WorksheetError when the texts pass 4 GiB.
    struct TextRef {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    TextRef AddText(std::string_view textCp1251);
    // `text` came from AddText of this store.
    void AddCell(int row, int column, TextRef text, FontId font);
    // A cell whose text is known only later, such as a shared string read while the sheet is;
    // `pending` is the caller's number for it. ResolvePendingCells must then come before Finish:
    // resolve(pending, font) gives each such cell its text (from AddText) and its font.
    void AddPendingCell(int row, int column, std::uint32_t pending, FontId font)
    {
        assert(font < m_fonts.size());
        CheckAddress(row, column);
        CheckNotHandedOn(row);
        m_cells.push_back({ static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column),
            font, pending, kPendingLength });
        m_finished = false;
    }
    void ResolvePendingCells(
        const std::function<std::pair<TextRef, FontId>(std::uint32_t pending, FontId font)>&
            resolve);

    // Sorts what was added; the queries below need it. A store that hands its rows on hands on
    // the rest, up to the edge, instead.
    void Finish();
    // A merged area shows its top-left cell only: the texts of its other stored cells become
    // empty, their fonts stay. Call after Finish. Costs a search per stored row of the area.
    void ClearMergedArea(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Each query throws WorksheetError for a row or column of 0 or past the edge; an address
    // inside the edge that holds no stored cell is an empty cell.
    std::string_view Text(int row, int column) const;
    // Text of the cells from `firstColumn` on, one per element of `texts`: one search for the
    // row, then a walk along it. Fails as the first failing Text would.
    void RowTexts(int row, int firstColumn, std::span<std::string_view> texts) const;
    CellFont Font(int row, int column) const;
    double ColumnWidth(int column) const;

    int MaxRows() const { return m_maxRows; }
    int MaxColumns() const { return m_maxColumns; }
    std::size_t CellCount() const { return m_cells.size(); }
    // How many texts were cut to kMaxCellText; in a window, by the reader too in the rows taken.
    std::uint64_t CutTexts() const { return m_cutTexts + m_readerCutTexts; }
    std::uint64_t ReaderCutTexts() const { return m_readerCutTexts; }
    // The row of the last stored cell, 0 for none. Call after Finish.
    int LastUsedRow() const
    {
        return m_cells.empty() ? 0 : static_cast<int>(m_cells[m_cells.size() - 1].row);
    }

    // Consecutive rows of a sheet, whole, on their way from the reader to a window store: their
    // cells sorted, shared-string cells still pending, and what changed in the sheet's fonts and
    // columns since the rows before.
    class Rows {
    public:
        int FirstRow() const { return m_firstRow; }
        int LastRow() const { return m_lastRow; }
        // The row of the last cell, 0 for none.
        int LastCellRow() const
        {
            return m_cells.empty() ? 0 : static_cast<int>(m_cells[m_cells.size() - 1].row);
        }
        // The row of the first cell or row font, 0 for none.
        int FirstFilledRow() const;
        // What the rows hold in memory, for bounding the batches on their way.
        std::size_t Bytes() const
        {
            return m_cells.size() * sizeof(Cell) + m_text.size()
                + m_rowFonts.size() * sizeof(m_rowFonts[0]);
        }
        // No rows any more, but the memory they took is kept: a reader that fills it again
        // finds its pages present.
        void Clear();

    private:
        friend class SheetStore;
        int m_firstRow = 1;
        int m_lastRow = 0;
        MappedArray<Cell> m_cells;
        MappedArray<char> m_text;
        std::vector<std::pair<std::uint32_t, FontId>> m_rowFonts;
        std::vector<CellFont> m_fonts; // the fonts of the reader's ids from m_fontBase on
        FontId m_fontBase = 0;
        std::optional<std::pair<std::vector<double>, std::vector<int>>> m_columns;
        double m_defaultWidth = 8.43;
        FontId m_defaultFont = 0;
        std::uint64_t m_cutTexts = 0; // by the reader, in all rows up to these
    };
    // Where a store that hands its rows on puts them. Take may block; it throws to end the read.
    class RowSink {
    public:
        virtual ~RowSink() = default;
        virtual void Take(Rows&& rows) = 0;
        // Asked now and then while rows are added, so that a read nobody waits for stops early;
        // true makes the store throw ReadStopped.
        virtual bool Stopped() const { return false; }
        // Rows given before, emptied by Clear, for the store to fill anew instead of fresh
        // memory, whose every page costs a fault; false when the sink has none.
        virtual bool SpareRoom(Rows&) { return false; }
    };
    struct ReadStopped { };

    // From now on every EndRow that closes `batchRows` rows or more hands them on to `sink`, which
    // must outlive the reading. Call before any cell is added.
    void HandRowsOn(RowSink& sink, int batchRows);
    // Every cell of the rows up to `row` is in, and no text from AddText is used by a later cell.
    // A store that hands its rows on may hand them on here; a cell added later for a row it
    // handed on is damage (rows out of order), a WorksheetError.
    void EndRow(int row);
    // Whether HandRowsOn was called: the texts of rows handed on go with them.
    bool HandsRowsOn() const { return m_sink != nullptr; }
    RowSink* Sink() const { return m_sink; }
    int BatchRows() const { return m_batchRows; }

    // A sheet read in stretches, each by a store of its own, hands the stretches' rows on through
    // one store, in order. A stretch's store ends with HandOnAdded; the checks of row order must
    // then not hang on where its batches happen to end, hence RefuseEndedRows.
    //
    // From now on a cell or row font for a row at or before one already ended is damage, as if
    // every row were handed on at its end.
    void RefuseEndedRows() { m_refuseEnded = true; }
    // Hands on every row added so far: up to the later of the last row ended and the last row
    // with a cell or font (Finish hands on up to the edge).
    void HandOnAdded();
    // The highest row ended so far, 0 for none.
    int LastEndedRow() const { return m_lastEnded; }
    // What to do with cells and row fonts of rows passed on before: refuse the rows, or leave
    // those out (a read started again from the part's start gives them a second time).
    enum class Overlap { Refuse, LeaveOut };
    // Hands on `rows`, which another store with a sink of the caller's handed on, as if this
    // store had read them: they follow the rows handed on before, and their count of cut texts
    // goes on from `cutTextsBefore`. False, with nothing handed on, when they are refused.
    bool PassOn(Rows&& rows, std::uint64_t cutTextsBefore, Overlap overlap);
    // The column widths and fonts as they stand went on with an earlier stretch's rows: only
    // later changes go with these.
    void ColumnsHandedOnAlready() { m_columnsChanged = false; }

    // A pending cell of a batch the window end takes: the reader's number for its text and its
    // font, and what `resolve` makes of them, its text and a font of the window. A text
    // `inPlace` stays where it is while the window is read, within 4 GiB from `inPlace` on (such
    // as shared strings held whole): the window refers to it instead of copying it. Any other
    // text is copied before TakeRows returns.
    struct PendingCell {
        std::uint32_t pending = 0;
        FontId font = 0;
        std::string_view text;
        const char* inPlace = nullptr;
    };
    // The window end: takes the next rows, which follow those taken before. `resolve` is given
    // the batch's pending cells, a few hundred at a time in the order of their addresses, and
    // sets their texts and fonts; its failure is the batch's. A merged area of `merges` shows its
    // top-left cell only, within these rows as ClearMergedArea does. A new store is a window with
    // no rows taken.
    using PendingText = std::function<void(SheetStore& window, std::span<PendingCell> cells)>;
    void TakeRows(Rows&& rows, const PendingText& resolve, const std::vector<MergedArea>& merges);
    // The rows up to here are all taken (0 before any); the edge once the last ones are.
    int RowsTaken() const { return m_rowsTaken; }
    // Lets go of the cells of the rows before `firstKept`, except those of row `alsoKept`. Their
    // memory serves the rows taken next once they are `minCells` or more and outnumber the kept
    // ones.
    void DropRowsBefore(int firstKept, int alsoKept, std::size_t minCells);

private:
    static constexpr int kNoFont = -1;
    // One below the top of the range: that length marks a pending cell.
    static constexpr std::size_t kMaxTextBytes = std::numeric_limits<std::uint32_t>::max() - 1;
    static constexpr std::uint32_t kPendingLength = std::numeric_limits<std::uint32_t>::max();

    // In line, since every cell added and read passes them.
    void CheckAddress(int row, int column) const
    {
        if (row < 1 || row > m_maxRows || column < 1 || column > m_maxColumns) [[unlikely]]
            ThrowOutside(row, column);
    }
    [[noreturn]] void ThrowOutside(int row, int column) const;
    // A cell or row font is about to be added: damage when its row was handed on already; now
    // and then it asks the sink whether to stop.
    void CheckNotHandedOn(int row)
    {
        if (m_sink && (row < m_openRow || ++m_addsSinceCheck >= kAddsBetweenChecks)) [[unlikely]]
            CheckHandedOn(row);
    }
    void CheckHandedOn(int row);
    // The sink is asked whether to stop after this many cells, so a part without row ends stops
    // too.
    static constexpr std::uint32_t kAddsBetweenChecks = 4096;
    void HandOn(int lastRow);
    // Takes back the cells and row fonts of `rows` below its last row.
    void KeepRowsAfter(Rows& rows);
    // Sorts the cells by address, the later of two at one address kept, and the row fonts.
    void SortCells();
    void ClearMergedRows(const MergedArea& area, int fromRow, int toRow);
    // Has `resolve` give the texts of m_pending and sets their cells.
    void ResolvePending(const PendingText& resolve);
    // Whether the window refers to the resolved text in place (see PendingCell).
    bool InPlace(const PendingCell& resolved, std::string_view text);
    // Moves the cells of [heading, headingEnd) and [live, end) with their texts to the front.
    void CompactCells(const Cell* heading, const Cell* headingEnd, const Cell* live);
    // A cell's text cut to kMaxCellText, counted when it is; throws when the texts would pass
    // 4 GiB with it.
    std::string_view CappedToAdd(std::string_view textCp1251);
    // A cell's text cut to kMaxCellText, counted when it is.
    std::string_view Capped(std::string_view textCp1251);
    TextRef Capped(TextRef text);
    const Cell* Find(int row, int column) const;
    // Checks that the row may be read and finds where its cells start (m_rowStart).
    std::uint32_t SeekRow(int row, int column) const;
    [[noreturn]] void ThrowNotHeld(int row) const;
    void FindRowStart(std::uint32_t row) const;
    // The first index from `from` on whose cell `less` rejects; every cell before `from` is less.
    template <class Less> std::size_t Gallop(std::size_t from, Less less) const;

    int m_maxRows;
    int m_maxColumns;
    // In memory of their own: a sheet of millions of cells grows them without copies.
    MappedArray<Cell> m_cells;
    MappedArray<char> m_text;
    std::vector<CellFont> m_fonts;
    std::map<std::pair<double, bool>, FontId> m_fontIds;
    FontId m_defaultFont = 0;
    double m_defaultWidth = 8.43;
    std::vector<std::pair<std::uint32_t, FontId>> m_rowFonts; // sorted by Finish, one per row
    // Indexed by column - 1, up to the last column that has a width or font set: past it, and
    // where a width is < 0 or a font kNoFont, a column has none of its own. Most sheets set a
    // few columns, and a store is made per range of a sheet read in ranges.
    std::vector<double> m_columnWidths;
    std::vector<int> m_columnFonts;
    bool m_finished = false;
    std::uint64_t m_cutTexts = 0;
    // Handing rows on: where they go, how many a batch holds at least, the first row not handed
    // on yet, and what the window end last got of the fonts and columns.
    RowSink* m_sink = nullptr;
    int m_batchRows = 0;
    int m_nextRow = 1;
    // Rows before this one take no more cells: those handed on, and with RefuseEndedRows those
    // ended too.
    int m_openRow = 1;
    bool m_refuseEnded = false;
    int m_lastEnded = 0;
    std::size_t m_fontsHandedOn = 0;
    bool m_columnsChanged = true;
    std::uint32_t m_addsSinceCheck = 0;
    // The window end: the rows taken so far, the first row not dropped, and the reader's font ids
    // in this store's.
    int m_rowsTaken = 0;
    int m_firstKept = 1;
    int m_alsoKept = 0;
    int m_nextDropCheck = 0;
    std::vector<FontId> m_fontOfReader;
    std::uint64_t m_readerCutTexts = 0;
    // Texts the window refers to in place: a cell whose length has kInPlace set reads its text
    // from here (see PendingCell), the others from m_text.
    static constexpr std::uint32_t kInPlace = std::uint32_t { 1 } << 31;
    const char* m_inPlace = nullptr;
    std::string_view TextOf(const Cell& cell) const
    {
        const char* const base = (cell.textLength & kInPlace) != 0 ? m_inPlace : m_text.data();
        return { base + cell.textOffset, cell.textLength & ~kInPlace };
    }
    // The pending cells of the batch being taken, and where they are in m_cells.
    std::vector<PendingCell> m_pending;
    std::vector<std::size_t> m_pendingAt;
    // Where the row of the last lookup starts: a cache of the queries, which are const. The store
    // is read by one thread at a time.
    mutable std::size_t m_rowStart = 0;
    mutable std::uint32_t m_seekRow = 0; // the row m_rowStart is the start of; 0 for none
};

} // namespace quillmere
