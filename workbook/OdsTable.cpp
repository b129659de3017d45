// One table of an .ods content.xml read into the store: rows, cells, repeats, fonts and widths.
#include "workbook/OdsTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/CellValues.h"
#include "workbook/OdsCellText.h"
#include "workbook/OdsCellValue.h"
#include "workbook/OdsNames.h"
#include "workbook/OdsStyleFonts.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr int kMaxRows = kOdsMaxRows;
constexpr int kMaxColumns = kOdsMaxColumns;
// LibreOffice ends every row with thousands of repeated empty cells and every sheet with a
// million repeated empty rows; those are counted, never walked. Repeated cells that hold a value
// are stored one by one, up to this many in a sheet, so a small file cannot ask for billions.
constexpr std::uint64_t kMaxRepeatedCells = 16u << 20;
// Empty cells with a style of their own are stored for their font, unless repeated this often.
constexpr int kMaxStoredEmptyRepeat = 256;

// A repeated row is ended in stretches of about this many cells, so that a store that hands its
// rows on holds no more of a long run of repeats than of other rows.
constexpr std::size_t kStretchCells = std::size_t { 1 } << 16;

struct PendingCell {
    int column;
    SheetStore::TextRef text;
    SheetStore::FontId font;
    std::uint32_t rowTextOffset; // of its text in the row's own copy, when the row keeps one
};

class TableHandler final : public XmlHandler {
public:
    // Its first element is the table's own.
    TableHandler(
        SheetStore& store, const OdsStyles& styles, ReadRepairs& repairs, OdsReadProgress* progress)
        : m_store(store)
        , m_styles(styles)
        , m_repairs(repairs)
        , m_progress(progress)
        , m_columnFonts(static_cast<std::size_t>(kMaxColumns) + 1, -1)
        , m_styleFonts(store, styles)
        , m_cellText(styles)
    {
        m_store.SetDefaultFont(m_styleFonts.Of("").id);
    }

    bool Found() const { return m_found; }

    void StartTag(std::string_view name, const XmlAttributes& attributes) override
    {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        if (!m_inTable) {
            m_inTable = m_found = NameIs(name, "table:table");
            return;
        }
        if (m_inCell) {
            StartInCell(name, attributes);
        } else if (NameIs(name, "table:table-cell")) {
            StartCell(false, attributes);
        } else if (NameIs(name, "table:covered-table-cell")) {
            StartCell(true, attributes);
        } else if (NameIs(name, "table:table-row")) {
            StartRow(attributes);
        } else if (NameIs(name, "table:table-column")) {
            Column(attributes);
        } else if (NameIs(name, "table:table") || NameIs(name, "office:forms")
            || NameIs(name, "table:shapes")) {
            m_skipDepth = 1;
        }
    }

    void EndElement(std::string_view name) override
    {
        if (m_skipDepth > 0) {
            if (--m_skipDepth == 0 && m_inCell)
                SetWantText(m_cellText.WantText());
            return;
        }
        if (!m_inTable)
            return;
        if (m_inCell) {
            if (NameIs(name, "table:table-cell") || NameIs(name, "table:covered-table-cell")) {
                EndCell();
            } else {
                m_cellText.End(name);
                SetWantText(m_cellText.WantText());
            }
        } else if (NameIs(name, "table:table-row")) {
            EndRow();
        } else if (NameIs(name, "table:table")) {
            m_inTable = false;
            if (m_progress)
                m_progress->tableRead.store(true, std::memory_order_release);
            RequestStop();
        }
    }

    void Text(std::string_view text) override { m_cellText.Append(text); }

private:
    void Column(const XmlAttributes& attributes)
    {
        const int repeat = Repeat(FindNamed(attributes, "table:number-columns-repeated"));
        const int first = m_nextColumn;
        if (first > kMaxColumns)
            return;
        const int last = std::min(kMaxColumns, first + repeat - 1);
        m_nextColumn = last + 1;
        const std::string_view* visibility = FindNamed(attributes, "table:visibility");
        if (visibility && *visibility == "collapse") {
            m_store.SetColumnWidth(first, last, 0);
        } else if (const std::string_view* style = FindNamed(attributes, "table:style-name")) {
            const auto found = m_styles.columns.find(*style);
            if (found != m_styles.columns.end() && found->second.widthPixels)
                m_store.SetColumnWidth(
                    first, last, ColumnWidthFromPixels(*found->second.widthPixels));
        }
        if (const std::string_view* cellStyle
            = FindNamed(attributes, "table:default-cell-style-name")) {
            const SheetStore::FontId font = m_styleFonts.Of(*cellStyle).id;
            m_store.SetColumnFont(first, last, font);
            for (int column = first; column <= last; ++column)
                m_columnFonts[static_cast<std::size_t>(column)] = font;
        }
    }

