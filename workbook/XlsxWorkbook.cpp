#include "workbook/XlsxWorkbook.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Cp1251.h"
#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"
#include "workbook/OoxmlEscapes.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr std::size_t kMaxRelsBytes = 16 << 20;
constexpr std::uint64_t kMaxMergedRows = std::uint64_t { 64 } << 20;
constexpr std::size_t kMaxStringBytes = std::numeric_limits<std::uint32_t>::max() - 1;

std::string ToCp1251(std::string_view utf8)
{
    return Utf8ToCp1251(utf8, Unmappable::CharacterReference);
}

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0
            && HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The part a relationship points to: an absolute target ("/xl/worksheets/sheet1.xml") from the
// package root, a relative one from the folder of the part that holds the relationship.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target)
{
    std::string path;
    const std::string decoded = PercentDecoded(target.substr(0, target.find('#')));
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded;
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        path = std::string(slash == std::string_view::npos ? "" : sourcePart.substr(0, slash + 1));
        path += decoded;
    }
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string resolved;
    for (const std::string_view segment : segments) {
        if (!resolved.empty())
            resolved += '/';
        resolved += segment;
    }
    return resolved;
}

// "xl/workbook.xml" keeps its relationships in "xl/_rels/workbook.xml.rels"; the package's own
// are in "_rels/.rels".
std::string RelsPartOf(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos)
        return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1))
        + ".rels";
}

struct Relationship {
    std::string id;
    std::string type;
    std::string part; // resolved; empty for an external target
};

class RelsHandler final : public XmlHandler {
public:
    explicit RelsHandler(std::string_view sourcePart)
        : m_sourcePart(sourcePart)
    { }

    void StartElement(std::string_view name, const char** attributes) override
    {
        if (LocalName(name) != "Relationship")
            return;
        const char* id = FindAttribute(attributes, "Id");
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        const char* mode = FindAttribute(attributes, "TargetMode");
        if (!id || !type || !target)
            return;
        const bool external = mode && std::string_view(mode) == "External";
        relationships.push_back(
            { id, type, external ? std::string() : ResolveTarget(m_sourcePart, target) });
    }
    void EndElement(std::string_view) override { }
    void Text(std::string_view) override { }

    std::vector<Relationship> relationships;

private:
    std::string_view m_sourcePart;
};

std::vector<Relationship> ReadRels(const ZipArchive& archive, std::string_view sourcePart)
{
    const std::string relsPart = RelsPartOf(sourcePart);
    if (!archive.Contains(relsPart))
        return {};
    const auto xml = archive.ReadSmallEntry(relsPart, kMaxRelsBytes);
    RelsHandler handler(sourcePart);
    ParseXmlText(*xml, relsPart, handler);
    return std::move(handler.relationships);
}

struct SheetPart {
    std::string name; // UTF-8
    std::string relationshipId;
};

class WorkbookHandler final : public XmlHandler {
public:
    void StartElement(std::string_view name, const char** attributes) override
    {
        const std::string_view local = LocalName(name);
        if (local == "workbookPr") {
            date1904 = ParseXmlBool(FindAttribute(attributes, "date1904")).value_or(false);
        } else if (local == "sheet") {
            const char* sheetName = FindAttribute(attributes, "name");
            const char* id = FindLocalAttribute(attributes, "id");
            sheets.push_back({ sheetName ? sheetName : "", id ? id : "" });
        }
    }
    void EndElement(std::string_view name) override
    {
        if (LocalName(name) == "sheets")
            RequestStop(); // defined names and the rest are of no use here
    }
    void Text(std::string_view) override { }

    bool date1904 = false;
    std::vector<SheetPart> sheets;
};

struct CellFormat {
    CellFont font;
    bool isDate = false;
};

// Whether a font property element is set: <b/> and <b val="1"/> are, <b val="0"/> and
// <b val="false"/> are not.
bool FlagElement(const char** attributes)
{
    return ParseXmlBool(FindAttribute(attributes, "val")).value_or(true);
}

