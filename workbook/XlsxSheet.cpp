#include "workbook/XlsxSheet.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/Cp1251.h"
#include "workbook/MergedAreas.h"
#include "workbook/OoxmlEscapes.h"
#include "workbook/ReadFailure.h"
#include "workbook/XlsxCellValue.h"
#include "workbook/XlsxSheetFormats.h"
#include "workbook/XlsxStrings.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr int kMaxRows = kXlsxMaxRows;
constexpr int kMaxColumns = kXlsxMaxColumns;

class SheetHandler final : public XmlHandler {
public:
    SheetHandler(SheetStore& store, const std::vector<CellFormat>& formats, bool date1904,
        ReadRepairs& repairs)
        : m_store(store)
        , m_repairs(repairs)
        , m_formats(store, formats, repairs)
        , m_date1904(date1904)
    { }

    // The merged areas, for the store to show their top-left cells only.
    MergedAreaList merges { kMaxRows, kMaxColumns };

    XlsxSheetRead Take() { return { merges.Take() }; }
    // Among the rows of the cells' area, outside any cell.
    bool BetweenRows() const { return m_inSheetData && !m_inCell; }

    void StartTag(std::string_view name, const XmlAttributes& attributes) override
    {
        // <c> and <v> without a prefix are nearly every tag of a sheet: told by their one byte.
        if (name.size() == 1) [[likely]] {
            if (name[0] == 'c' && m_inSheetData && !m_inCell) {
                StartCell(attributes);
                return;
            }
            if (name[0] == 'v' && m_inCell && !m_inInline) {
                m_inValue = true;
                SetWantText(true);
                return;
            }
        }
        OtherStart(LocalName(name), attributes);
    }

    void EndElement(std::string_view name) override
    {
        if (name.size() == 1 && m_inCell) [[likely]] {
            if (name[0] == 'v') {
                m_inValue = false;
                SetWantText(m_inInline && m_inline.WantText());
                return;
            }
            if (name[0] == 'c') {
                EndCell();
                return;
            }
        }
        OtherEnd(LocalName(name));
    }

    void Text(std::string_view text) override
    {
        if (m_inValue)
            m_value.Append(text);
        else
            m_inline.Append(text);
    }

private:
    // The start tags besides a <c> or <v> without a prefix, by local name.
    [[gnu::noinline]] void OtherStart(std::string_view local, const XmlAttributes& attributes)
    {
        if (m_inCell) {
            StartInCell(local, attributes);
        } else if (m_inSheetData) {
            if (local == "c")
                StartCell(attributes);
            else if (local == "row")
                StartRow(attributes);
        } else if (local == "sheetData") {
            m_inSheetData = true;
        } else if (local == "col") {
            m_formats.Column(attributes.ExpatList());
        } else if (local == "sheetFormatPr") {
            m_formats.DefaultWidth(attributes.ExpatList());
        } else if (local == "mergeCell") {
            AddMergedArea(attributes, merges);
        }
    }

    // The end tags besides a </c> or </v> of a cell without a prefix, by local name.
    [[gnu::noinline]] void OtherEnd(std::string_view local)
    {
        if (m_inCell) {
            if (local == "c") {
                EndCell();
                return;
            }
            if (local == "v") {
                m_inValue = false;
            } else if (local == "is") {
                m_inInline = false;
            } else if (m_inInline) {
                m_inline.End(local);
            }
            SetWantText(m_inValue || (m_inInline && m_inline.WantText()));
        } else if (local == "row" && m_inSheetData) {
            m_store.EndRow(m_row);
        } else if (local == "sheetData") {
            m_inSheetData = false;
        } else if (local == "mergeCells") {
            RequestStop(); // what follows (print settings and the like) changes nothing read here
        }
    }

