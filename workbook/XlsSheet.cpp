// The sheet walk of a BIFF Workbook stream: one handler per record kind, the store as its result.
#include "workbook/XlsSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "workbook/BiffRecords.h"
#include "workbook/CellValues.h"
#include "workbook/MappedArray.h"
#include "workbook/MergedAreas.h"
#include "workbook/XlsSheetFormats.h"

namespace quillmere {

namespace {
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
// Columns in the default cell format keep the sheet's default font.
constexpr std::uint16_t kDefaultCellFormat = 15;
// Cell records for addresses that had one already; no writer repeats cells, but a crafted
// sheet could repeat a row of 256 cells in every 520 bytes, each stored cell 16 bytes.
constexpr std::size_t kMaxRewrittenCells = std::size_t { 1 } << 20;
// How far the reading moves on between lets-go of the bytes behind it.
constexpr std::size_t kLetGoStep = std::size_t { 1 } << 20;

class XlsSheetReader {
public:
    XlsSheetReader(BiffStream& stream, XlsGlobals& globals, ReadRepairs& repairs);

    SheetStore Read(std::size_t sheet);

private:
    void OnRecord(RecordData& record);
    void OnDefColWidth(RecordData& record);
    void OnStandardWidth(RecordData& record);
    void OnColInfo(RecordData& record);
    void OnRow(RecordData& record);
    void OnLabelSst(RecordData& record);
    void OnLabel(RecordData& record); // LABEL and RSTRING
    void OnNumber(RecordData& record);
    void OnRk(RecordData& record);
    void OnMulRk(RecordData& record);
    void OnBlank(RecordData& record);
    void OnMulBlank(RecordData& record);
    void OnBoolErr(RecordData& record);
    void OnFormula(RecordData& record);
    void OnString(RecordData& record);
    void OnMergeCells(RecordData& record);
    void ClearMergedAreas();

    // A cell record's address: inside the edge, and rewritten no more than the bound allows.
    void CheckCell(const CellHeader& cell);
    void AddNumber(const CellHeader& cell, double value);
    void AddText(const CellHeader& cell, std::string_view text);
    void StoreText(const CellHeader& cell, std::string_view text);