class StylesHandler final : public XmlHandler {
public:
    void StartElement(std::string_view name, const char** attributes) override
    {
        const std::string_view local = LocalName(name);
        if (local == "fonts") {
            m_inFonts = true;
        } else if (local == "cellXfs") {
            m_inCellXfs = true;
        } else if (local == "numFmt") {
            const char* id = FindAttribute(attributes, "numFmtId");
            const char* code = FindAttribute(attributes, "formatCode");
            if (id && code) {
                if (const auto value = ParseXmlInteger(id))
                    m_dateCodes[*value] = IsDateFormatCode(code);
            }
        } else if (m_inFonts && local == "font") {
            fonts.push_back({});
            m_inFont = true;
        } else if (m_inFont && local == "b") {
            fonts.back().bold = FlagElement(attributes);
        } else if (m_inFont && local == "sz") {
            const auto size = ParseXmlDouble(AttributeOr(attributes, "val"));
            if (size && *size > 0 && *size < 1000)
                fonts.back().size = *size;
        } else if (m_inCellXfs && local == "xf") {
            m_xfs.push_back({ ParseXmlInteger(AttributeOr(attributes, "fontId")).value_or(0),
                ParseXmlInteger(AttributeOr(attributes, "numFmtId")).value_or(0) });
        }
    }
    void EndElement(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        if (local == "fonts")
            m_inFonts = false;
        else if (local == "font")
            m_inFont = false;
        else if (local == "cellXfs")
            m_inCellXfs = false;
    }
    void Text(std::string_view) override { }

    std::vector<CellFormat> Formats() const
    {
        std::vector<CellFormat> formats;
        formats.reserve(m_xfs.size());
        for (std::size_t i = 0; i < m_xfs.size(); ++i) {
            const auto [fontId, numFmtId] = m_xfs[i];
            if (fontId < 0 || static_cast<std::size_t>(fontId) >= fonts.size()) {
                ThrowDamaged("styles: формат " + std::to_string(i) + " ссылается на шрифт "
                    + std::to_string(fontId) + ", которого нет");
            }
            const auto code = m_dateCodes.find(numFmtId);
            const bool isDate = code != m_dateCodes.end()
                ? code->second
                : numFmtId >= 0 && numFmtId < 1000 && IsDateFormatId(static_cast<int>(numFmtId));
            formats.push_back({ fonts[static_cast<std::size_t>(fontId)], isDate });
        }
        return formats;
    }

    std::vector<CellFont> fonts;

private:
    bool m_inFonts = false;
    bool m_inFont = false;
    bool m_inCellXfs = false;
    std::map<long long, bool> m_dateCodes;
    std::vector<std::pair<long long, long long>> m_xfs; // fontId, numFmtId
};

// What a rich string says of its own font; the runs without properties take the cell's font.
struct RichFont {
    bool anyText = false;
    bool anyPlainRun = false;   // text in a run without properties
    bool anyRegularRun = false; // text in a run whose properties are not bold
    bool firstPlain = true;
    std::optional<double> firstSize; // of the first run with text, when it sets one

    CellFont Apply(CellFont cell) const
    {
        if (!anyText)
            return cell;
        CellFont font;
        font.bold = !anyRegularRun && (!anyPlainRun || cell.bold);
        font.size = firstPlain ? cell.size : firstSize.value_or(cell.size);
        return font;
    }
};

// Text of a string item (<si>, <is>): its <t> and its runs' <t>, phonetic guides left out.
class StringCollector {
public:
    void Reset()
    {
        text.clear();
        rich = false;
        font = {};
        m_phonetic = 0;
        m_inText = m_inRun = m_inRunProperties = false;
    }

    void Start(std::string_view local, const char** attributes)
    {
        if (local == "t") {
            m_inText = true;
            m_textStart = text.size();
        } else if (local == "r") {
            m_inRun = true;
            rich = true;
            m_run = {};
            m_runStart = text.size();
        } else if (local == "rPh") {
            ++m_phonetic;
        } else if (m_inRun && local == "rPr") {
            m_inRunProperties = true;
            m_run.plain = false;
        } else if (m_inRunProperties && local == "b") {
            m_run.bold = FlagElement(attributes);
        } else if (m_inRunProperties && local == "sz") {
            const char* value = FindAttribute(attributes, "val");
            const auto size = ParseXmlDouble(value ? value : "");
            if (size && *size > 0 && *size < 1000)
                m_run.size = *size;
        }
    }