    static int Repeat(const std::string_view* text)
    {
        if (!text)
            return 1;
        const auto value = ParseXmlInteger(*text);
        if (!value || *value < 1)
            ThrowDamaged("content.xml: неверное число повторов " + std::string(*text));
        return static_cast<int>(std::min<long long>(*value, kMaxRows));
    }

    void StartRow(const XmlAttributes& attributes)
    {
        m_rowRepeat = Repeat(FindNamed(attributes, "table:number-rows-repeated"));
        m_column = 1;
        m_rowCells.clear();
        m_keepRowText = m_rowRepeat > 1 && m_store.HandsRowsOn();
        m_rowText.clear();
        m_rowFont.reset();
        if (const std::string_view* style = FindNamed(attributes, "table:default-cell-style-name"))
            m_rowFont = m_styleFonts.Of(*style).id;
    }

    void EndRow()
    {
        if (m_row > kMaxRows) {
            if (!m_rowCells.empty())
                ThrowDamaged("content.xml: строк больше, чем вмещает лист");
            return;
        }
        const int repeat = std::min(m_rowRepeat, kMaxRows - m_row + 1);
        if (repeat > kMaxStoredEmptyRepeat) {
            // Fonts of empty cells are not worth storing a long run of rows for.
            std::erase_if(
                m_rowCells, [](const PendingCell& cell) { return cell.text.length == 0; });
        }
        if (!m_rowCells.empty() || m_rowFont) {
            if (repeat > 1)
                Spend(std::uint64_t(repeat - 1) * (m_rowCells.size() + 1));
            StoreRepeats(repeat);
            if (m_progress && !m_rowCells.empty())
                m_progress->lastCellRow.store(m_row + repeat - 1, std::memory_order_release);
        }
        m_store.EndRow(m_row + repeat - 1); // the row's texts serve all its repeats, so only here
        m_row += repeat;
        if (m_rowRepeat > repeat)
            m_row = kMaxRows + 1;
    }

    // The row's cells and font, `repeat` times. A store that hands its rows on gets a long run in
    // stretches, each with the row's texts added anew: those go with the rows handed on.
    void StoreRepeats(int repeat)
    {
        const int stretch = m_keepRowText
            ? static_cast<int>(std::max<std::size_t>(1, kStretchCells / (m_rowCells.size() + 1)))
            : repeat;
        for (int first = 0; first < repeat; first += stretch) {
            if (first > 0) {
                m_store.EndRow(m_row + first - 1);
                const SheetStore::TextRef base = m_store.AddText(m_rowText);
                for (PendingCell& cell : m_rowCells)
                    cell.text.offset = base.offset + cell.rowTextOffset;
            }
            for (int i = first; i < std::min(repeat, first + stretch); ++i) {
                for (const PendingCell& cell : m_rowCells)
                    m_store.AddCell(m_row + i, cell.column, cell.text, cell.font);
                if (m_rowFont)
                    m_store.SetRowFont(m_row + i, *m_rowFont);
            }
        }
    }

    void Spend(std::uint64_t cells)
    {
        m_repeatedCells += cells;
        if (m_repeatedCells > kMaxRepeatedCells)
            ThrowDamaged("content.xml: слишком много повторённых ячеек");
    }

    void StartCell(bool covered, const XmlAttributes& attributes)
    {
        m_inCell = true;
        m_covered = covered;
        const OdsCellAttributes cell = ReadOdsCellAttributes(attributes);
        m_cellRepeat = Repeat(cell.repeat);
        m_hasOwnStyle = cell.style != nullptr;
        m_cellFont = FontOfCell(cell.style);
        m_valueType = cell.type;
        m_hasValue = cell.value != nullptr;
        m_hasStored = m_hasValue && OdsStoredValue(cell.type, *cell.value, m_stored);
        // A value that gives the cell's text makes the text it shows worth no more than its fonts.
        m_cellText.Reset(m_cellFont.font, !m_hasStored);
    }

    void StartInCell(std::string_view name, const XmlAttributes& attributes)
    {
        if (m_cellText.Start(name, attributes) == OdsCellText::Content::Skip) {
            m_skipDepth = 1;
            SetWantText(false);
        } else {
            SetWantText(m_cellText.WantText());
        }
    }