    BiffStream& m_bytes;
    std::string_view m_stream;
    XlsGlobals& m_globals;
    ReadRepairs& m_repairs;
    SheetStore m_store;
    XlsSheetFormats m_formats;
    // By shared string: one past the offset of its text once copied into the store, 0 before.
    // Four bytes a string, and only the pages of the strings the sheet shows take memory: a
    // table of millions of strings that the sheet hardly uses costs next to nothing here.
    MappedArray<std::uint32_t> m_storedShared;
    std::string m_sharedText; // a shared string that has to be made to be shown
    MergedAreaList m_merges { kMaxRows, kMaxColumns };
    // A bit per address, set once a cell record wrote it.
    MappedArray<std::uint64_t> m_written { std::size_t { kMaxRows } * kMaxColumns / 64 };
    std::size_t m_rewrittenCells = 0;
    bool m_standardWidth = false; // STANDARDWIDTH seen: DEFCOLWIDTH no longer counts
    // A FORMULA with a string result waits for its STRING record.
    std::optional<CellHeader> m_pendingString;
};

XlsSheetReader::XlsSheetReader(BiffStream& stream, XlsGlobals& globals, ReadRepairs& repairs)
    : m_bytes(stream)
    , m_stream(stream.View())
    , m_globals(globals)
    , m_repairs(repairs)
    , m_store(kMaxRows, kMaxColumns)
    , m_formats(globals, m_store, repairs)
    , m_storedShared(globals.sharedStrings.Size())
{ }

SheetStore XlsSheetReader::Read(std::size_t sheet)
{
    const std::uint32_t offset = m_globals.sheetOffsets.at(sheet);
    if (offset >= m_stream.size())
        ThrowDamaged("начало листа за концом потока книги");
    if (offset < m_globals.globalsEnd)
        ThrowDamaged("начало листа внутри глобального раздела книги");
    RecordWalker walker(m_stream, offset, &m_bytes);
    RecordData record;
    if (!walker.Next(record) || record.Id() != RecordId::Bof)
        ThrowDamaged("лист не начинается с записи BOF");
    int depth = 1;
    std::size_t letGoTo = offset;
    while (depth > 0) {
        // Nothing of the records before the next one is read again.
        if (walker.Position() - letGoTo >= kLetGoStep) {
            letGoTo = walker.Position();
            m_bytes.LetGoBefore(letGoTo);
        }
        if (!walker.Next(record))
            ThrowDamaged("лист обрывается до записи EOF");
        const RecordId id = record.Id();
        if (id == RecordId::Bof) {
            ++depth; // an embedded chart, skipped whole
            continue;
        }
        if (id == RecordId::Eof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        if (m_pendingString && id != RecordId::String && id != RecordId::ShrFmla
            && id != RecordId::Array && id != RecordId::Table)
            m_pendingString.reset();
        OnRecord(record);
    }
    m_store.Finish();
    ClearMergedAreas();
    return std::move(m_store);
}

void XlsSheetReader::OnRecord(RecordData& record)
{
    switch (record.Id()) {
    case RecordId::DefColWidth:
        return OnDefColWidth(record);
    case RecordId::StandardWidth:
        return OnStandardWidth(record);
    case RecordId::ColInfo:
        return OnColInfo(record);
    case RecordId::Row:
        return OnRow(record);
    case RecordId::LabelSst:
        return OnLabelSst(record);
    case RecordId::Label:
    case RecordId::RString:
        return OnLabel(record);
    case RecordId::Number:
        return OnNumber(record);
    case RecordId::Rk:
        return OnRk(record);
    case RecordId::MulRk:
        return OnMulRk(record);
    case RecordId::Blank:
        return OnBlank(record);
    case RecordId::MulBlank:
        return OnMulBlank(record);
    case RecordId::BoolErr:
        return OnBoolErr(record);
    case RecordId::Formula:
        return OnFormula(record);
    case RecordId::String:
        return OnString(record);
    case RecordId::MergeCells:
        return OnMergeCells(record);
    default:
        return;
    }
}

void XlsSheetReader::OnDefColWidth(RecordData& record)
{
    if (m_standardWidth)
        return;
    // Characters without padding; the pixels are rounded up to a multiple of 8.
    const int chars = record.U16();
    const double pixels = std::ceil((chars * 7 + 5) / 8.0) * 8;
    m_store.SetDefaultColumnWidth(ColumnWidthFromPixels(pixels));
}

void XlsSheetReader::OnStandardWidth(RecordData& record)
{
    m_store.SetDefaultColumnWidth(ColumnWidthFromStored(record.U16() / 256.0));
    m_standardWidth = true;
}

void XlsSheetReader::OnColInfo(RecordData& record)
{
    const int first = record.U16();
    const int last = std::min<int>(record.U16(), kMaxColumns - 1);
    const std::uint16_t width = record.U16();
    const std::uint16_t xf = record.U16();
    const std::uint16_t flags = record.U16();
    if (first > last)
        return;
    m_store.SetColumnWidth(
        first + 1, last + 1, (flags & 1) ? 0 : ColumnWidthFromStored(width / 256.0));
    if (const auto font = m_formats.KnownFontOf(xf); font && xf != kDefaultCellFormat)
        m_store.SetColumnFont(first + 1, last + 1, *font);
}

void XlsSheetReader::OnRow(RecordData& record)
{
    if (record.Size() < 16)
        return;
    const std::string_view body = record.First();
    const std::uint16_t row = Get16(body.data());
    const std::uint16_t flags = Get16(body.data() + 12);
    const std::uint16_t xf = Get16(body.data() + 14) & 0x0FFF;
    if (const auto font = m_formats.KnownFontOf(xf); font && (flags & 0x0080))
        m_store.SetRowFont(row + 1, *font);
}

void XlsSheetReader::OnLabelSst(RecordData& record)
{
    const CellHeader cell = ReadCellHeader(record);
    const std::uint32_t index = record.U32();
    XlsSharedStrings& strings = m_globals.sharedStrings;
    if (index >= strings.Size())
        ThrowDamaged("ячейка ссылается на строку " + std::to_string(index)
            + " таблицы строк, а в ней " + std::to_string(strings.Size()));
    CheckCell(cell);
    // Each shared string is copied into the store once, for all the cells that show it.
    const std::string_view shared = strings.Text(index, m_sharedText);
    SheetStore::TextRef text;
    if (!shared.empty()) {
        std::uint32_t& stored = m_storedShared[index];
        if (stored == 0)
            stored = m_store.AddText(shared).offset + 1;
        text = { stored - 1, static_cast<std::uint32_t>(shared.size()) };
    }
    SheetStore::FontId font = m_formats.FontOf(cell.xf);
    if (strings.IsRich(index))
        font = m_store.AddFont(
            strings.RichFont(index, m_formats.BookFontOf(cell.xf), m_globals.fonts, m_repairs));
    m_store.AddCell(cell.row + 1, cell.column + 1, text, font);
}

void XlsSheetReader::OnLabel(RecordData& record)
{
    const CellHeader cell = ReadCellHeader(record);
    AddText(cell, ReadBiffString(record, LengthField::Word, m_globals.textForm));
}

void XlsSheetReader::OnNumber(RecordData& record)
{
    const CellHeader cell = ReadCellHeader(record);
    record.Need(14);
    AddNumber(cell, GetDouble(record.First().data() + 6));
}

void XlsSheetReader::OnRk(RecordData& record)
{
    const CellHeader cell = ReadCellHeader(record);
    AddNumber(cell, RkValue(record.U32()));
}

// Cells of one row from a first column on, each with its own format: row, column, then six
// bytes a cell.
void XlsSheetReader::OnMulRk(RecordData& record)
{
    CellHeader cell;
    cell.row = record.U16();
    cell.column = record.U16();
    record.Need(6);
    const std::size_t count = (record.Size() - 6) / 6;
    for (std::size_t i = 0; i < count; ++i, ++cell.column) {
        cell.xf = record.U16();
        AddNumber(cell, RkValue(record.U32()));
    }
}

void XlsSheetReader::OnBlank(RecordData& record) { AddText(ReadCellHeader(record), ""); }

void XlsSheetReader::OnMulBlank(RecordData& record)
{
    CellHeader cell;
    cell.row = record.U16();
    cell.column = record.U16();
    record.Need(6);
    const std::size_t count = (record.Size() - 6) / 2;
    for (std::size_t i = 0; i < count; ++i, ++cell.column) {
        cell.xf = record.U16();
        AddText(cell, "");
    }
}

void XlsSheetReader::OnBoolErr(RecordData& record)
{
    const CellHeader cell = ReadCellHeader(record);
    const std::uint8_t value = record.U8();
    const std::uint8_t isError = record.U8();
    AddText(cell, isError ? ErrorValueText(value) : BooleanText(value != 0));
}

// The cached result: a number, or (marked by 0xFFFF in its last two bytes) a type byte and a
// value byte.
void XlsSheetReader::OnFormula(RecordData& record)
{
    const CellHeader cell = ReadCellHeader(record);
    record.Need(14);
    const char* result = record.First().data() + 6;
    if (Get16(result + 6) != 0xFFFF)
        return AddNumber(cell, GetDouble(result));
    switch (static_cast<unsigned char>(result[0])) {
    case 0: // the text follows in a STRING record
        AddText(cell, "");
        m_pendingString = cell;
        break;
    case 1:
        AddText(cell, BooleanText(result[2] != 0));
        break;
    case 2:
        AddText(cell, ErrorValueText(static_cast<unsigned char>(result[2])));
        break;
    default:
        AddText(cell, "");
        break;
    }
}

void XlsSheetReader::OnString(RecordData& record)
{
    if (!m_pendingString)
        return;
    // The formula's cell, written once more: its result comes second.
    StoreText(*m_pendingString, ReadBiffString(record, LengthField::Word, m_globals.textForm));
    m_pendingString.reset();
}

void XlsSheetReader::OnMergeCells(RecordData& record)
{
    const std::size_t count = record.U16();
    for (std::size_t i = 0; i < count; ++i) {
        const int firstRow = record.U16() + 1;
        const int lastRow = record.U16() + 1;
        const int firstColumn = record.U16() + 1;
        const int lastColumn = record.U16() + 1;
        m_merges.Add(firstRow, firstColumn, lastRow, lastColumn);
    }
}

void XlsSheetReader::ClearMergedAreas()
{
    for (const MergedArea& merge : m_merges.Take())
        m_store.ClearMergedArea(merge.firstRow, merge.firstColumn, merge.lastRow, merge.lastColumn);
}

void XlsSheetReader::CheckCell(const CellHeader& cell)
{
    if (cell.column >= kMaxColumns)
        ThrowDamaged("ячейка за краем листа: столбец " + std::to_string(cell.column + 1));
    const std::size_t address = std::size_t { cell.row } * kMaxColumns + cell.column;
    std::uint64_t& word = m_written[address / 64];
    const std::uint64_t bit = std::uint64_t { 1 } << (address % 64);
    if ((word & bit) && ++m_rewrittenCells > kMaxRewrittenCells)
        ThrowDamaged(
            "в листе больше " + std::to_string(kMaxRewrittenCells) + " повторно записанных ячеек");
    word |= bit;
}

void XlsSheetReader::AddNumber(const CellHeader& cell, double value)
{
    CheckCell(cell);
    const SheetStore::FontId font = m_formats.FontOf(cell.xf);
    m_store.AddCell(cell.row + 1, cell.column + 1,
        m_formats.ShowsDate(cell.xf) ? FormatDateSerial(value, m_globals.date1904)
                                     : FormatNumber(value),
        font);
}

void XlsSheetReader::AddText(const CellHeader& cell, std::string_view text)
{
    CheckCell(cell);
    StoreText(cell, text);
}

void XlsSheetReader::StoreText(const CellHeader& cell, std::string_view text)
{
    m_store.AddCell(cell.row + 1, cell.column + 1, text, m_formats.FontOf(cell.xf));
}
} // namespace

SheetStore ReadXlsSheet(
    BiffStream& stream, XlsGlobals& globals, std::size_t sheet, ReadRepairs& repairs)
{
    return XlsSheetReader(stream, globals, repairs).Read(sheet);
}

} // namespace quillmere