    void End(std::string_view local)
    {
        if (local == "t") {
            m_inText = false;
            if (!m_inRun && m_phonetic == 0 && text.size() > m_textStart)
                AddRun({}, true);
        } else if (local == "r") {
            m_inRun = false;
            AddRun(m_run, text.size() > m_runStart);
        } else if (local == "rPh") {
            --m_phonetic;
        } else if (local == "rPr") {
            m_inRunProperties = false;
        }
    }

    bool WantText() const { return m_inText && m_phonetic == 0; }

    void DecodeEscapes() { text = DecodeOoxmlEscapes(text); }

    std::string text; // UTF-8
    bool rich = false;
    RichFont font;

private:
    struct Run {
        bool plain = true;
        bool bold = false; // a run's properties state all of them: no <b> is not bold
        std::optional<double> size;
    };

    void AddRun(const Run& run, bool hasText)
    {
        if (!hasText)
            return;
        if (!font.anyText) {
            font.firstPlain = run.plain;
            font.firstSize = run.size;
        }
        font.anyText = true;
        if (run.plain)
            font.anyPlainRun = true;
        else if (!run.bold)
            font.anyRegularRun = true;
    }

    int m_phonetic = 0;
    bool m_inText = false;
    bool m_inRun = false;
    bool m_inRunProperties = false;
    std::size_t m_textStart = 0;
    std::size_t m_runStart = 0;
    Run m_run;
};

// The shared strings, converted once; their text goes into the store whole, so that cells refer
// to it. Offsets are into `text` until then.
struct SharedStrings {
    std::string text; // Windows-1251
    std::vector<SheetStore::TextRef> texts;
    std::vector<std::pair<std::uint32_t, RichFont>> richFonts; // by string index, ascending

    const RichFont* RichFontOf(std::uint32_t index) const
    {
        const auto found = std::lower_bound(richFonts.begin(), richFonts.end(), index,
            [](const auto& entry, std::uint32_t key) { return entry.first < key; });
        return found != richFonts.end() && found->first == index ? &found->second : nullptr;
    }
};

class SharedStringsHandler final : public XmlHandler {
public:
    SharedStringsHandler(SharedStrings& strings, const std::atomic<bool>& cancel)
        : m_strings(strings)
        , m_cancel(cancel)
    { }

    void StartElement(std::string_view name, const char** attributes) override
    {
        const std::string_view local = LocalName(name);
        if (local == "si") {
            m_inItem = true;
            m_item.Reset();
        } else if (m_inItem) {
            m_item.Start(local, attributes);
            SetWantText(m_item.WantText());
        }
    }
    void EndElement(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        if (local == "si" && m_inItem) {
            m_inItem = false;
            m_item.DecodeEscapes();
            if (m_item.rich && m_item.font.anyText) {
                m_strings.richFonts.emplace_back(
                    static_cast<std::uint32_t>(m_strings.texts.size()), m_item.font);
            }
            const std::string text = ToCp1251(m_item.text);
            if (text.size() > kMaxStringBytes - m_strings.text.size())
                ThrowDamaged("общие строки занимают больше 4 ГиБ");
            m_strings.texts.push_back({ static_cast<std::uint32_t>(m_strings.text.size()),
                static_cast<std::uint32_t>(text.size()) });
            m_strings.text += text;
            if (m_cancel.load(std::memory_order_relaxed))
                RequestStop(); // the sheet failed: its strings are not needed
        } else if (m_inItem) {
            m_item.End(local);
        }
        SetWantText(m_inItem && m_item.WantText());
    }
    void Text(std::string_view text) override { m_item.text.append(text); }

private:
    SharedStrings& m_strings;
    const std::atomic<bool>& m_cancel;
    StringCollector m_item;
    bool m_inItem = false;
};