    [[gnu::noinline]] void StartRow(const XmlAttributes& attributes)
    {
        const std::string_view* number = nullptr;
        const std::string_view* style = nullptr;
        const std::string_view* customFormat = nullptr;
        for (const XmlAttributes::Attribute& attribute : attributes) {
            if (attribute.name == "r")
                number = &attribute.value;
            else if (attribute.name == "s")
                style = &attribute.value;
            else if (attribute.name == "customFormat")
                customFormat = &attribute.value;
        }
        if (number) {
            const auto row = ParseXmlInteger(*number);
            if (!row || *row < 1 || *row > kMaxRows)
                ThrowDamaged("неверный номер строки " + std::string(*number));
            m_row = static_cast<int>(*row);
            m_knownRow.Set(*number, m_row);
        } else {
            if (m_row >= kMaxRows)
                ThrowDamaged("строк больше, чем вмещает лист");
            ++m_row;
            m_knownRow.Forget();
        }
        m_column = 0;
        if (style && customFormat && ParseXmlBool(*customFormat).value_or(false))
            m_store.SetRowFont(m_row, m_formats.FontOfFormat(m_formats.FormatIndex(style)));
    }

    void StartCell(const XmlAttributes& attributes)
    {
        // A cell is read in one pass over its attributes: r, s and t are all it may have here.
        const std::string_view* reference = nullptr;
        const std::string_view* style = nullptr;
        const std::string_view* type = nullptr;
        for (const XmlAttributes::Attribute& attribute : attributes) {
            if (attribute.name.size() != 1)
                continue;
            if (attribute.name[0] == 'r')
                reference = &attribute.value;
            else if (attribute.name[0] == 's')
                style = &attribute.value;
            else if (attribute.name[0] == 't')
                type = &attribute.value;
        }
        if (reference) {
            if (!m_knownRow.ParseCellReference(*reference, m_cellRow, m_column))
                ThrowDamaged("неверный адрес ячейки " + std::string(*reference));
        } else {
            if (m_row < 1 || m_column >= kMaxColumns)
                ThrowDamaged("ячейка без адреса вне листа");
            m_cellRow = m_row;
            ++m_column;
        }
        m_format = m_formats.FormatIndex(style);
        m_type = XlsxValueTypeOf(type);
        m_value.Clear();
        if (m_inlineUsed) { // most cells have no inline text: the collector is reset only after one
            m_inline.Reset();
            m_inlineUsed = false;
        }
        m_inCell = true;
        m_inValue = m_inInline = false;
    }

    void StartInCell(std::string_view local, const XmlAttributes& attributes)
    {
        if (m_inInline) {
            m_inline.Start(local, attributes);
            SetWantText(m_inline.WantText());
        } else if (local == "v") {
            m_inValue = true;
            SetWantText(true);
        } else if (local == "is") {
            m_inInline = m_inlineUsed = true;
        }
    }

    [[gnu::noinline]] void EndCell()
    {
        m_inCell = m_inValue = m_inInline = false;
        SetWantText(false);
        const SheetStore::FontId plainFont = m_formats.FontOfFormat(m_format);
        // Text as stored: error values and whatever does not parse as its type.
        if (!StoreTyped(plainFont)) [[unlikely]]
            m_store.AddCell(m_cellRow, m_column, ToCp1251Text(m_value.View()), plainFont);
    }

    // Stores the cell as its type reads it; false when the value is no value of that type.
    bool StoreTyped(SheetStore::FontId plainFont)
    {
        switch (m_type) {
        case XlsxValueType::SharedString:
            return StoreSharedString(plainFont);
        case XlsxValueType::InlineString:
            StoreInlineString(plainFont);
            return true;
        case XlsxValueType::Boolean:
            if (const auto value = ParseXmlBool(m_value.View())) {
                m_store.AddCell(m_cellRow, m_column, BooleanText(*value), plainFont);
                return true;
            }
            return false;
        case XlsxValueType::IsoDate:
            return StoreIsoDate(plainFont);
        case XlsxValueType::Number:
            return StoreNumber(plainFont);
        case XlsxValueType::FormulaString:
            m_store.AddCell(
                m_cellRow, m_column, ToCp1251Text(DecodeOoxmlEscapes(m_value.View())), plainFont);
            return true;
        case XlsxValueType::Error:
            return false;
        }
        return false;
    }

    bool StoreSharedString(SheetStore::FontId font)
    {
        // The strings are read at the same time: the cell gets its text once they are.
        std::uint32_t index = 0;
        if (!m_value.StringIndex(index)) [[unlikely]] {
            if (m_value.Empty())
                return false;
            index = StringIndexInAnyForm();
        }
        m_store.AddPendingCell(m_cellRow, m_column, index, font);
        return true;
    }