    void EndCell()
    {
        m_inCell = false;
        SetWantText(false);
        const int first = m_column;
        m_column = std::min(first + m_cellRepeat, kMaxColumns + 1);

        const bool hasContent = !m_covered && (m_hasValue || !m_cellText.Text().empty());
        if (!hasContent && !(m_hasOwnStyle && m_cellRepeat <= kMaxStoredEmptyRepeat))
            return;
        if (first > kMaxColumns) {
            if (hasContent)
                ThrowDamaged("content.xml: столбцов больше, чем вмещает лист");
            return;
        }
        std::string_view value;
        if (hasContent) {
            value = m_hasStored ? std::string_view(m_stored) : m_cellText.Text();
            if (value.size() > SheetStore::kMaxCellText)
                value = value.substr(0, SheetStore::kMaxCellText);
            // Counted once for the cell, however often it is repeated.
            if (m_hasStored ? value.size() < m_stored.size() : m_cellText.Cut())
                m_repairs.Note(Repair::LongCellText);
        }
        const bool fontOfText
            = hasContent && m_valueType != OdsValueType::Float && m_valueType != OdsValueType::Date;
        const CellFont textFont = fontOfText ? m_cellText.Font() : m_cellFont.font;
        const SheetStore::FontId fontId
            = textFont == m_cellFont.font ? m_cellFont.id : m_store.AddFont(textFont);
        const SheetStore::TextRef text = m_store.AddText(value);
        const auto rowTextOffset = static_cast<std::uint32_t>(m_rowText.size());
        if (m_keepRowText)
            m_rowText += value;
        const int last = std::min(first + m_cellRepeat - 1, kMaxColumns);
        if (last > first)
            Spend(static_cast<std::uint64_t>(last - first));
        for (int column = first; column <= last; ++column)
            m_rowCells.push_back({ column, text, fontId, rowTextOffset });
    }

    // A cell's font: its own style's, else its row's, else its column's, else the default's.
    OdsStyleFont FontOfCell(const std::string_view* style)
    {
        if (style)
            return m_styleFonts.OfCell(*style, m_column);
        int id = m_rowFont ? *m_rowFont : -1;
        if (id < 0 && m_column <= kMaxColumns)
            id = m_columnFonts[static_cast<std::size_t>(m_column)];
        if (id < 0)
            return m_styleFonts.Of("");
        const auto fontId = static_cast<SheetStore::FontId>(id);
        return { m_store.FontById(fontId), fontId };
    }

    SheetStore& m_store;
    const OdsStyles& m_styles;
    ReadRepairs& m_repairs;
    OdsReadProgress* m_progress;
    std::vector<int> m_columnFonts; // by column, -1 for none of its own
    OdsStyleFonts m_styleFonts;

    bool m_inTable = false;
    bool m_found = false;
    int m_skipDepth = 0;
    std::uint64_t m_repeatedCells = 0;

    int m_nextColumn = 1;
    int m_row = 1;
    int m_rowRepeat = 1;
    std::optional<SheetStore::FontId> m_rowFont;
    std::vector<PendingCell> m_rowCells;
    bool m_keepRowText = false; // a repeated row read into a store that hands its rows on
    std::string m_rowText;      // then its texts, to add again for each stretch

    bool m_inCell = false;
    bool m_covered = false;
    bool m_hasOwnStyle = false;
    bool m_hasValue = false;
    int m_column = 1;
    int m_cellRepeat = 1;
    OdsStyleFont m_cellFont;
    OdsValueType m_valueType = OdsValueType::None;
    bool m_hasStored = false;
    std::string m_stored; // the text its value gives, if it does
    OdsCellText m_cellText;
};

} // namespace

bool ReadOdsTable(const ZipArchive& archive, const OdsStyles& styles, std::size_t tableIndex,
    SheetStore& store, ReadRepairs& repairs, OdsReadProgress* progress, SheetPlace* place)
{
    std::optional<ZipEntryReader> own;
    if (!place)
        own.emplace(archive.OpenEntry("content.xml"));
    ZipEntryReader& reader = place ? place->read->reader : *own;
    if (progress)
        progress->partBytes.store(reader.StatedSize(), std::memory_order_relaxed);
    TableHandler table(store, styles, repairs, progress);
    OdsTableRead read(reader.Name(), tableIndex, table, progress);
    if ((!place || read.Resume(*place))
        && ReadEntryChunks(reader, [&read](std::string_view bytes) { return read.Feed(bytes); })
        && !read.Finish())
        return false;
    return table.Found();
}

} // namespace quillmere