// Runs a SharedStringsHandler on a thread of its own. Finish waits for it and throws what it
// threw; leaving the scope any other way stops it and waits, so it never outlives its strings.
class StringsReader {
public:
    StringsReader() = default;
    StringsReader(const StringsReader&) = delete;
    StringsReader& operator=(const StringsReader&) = delete;
    ~StringsReader()
    {
        m_cancel = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    void Start(ZipArchive archive, const std::string& part, SharedStrings& strings)
    {
        m_thread = std::thread([this, archive = std::move(archive), part, &strings]() {
            try {
                SharedStringsHandler handler(strings, m_cancel);
                ParseXmlEntry(archive, part, handler);
            } catch (...) {
                m_failure = std::current_exception();
            }
        });
    }

    void Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel = false;
    std::exception_ptr m_failure;
};

// "B3" gives row 3, column 2; false for anything else or past the sheet's edge.
bool ParseCellReference(std::string_view reference, int& row, int& column)
{
    std::size_t i = 0;
    int letters = 0;
    column = 0;
    while (i < reference.size() && letters < 4) {
        char c = reference[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
        ++letters;
        ++i;
    }
    if (letters == 0 || letters > 3 || column > kMaxColumns || i == reference.size())
        return false;
    row = 0;
    for (; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c < '0' || c > '9')
            return false;
        row = row * 10 + (c - '0');
        if (row > kMaxRows)
            return false;
    }
    return row >= 1;
}

enum class ValueType { Number, SharedString, InlineString, FormulaString, Boolean, Error, IsoDate };

ValueType ValueTypeOf(const char* type)
{
    if (!type)
        return ValueType::Number;
    const std::string_view t = type;
    if (t == "s")
        return ValueType::SharedString;
    if (t == "inlineStr")
        return ValueType::InlineString;
    if (t == "str")
        return ValueType::FormulaString;
    if (t == "b")
        return ValueType::Boolean;
    if (t == "e")
        return ValueType::Error;
    if (t == "d")
        return ValueType::IsoDate;
    return ValueType::Number;
}

class SheetHandler final : public XmlHandler {
public:
    SheetHandler(SheetStore& store, const std::vector<CellFormat>& formats, bool date1904,
        ReadRepairs& repairs)
        : m_store(store)
        , m_repairs(repairs)
        , m_formats(formats)
        , m_date1904(date1904)
        , m_formatFonts(formats.size(), -1)
    {
        if (!formats.empty())
            m_store.SetDefaultFont(FontOfFormat(0));
    }

    // The font behind an id the cells of the sheet's formats were given.
    CellFont FontById(SheetStore::FontId id) const
    {
        return id < m_fontsById.size() ? m_fontsById[id] : CellFont {};
    }

    struct Area {
        int firstRow, firstColumn, lastRow, lastColumn;
    };
    // The merged areas, for the store to show their top-left cells only.
    std::vector<Area> merges;

    void StartElement(std::string_view name, const char** attributes) override
    {
        const std::string_view local = LocalName(name);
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
            Column(attributes);
        } else if (local == "sheetFormatPr") {
            DefaultWidth(attributes);
        } else if (local == "mergeCell") {
            Merge(attributes);
        }
    }

    void EndElement(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        if (m_inCell) {
            if (local == "c") {
                EndCell();
            } else if (local == "v") {
                m_inValue = false;
            } else if (local == "is") {
                m_inInline = false;
            } else if (m_inInline) {
                m_inline.End(local);
            }
            SetWantText(m_inValue || (m_inInline && m_inline.WantText()));
        } else if (local == "sheetData") {
            m_inSheetData = false;
        } else if (local == "mergeCells") {
            RequestStop(); // what follows (print settings and the like) changes nothing read here
        }
    }

    void Text(std::string_view text) override
    {
        if (m_inValue)
            m_value.append(text);
        else
            m_inline.text.append(text);
    }

private:
    // The store's font of a format; the store's default font when the workbook has no styles.
    SheetStore::FontId FontOfFormat(std::size_t format)
    {
        if (format >= m_formats.size())
            return SheetStore::FontId { 0 };
        if (m_formatFonts[format] < 0) {
            const SheetStore::FontId id = m_store.AddFont(m_formats[format].font);
            m_formatFonts[format] = id;
            if (m_fontsById.size() <= id)
                m_fontsById.resize(std::size_t { id } + 1);
            m_fontsById[id] = m_formats[format].font;
        }
        return static_cast<SheetStore::FontId>(m_formatFonts[format]);
    }

    // The format of an `s` attribute; a cell without one has the default format, and so has one
    // that names a format the book lacks (s="" among them), as a repair.
    std::size_t FormatIndex(const char* style)
    {
        if (!style)
            return 0;
        const auto index = ParseXmlInteger(style);
        if (!index || *index < 0
            || (static_cast<std::size_t>(*index) >= m_formats.size() && *index != 0)) {
            m_repairs.Note(Repair::UnknownCellFormat);
            return 0;
        }
        return static_cast<std::size_t>(*index);
    }