    [[gnu::noinline]] std::uint32_t StringIndexInAnyForm() const
    {
        const std::string_view text = m_value.View();
        long long index = 0;
        if (!ParseXmlInteger(text, index) || index < 0
            || index > std::numeric_limits<std::uint32_t>::max())
            ThrowDamaged("ячейка ссылается на строку " + std::string(text) + ", которой нет");
        return static_cast<std::uint32_t>(index);
    }

    void StoreInlineString(SheetStore::FontId font)
    {
        m_inlineUsed = true;
        m_inline.Finish();
        if (m_inline.rich)
            font = m_store.AddFont(m_inline.font.Apply(m_formats.FontOf(m_format)));
        if (m_inline.Cut())
            m_repairs.Note(Repair::LongCellText);
        m_store.AddCell(m_cellRow, m_column, m_inline.Text(), font);
    }

    bool StoreIsoDate(SheetStore::FontId font)
    {
        if (const std::string date = FormatIsoDate(m_value.View()); !date.empty()) {
            m_store.AddCell(m_cellRow, m_column, date, font);
            return true;
        }
        if (const auto serial = IsoTimeSerial(m_value.View())) {
            m_store.AddCell(m_cellRow, m_column, FormatDateSerial(*serial, m_date1904), font);
            return true;
        }
        return false;
    }

    bool StoreNumber(SheetStore::FontId font)
    {
        if (m_formats.IsDate(m_format)) {
            if (const auto serial = ParseXmlDouble(m_value.View())) {
                m_store.AddCell(m_cellRow, m_column, FormatDateSerial(*serial, m_date1904), font);
                return true;
            }
        } else if (std::size_t point = 0; IsPlainXmlDecimal(m_value.View(), point)) {
            if (point != std::string_view::npos) // the value is not needed as written
                m_value.Data()[point] = ',';
            m_store.AddCell(m_cellRow, m_column, m_value.View(), font);
            return true;
        } else if (const auto number = FormatXmlNumber(m_value.View())) {
            m_store.AddCell(m_cellRow, m_column, *number, font);
            return true;
        }
        return false;
    }

    SheetStore& m_store;
    ReadRepairs& m_repairs;
    XlsxSheetFormats m_formats;
    bool m_date1904;

    bool m_inSheetData = false;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    int m_row = 0;
    KnownRow m_knownRow;
    int m_cellRow = 0;
    int m_column = 0;
    std::size_t m_format = 0;
    XlsxValueType m_type = XlsxValueType::Number;
    ValueText m_value;
    StringCollector m_inline;
    bool m_inlineUsed = false; // since its last reset
};

} // namespace

struct XlsxSheetParser::State {
    State(std::string_view partName, SheetStore& store, const std::vector<CellFormat>& formats,
        bool date1904, ReadRepairs& repairs)
        : handler(store, formats, date1904, repairs)
        , parser(partName, handler)
    { }
    SheetHandler handler;
    XmlPartParser parser;
};

XlsxSheetParser::XlsxSheetParser(std::string_view partName, SheetStore& store,
    const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs)
    : m_state(std::make_unique<State>(partName, store, formats, date1904, repairs))
{ }

XlsxSheetParser::~XlsxSheetParser() = default;

bool XlsxSheetParser::Feed(std::string_view bytes) { return m_state->parser.Feed(bytes); }

void XlsxSheetParser::Finish() { m_state->parser.Finish(); }

bool XlsxSheetParser::BetweenRowsAs(const XlsxSheetParser& other) const
{
    const XmlTokenizer& tokenizer = m_state->parser.Tokenizer();
    return m_state->handler.BetweenRows() && !tokenizer.HoldsUnfinished()
        && tokenizer.SameOpenElements(other.m_state->parser.Tokenizer());
}

XlsxSheetRead XlsxSheetParser::Take() { return m_state->handler.Take(); }

XlsxSheetRead ReadXlsxSheet(const ZipArchive& archive, std::string_view part, SheetStore& store,
    const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs)
{
    ZipEntryReader reader = archive.OpenEntry(part);
    XlsxSheetParser sheet(reader.Name(), store, formats, date1904, repairs);
    if (ReadEntryChunks(reader, [&sheet](std::string_view bytes) { return sheet.Feed(bytes); }))
        sheet.Finish();
    return sheet.Take();
}

} // namespace quillmere