    CellFont FontOf(std::size_t format) const
    {
        return format < m_formats.size() ? m_formats[format].font : CellFont {};
    }

    void DefaultWidth(const char** attributes)
    {
        if (const auto stored = ParseXmlDouble(AttributeOr(attributes, "defaultColWidth"))) {
            m_store.SetDefaultColumnWidth(ColumnWidthFromStored(*stored));
        } else if (const auto base = ParseXmlDouble(AttributeOr(attributes, "baseColWidth"))) {
            if (*base >= 0 && *base <= 255) {
                // Character widths plus padding, rounded up to whole 8-pixel steps.
                const double pixels = std::ceil((*base * 7 + 5) / 8) * 8;
                m_store.SetDefaultColumnWidth(ColumnWidthFromPixels(pixels));
            }
        }
    }

    void Merge(const char** attributes)
    {
        const std::string_view reference = AttributeOr(attributes, "ref");
        const std::size_t colon = reference.find(':');
        Area area {};
        if (colon == std::string_view::npos
            || !ParseCellReference(reference.substr(0, colon), area.firstRow, area.firstColumn)
            || !ParseCellReference(reference.substr(colon + 1), area.lastRow, area.lastColumn))
            return;
        if (area.firstRow > area.lastRow)
            std::swap(area.firstRow, area.lastRow);
        if (area.firstColumn > area.lastColumn)
            std::swap(area.firstColumn, area.lastColumn);
        // Clearing costs a search per stored row of an area; a few full-height areas are fine.
        m_mergedRows += static_cast<std::uint64_t>(area.lastRow - area.firstRow) + 1;
        if (m_mergedRows > kMaxMergedRows)
            ThrowDamaged("слишком много объединённых ячеек");
        merges.push_back(area);
    }

    void Column(const char** attributes)
    {
        const auto first = ParseXmlInteger(AttributeOr(attributes, "min"));
        const auto last = ParseXmlInteger(AttributeOr(attributes, "max"));
        if (!first || !last || *first < 1 || *first > *last || *first > kMaxColumns)
            return;
        const int from = static_cast<int>(*first);
        const int to = static_cast<int>(std::min<long long>(*last, kMaxColumns));
        if (ParseXmlBool(FindAttribute(attributes, "hidden")).value_or(false))
            m_store.SetColumnWidth(from, to, 0);
        else if (const auto width = ParseXmlDouble(AttributeOr(attributes, "width")))
            m_store.SetColumnWidth(from, to, ColumnWidthFromStored(*width));
        if (const char* style = FindAttribute(attributes, "style"))
            m_store.SetColumnFont(from, to, FontOfFormat(FormatIndex(style)));
    }

    void StartRow(const char** attributes)
    {
        if (const char* number = FindAttribute(attributes, "r")) {
            const auto row = ParseXmlInteger(number);
            if (!row || *row < 1 || *row > kMaxRows)
                ThrowDamaged("неверный номер строки " + std::string(number));
            m_row = static_cast<int>(*row);
        } else {
            if (m_row >= kMaxRows)
                ThrowDamaged("строк больше, чем вмещает лист");
            ++m_row;
        }
        m_column = 0;
        const char* style = FindAttribute(attributes, "s");
        if (style && ParseXmlBool(FindAttribute(attributes, "customFormat")).value_or(false)) {
            m_store.SetRowFont(m_row, FontOfFormat(FormatIndex(style)));
        }
    }

    void StartCell(const char** attributes)
    {
        if (const char* reference = FindAttribute(attributes, "r")) {
            if (!ParseCellReference(reference, m_cellRow, m_column))
                ThrowDamaged("неверный адрес ячейки " + std::string(reference));
        } else {
            if (m_row < 1 || m_column >= kMaxColumns)
                ThrowDamaged("ячейка без адреса вне листа");
            m_cellRow = m_row;
            ++m_column;
        }
        m_format = FormatIndex(FindAttribute(attributes, "s"));
        m_type = ValueTypeOf(FindAttribute(attributes, "t"));
        m_value.clear();
        m_inline.Reset();
        m_inCell = true;
        m_inValue = m_inInline = false;
    }

    void StartInCell(std::string_view local, const char** attributes)
    {
        if (m_inInline) {
            m_inline.Start(local, attributes);
            SetWantText(m_inline.WantText());
        } else if (local == "v") {
            m_inValue = true;
            SetWantText(true);
        } else if (local == "is") {
            m_inInline = true;
        }
    }

    void EndCell()
    {
        m_inCell = m_inValue = m_inInline = false;
        SetWantText(false);
        const SheetStore::FontId plainFont = FontOfFormat(m_format);
        switch (m_type) {
        case ValueType::SharedString: {
            if (m_value.empty())
                break;
            // The strings are read at the same time: the cell gets its text once they are.
            const auto index = ParseXmlInteger(m_value);
            if (!index || *index < 0 || *index > std::numeric_limits<std::uint32_t>::max())
                ThrowDamaged("ячейка ссылается на строку " + m_value + ", которой нет");
            m_store.AddPendingCell(
                m_cellRow, m_column, static_cast<std::uint32_t>(*index), plainFont);
            return;
        }
        case ValueType::InlineString: {
            m_inline.DecodeEscapes();
            SheetStore::FontId font = plainFont;
            if (m_inline.rich)
                font = m_store.AddFont(m_inline.font.Apply(FontOf(m_format)));
            m_store.AddCell(m_cellRow, m_column, ToCp1251(m_inline.text), font);
            return;
        }
        case ValueType::Boolean:
            if (const auto value = ParseXmlBool(m_value.c_str())) {
                m_store.AddCell(m_cellRow, m_column, *value ? "True" : "False", plainFont);
                return;
            }
            break;
        case ValueType::IsoDate:
            if (const std::string date = FormatIsoDate(m_value); !date.empty()) {
                m_store.AddCell(m_cellRow, m_column, date, plainFont);
                return;
            }
            if (const auto serial = IsoTimeSerial(m_value)) {
                m_store.AddCell(
                    m_cellRow, m_column, FormatDateSerial(*serial, m_date1904), plainFont);
                return;
            }
            break;
        case ValueType::Number:
            if (m_format < m_formats.size() && m_formats[m_format].isDate) {
                if (const auto serial = ParseXmlDouble(m_value)) {
                    m_store.AddCell(
                        m_cellRow, m_column, FormatDateSerial(*serial, m_date1904), plainFont);
                    return;
                }
            } else if (const auto number = FormatXmlNumber(m_value)) {
                m_store.AddCell(m_cellRow, m_column, *number, plainFont);
                return;
            }
            break;
        case ValueType::FormulaString:
            m_store.AddCell(m_cellRow, m_column, ToCp1251(DecodeOoxmlEscapes(m_value)), plainFont);
            return;
        case ValueType::Error:
            break;
        }
        // Text as stored: error values and whatever does not parse as its type.
        m_store.AddCell(m_cellRow, m_column, ToCp1251(m_value), plainFont);
    }

    SheetStore& m_store;
    ReadRepairs& m_repairs;
    const std::vector<CellFormat>& m_formats;
    bool m_date1904;
    std::vector<int> m_formatFonts; // the store's font of each format, -1 until needed
    std::vector<CellFont> m_fontsById { CellFont {} };
    std::uint64_t m_mergedRows = 0;

    bool m_inSheetData = false;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    int m_row = 0;
    int m_cellRow = 0;
    int m_column = 0;
    std::size_t m_format = 0;
    ValueType m_type = ValueType::Number;
    std::string m_value;
    StringCollector m_inline;
};

struct SheetSource {
    std::string part; // empty when the relationship is missing
};

class XlsxWorkbook final : public WorkbookSource {
public:
    explicit XlsxWorkbook(ZipArchive archive)
        : m_archive(std::move(archive))
    {
        if (m_archive.Kind() != ZipWorkbookKind::Xlsx)
            throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга .xlsx");
        std::string workbookPart;
        for (const Relationship& relationship : ReadRels(m_archive, "")) {
            if (relationship.type.ends_with("/officeDocument") && !relationship.part.empty()) {
                workbookPart = relationship.part;
                break;
            }
        }
        if (workbookPart.empty())
            workbookPart = "xl/workbook.xml";
        if (workbookPart.ends_with(".bin"))
            throw WorkbookReadError(
                ReadFailureKind::NotAWorkbook, "двоичные книги .xlsb не поддерживаются");
        if (!m_archive.Contains(workbookPart))
            throw WorkbookReadError(
                ReadFailureKind::NotAWorkbook, "не книга .xlsx: нет части " + workbookPart);

        std::map<std::string, Relationship> byId;
        for (Relationship& relationship : ReadRels(m_archive, workbookPart)) {
            if (relationship.type.ends_with("/sharedStrings"))
                m_sharedStringsPart = relationship.part;
            else if (relationship.type.ends_with("/styles"))
                m_stylesPart = relationship.part;
            byId.emplace(relationship.id, std::move(relationship));
        }

        WorkbookHandler workbook;
        ParseXmlEntry(m_archive, workbookPart, workbook);
        m_date1904 = workbook.date1904;
        for (const SheetPart& sheet : workbook.sheets) {
            SheetEntry entry { ToCp1251(sheet.name), SheetKind::Other };
            std::string part;
            if (const auto found = byId.find(sheet.relationshipId); found != byId.end()) {
                const std::string& type = found->second.type;
                if (type.ends_with("/worksheet")) {
                    entry.kind = SheetKind::Worksheet;
                    part = found->second.part;
                } else if (type.ends_with("/chartsheet")) {
                    entry.kind = SheetKind::Chart;
                }
            } else {
                // A sheet whose part is not named can still be chosen; loading it tells why not.
                entry.kind = SheetKind::Worksheet;
            }
            m_sheets.push_back(std::move(entry));
            m_parts.push_back({ std::move(part) });
        }
    }

    const std::vector<SheetEntry>& Sheets() const override { return m_sheets; }

    SheetStore LoadSheet(std::size_t index) override
    {
        if (index >= m_sheets.size() || m_sheets[index].kind != SheetKind::Worksheet)
            throw WorksheetError("это не рабочий лист");
        const std::string& part = m_parts[index].part;
        if (part.empty() || !m_archive.Contains(part))
            ThrowDamaged("нет данных листа " + Cp1251ToUtf8(m_sheets[index].name));

        if (!m_formats) {
            m_formats.emplace();
            if (!m_stylesPart.empty() && m_archive.Contains(m_stylesPart)) {
                StylesHandler styles;
                ParseXmlEntry(m_archive, m_stylesPart, styles);
                *m_formats = styles.Formats();
            }
        }

        SheetStore store(kMaxRows, kMaxColumns);
        SharedStrings strings;
        SheetHandler sheet(store, *m_formats, m_date1904, m_repairs);
        {
            // The shared strings are parsed on a second thread while this one parses the sheet:
            // the two parts take about as long as each other to inflate and parse.
            StringsReader reader;
            if (!m_sharedStringsPart.empty() && m_archive.Contains(m_sharedStringsPart))
                reader.Start(m_archive.Reopen(), m_sharedStringsPart, strings);
            ParseXmlEntry(m_archive, part, sheet);
            reader.Finish();
        }
        const SheetStore::TextRef base = store.AddText(strings.text);
        std::string().swap(strings.text);
        store.ResolvePendingCells([&](std::uint32_t index, SheetStore::FontId font) {
            if (index >= strings.texts.size())
                ThrowDamaged(
                    "ячейка ссылается на строку " + std::to_string(index) + ", которой нет");
            SheetStore::TextRef text = strings.texts[index];
            text.offset += base.offset;
            if (const RichFont* rich = strings.RichFontOf(index))
                font = store.AddFont(rich->Apply(sheet.FontById(font)));
            return std::make_pair(text, font);
        });
        store.Finish();
        for (const auto& area : sheet.merges)
            store.ClearMergedArea(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
        return store;
    }

private:
    ZipArchive m_archive;
    std::vector<SheetEntry> m_sheets;
    std::vector<SheetSource> m_parts;
    std::string m_sharedStringsPart;
    std::string m_stylesPart;
    bool m_date1904 = false;
    std::optional<std::vector<CellFormat>> m_formats;
};

} // namespace

std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(ZipArchive archive)
{
    return std::make_unique<XlsxWorkbook>(std::move(archive));
}

std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(const std::filesystem::path& file)
{
    return OpenXlsxWorkbook(ZipArchive::Open(file));
}

} // namespace quillmere
