#include "workbook/OdsWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Cp1251.h"
#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr std::size_t kMaxManifestBytes = 16 << 20;
// LibreOffice ends every row with thousands of repeated empty cells and every sheet with a
// million repeated empty rows; those are counted, never walked. Repeated cells that hold a value
// are stored one by one, up to this many in a sheet, so a small file cannot ask for billions.
constexpr std::uint64_t kMaxRepeatedCells = 16u << 20;
// Empty cells with a style of their own are stored for their font, unless repeated this often.
constexpr int kMaxStoredEmptyRepeat = 256;
// Spaces written as <text:s text:c="n"/>, in all cells of a sheet.
constexpr std::uint64_t kMaxSpaceBytes = 64u << 20;
constexpr int kMaxStyleDepth = 32;
constexpr double kDefaultFontSize = 10; // LibreOffice's own when a file sets none

// A length such as "0.889in", "2.258cm" or "10pt" in the unit it names.
std::optional<double> ParseLength(std::string_view text, std::string_view* unit)
{
    std::size_t split = text.size();
    while (
        split > 0 && ((text[split - 1] >= 'a' && text[split - 1] <= 'z') || text[split - 1] == '%'))
        --split;
    *unit = text.substr(split);
    const auto value = ParseXmlDouble(text.substr(0, split));
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> LengthInPixels(std::string_view text)
{
    std::string_view unit;
    const auto value = ParseLength(text, &unit);
    if (!value)
        return std::nullopt;
    if (unit == "in")
        return *value * 96;
    if (unit == "cm")
        return *value / 2.54 * 96;
    if (unit == "mm")
        return *value / 25.4 * 96;
    if (unit == "pt")
        return *value / 72 * 96;
    if (unit == "pc")
        return *value / 6 * 96;
    if (unit == "px")
        return *value;
    return std::nullopt;
}

struct OdsStyle {
    std::string parent;
    std::optional<double> sizePoints;
    std::optional<double> sizePercent;
    std::optional<bool> bold;
    std::optional<double> widthPixels;
};

using StyleMap = std::map<std::string, OdsStyle, std::less<>>;

// The styles of styles.xml and the automatic styles of content.xml, and what a name resolves to.
class OdsStyles {
public:
    StyleMap cells;
    StyleMap texts;
    StyleMap columns;
    std::optional<OdsStyle> defaultCell;

    // The font of a cell of that style; an empty name is the "Default" cell style.
    CellFont CellFontOf(std::string_view name) const
    {
        std::optional<double> size;
        std::optional<bool> bold;
        double factor = 1;
        std::string_view current = name.empty() ? "Default" : name;
        for (int depth = 0; depth < kMaxStyleDepth && !current.empty(); ++depth) {
            const auto found = cells.find(current);
            if (found == cells.end())
                break;
            Take(found->second, size, bold, factor);
            current = found->second.parent;
            if (current.empty() && found->first != "Default")
                current = "Default";
        }
        if (defaultCell)
            Take(*defaultCell, size, bold, factor);
        return { size.value_or(kDefaultFontSize * factor), bold.value_or(false) };
    }

    // The font of text in a span of that text style inside a cell of font `cell`.
    CellFont TextFontOf(std::string_view name, CellFont cell) const
    {
        std::optional<double> size;
        std::optional<bool> bold;
        double factor = 1;
        std::string_view current = name;
        for (int depth = 0; depth < kMaxStyleDepth && !current.empty(); ++depth) {
            const auto found = texts.find(current);
            if (found == texts.end())
                break;
            Take(found->second, size, bold, factor);
            current = found->second.parent;
        }
        return { size.value_or(cell.size * factor), bold.value_or(cell.bold) };
    }

private:
    static void Take(const OdsStyle& style, std::optional<double>& size, std::optional<bool>& bold,
        double& factor)
    {
        if (!bold && style.bold)
            bold = style.bold;
        if (!size) {
            if (style.sizePoints)
                size = *style.sizePoints * factor;
            else if (style.sizePercent)
                factor *= *style.sizePercent / 100;
        }
    }
};

// Reads <style:style> and <style:default-style> elements wherever they stand.
class StyleCollector {
public:
    explicit StyleCollector(OdsStyles& styles)
        : m_styles(styles)
    { }

    // True when the element was a style element or inside one.
    bool Start(std::string_view name, const char** attributes)
    {
        if (name == "style:style" || name == "style:default-style") {
            const std::string_view family = AttributeOr(attributes, "style:family");
            m_current = nullptr;
            if (name == "style:default-style") {
                if (family == "table-cell")
                    m_current = &m_styles.defaultCell.emplace();
            } else if (StyleMap* map = MapOf(family)) {
                const char* styleName = FindAttribute(attributes, "style:name");
                if (styleName) {
                    m_current = &(*map)[styleName];
                    *m_current = {};
                    m_current->parent = AttributeOr(attributes, "style:parent-style-name");
                }
            }
            m_inStyle = true;
            return true;
        }
        if (!m_inStyle)
            return false;
        if (m_current && name == "style:text-properties")
            TextProperties(attributes);
        else if (m_current && name == "style:table-column-properties")
            m_current->widthPixels = LengthInPixels(AttributeOr(attributes, "style:column-width"));
        return true;
    }

    void End(std::string_view name)
    {
        if (name == "style:style" || name == "style:default-style") {
            m_inStyle = false;
            m_current = nullptr;
        }
    }

private:
    StyleMap* MapOf(std::string_view family)
    {
        if (family == "table-cell")
            return &m_styles.cells;
        if (family == "text")
            return &m_styles.texts;
        if (family == "table-column")
            return &m_styles.columns;
        return nullptr;
    }

    void TextProperties(const char** attributes)
    {
        if (const char* size = FindAttribute(attributes, "fo:font-size")) {
            std::string_view unit;
            const auto value = ParseLength(size, &unit);
            if (value && *value > 0) {
                if (unit == "%")
                    m_current->sizePercent = *value;
                else if (const auto pixels = LengthInPixels(size); pixels && *pixels < 2000)
                    m_current->sizePoints = *pixels * 72 / 96;
            }
        }
        if (const char* weight = FindAttribute(attributes, "fo:font-weight")) {
            const std::string_view value = weight;
            if (value == "bold")
                m_current->bold = true;
            else if (value == "normal")
                m_current->bold = false;
            else if (const auto number = ParseXmlInteger(value))
                m_current->bold = *number >= 700;
        }
    }

    OdsStyles& m_styles;
    OdsStyle* m_current = nullptr;
    bool m_inStyle = false;
};

class StylesPartHandler final : public XmlHandler {
public:
    explicit StylesPartHandler(OdsStyles& styles)
        : m_collector(styles)
    { }
    void StartElement(std::string_view name, const char** attributes) override
    {
        m_collector.Start(name, attributes);
    }
    void EndElement(std::string_view name) override
    {
        m_collector.End(name);
        if (name == "office:styles")
            RequestStop(); // page layouts and master pages follow
    }
    void Text(std::string_view) override { }

private:
    StyleCollector m_collector;
};

// The automatic styles at the head of content.xml; the parse stops where the body begins.
class AutomaticStylesHandler final : public XmlHandler {
public:
    explicit AutomaticStylesHandler(OdsStyles& styles)
        : m_collector(styles)
    { }
    void StartElement(std::string_view name, const char** attributes) override
    {
        if (name == "office:body")
            RequestStop();
        else if (m_inAutomaticStyles)
            m_collector.Start(name, attributes);
        else if (name == "office:automatic-styles")
            m_inAutomaticStyles = true;
    }
    void EndElement(std::string_view name) override
    {
        if (name == "office:automatic-styles")
            m_inAutomaticStyles = false;
        else if (m_inAutomaticStyles)
            m_collector.End(name);
    }
    void Text(std::string_view) override { }

private:
    StyleCollector m_collector;
    bool m_inAutomaticStyles = false;
};

// The names of the tables, found by a scan of content.xml's markup that skips text, comments,
// CDATA sections and quoted attribute values but builds nothing: a full parse of a large
// spreadsheet takes several times longer than inflating it, and loading the chosen table parses
// it properly anyway. Tables nested in cells are not sheets and are skipped.
class TableNameScanner {
public:
    void Feed(std::string_view chunk)
    {
        const char* at = chunk.data();
        const char* const end = at + chunk.size();
        while (at < end) {
            // Text, the insides of tags and quoted values are skipped in one search each.
            if (m_state == State::Text) {
                at = static_cast<const char*>(
                    std::memchr(at, '<', static_cast<std::size_t>(end - at)));
                if (!at)
                    return;
                if (end - at >= 16 && at[1] != '!' && at[1] != '?') {
                    // The usual case, a whole tag name in this chunk: told at once.
                    const bool closing = at[1] == '/';
                    const char* name = at + (closing ? 2 : 1);
                    m_isTable = std::memcmp(name, "table:table", 11) == 0 && IsDelimiter(name[11]);
                    m_name = m_isTable ? (closing ? "/table:table" : "table:table") : "";
                    m_tag.clear();
                    m_state = State::Tag;
                    at = m_isTable ? name + 11 : name;
                    continue;
                }
            } else if (m_state == State::Tag && !m_isTable) {
                while (at < end && *at != '>' && *at != '"' && *at != '\'')
                    ++at;
                if (at == end)
                    return;
            } else if (m_state == State::Quote && !m_isTable) {
                at = static_cast<const char*>(
                    std::memchr(at, m_quote, static_cast<std::size_t>(end - at)));
                if (!at)
                    return;
            }
            Step(*at++);
        }
    }

    std::vector<std::string> names; // UTF-8

private:
    enum class State { Text, TagStart, Name, Tag, Quote, Comment, CData, Other };
    static constexpr std::size_t kMaxTagBytes = 1 << 20;

    void Step(char c)
    {
        switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_state = State::TagStart;
                m_name.clear();
            }
            break;
        case State::TagStart:
            m_name.assign(1, c);
            m_state = c == '!' || c == '?' ? State::Other : State::Name;
            break;
        case State::Name:
            if (IsDelimiter(c)) {
                m_tag.clear();
                m_isTable = m_name == "table:table" || m_name == "/table:table";
                m_state = State::Tag;
                Step(c);
            } else if (m_name.size() < 64) {
                m_name += c;
            }
            break;
        case State::Tag:
            if (m_isTable)
                Keep(c);
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quote;
            } else if (c == '>') {
                EndTag();
                m_state = State::Text;
            }
            break;
        case State::Quote:
            if (m_isTable)
                Keep(c);
            if (c == m_quote)
                m_state = State::Tag;
            break;
        case State::Other:
            // "<!--", "<![CDATA[" and the rest are told apart by their first characters.
            m_name += c;
            if (m_name == "!--") {
                m_state = State::Comment;
                m_tail.clear();
            } else if (m_name == "![CDATA[") {
                m_state = State::CData;
                m_tail.clear();
            } else if (c == '>' && m_name != "!-"
                && !std::string_view("![CDATA[").starts_with(m_name)) {
                m_state = State::Text;
            }
            break;
        case State::Comment:
        case State::CData:
            m_tail += c;
            if (m_tail.size() > 3)
                m_tail.erase(0, 1);
            if ((m_state == State::Comment && m_tail == "-->")
                || (m_state == State::CData && m_tail == "]]>"))
                m_state = State::Text;
            break;
        }
    }

    static bool IsDelimiter(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/';
    }

    void Keep(char c)
    {
        if (m_tag.size() >= kMaxTagBytes)
            ThrowDamaged("content.xml: слишком длинный тег таблицы");
        m_tag += c;
    }

    void EndTag()
    {
        if (m_name == "/table:table") {
            if (m_depth > 0)
                --m_depth;
            return;
        }
        if (m_name != "table:table")
            return;
        const bool empty = m_tag.size() >= 2 && m_tag[m_tag.size() - 2] == '/';
        if (m_depth == 0)
            names.push_back(NameAttribute());
        if (!empty)
            ++m_depth;
    }

    // The value of table:name in the kept tag, its entities resolved.
    std::string NameAttribute() const
    {
        std::size_t at = 0;
        for (;;) {
            at = m_tag.find("table:name", at);
            if (at == std::string::npos)
                return {};
            std::size_t i = at + 10;
            const bool boundary = at > 0
                && (m_tag[at - 1] == ' ' || m_tag[at - 1] == '\t' || m_tag[at - 1] == '\n'
                    || m_tag[at - 1] == '\r');
            while (i < m_tag.size()
                && (m_tag[i] == ' ' || m_tag[i] == '\t' || m_tag[i] == '\n' || m_tag[i] == '\r'))
                ++i;
            if (boundary && i < m_tag.size() && m_tag[i] == '=') {
                ++i;
                while (i < m_tag.size()
                    && (m_tag[i] == ' ' || m_tag[i] == '\t' || m_tag[i] == '\n'
                        || m_tag[i] == '\r'))
                    ++i;
                if (i < m_tag.size() && (m_tag[i] == '"' || m_tag[i] == '\'')) {
                    const std::size_t close = m_tag.find(m_tag[i], i + 1);
                    if (close != std::string::npos)
                        return DecodeXmlReferences(
                            std::string_view(m_tag).substr(i + 1, close - i - 1));
                }
            }
            at += 10;
        }
    }

    State m_state = State::Text;
    std::string m_name;
    std::string m_tag;
    std::string m_tail;
    char m_quote = '"';
    bool m_isTable = false;
    int m_depth = 0;
};

std::vector<std::string> ScanTableNames(const ZipArchive& archive)
{
    ZipEntryReader reader = archive.OpenEntry("content.xml");
    TableNameScanner scanner;
    std::string chunk(256 * 1024, '\0');
    while (const std::size_t got = reader.Read(chunk.data(), chunk.size()))
        scanner.Feed(std::string_view(chunk.data(), got));
    return std::move(scanner.names);
}

struct PendingCell {
    int column;
    SheetStore::TextRef text;
    SheetStore::FontId font;
};

class TableHandler final : public XmlHandler {
public:
    TableHandler(SheetStore& store, const OdsStyles& styles, std::size_t tableIndex)
        : m_store(store)
        , m_styles(styles)
        , m_tableIndex(tableIndex)
        , m_columnFonts(static_cast<std::size_t>(kMaxColumns) + 1, -1)
    {
        m_store.SetDefaultFont(RememberFont(m_styles.CellFontOf("")));
    }

    bool Found() const { return m_found; }

    void StartElement(std::string_view name, const char** attributes) override
    {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        if (!m_inTable) {
            if (name == "office:spreadsheet") {
                m_inSpreadsheet = true;
            } else if (m_inSpreadsheet && name == "table:table") {
                if (m_tables++ == m_tableIndex) {
                    m_inTable = true;
                    m_found = true;
                } else {
                    m_skipDepth = 1;
                }
            }
            return;
        }
        if (m_inCell) {
            StartInCell(name, attributes);
        } else if (name == "table:table-cell" || name == "table:covered-table-cell") {
            StartCell(name == "table:covered-table-cell", attributes);
        } else if (name == "table:table-row") {
            StartRow(attributes);
        } else if (name == "table:table-column") {
            Column(attributes);
        } else if (name == "table:table" || name == "office:forms" || name == "table:shapes") {
            m_skipDepth = 1;
        }
    }

    void EndElement(std::string_view name) override
    {
        if (m_skipDepth > 0) {
            if (--m_skipDepth == 0 && m_restoreWantText) {
                m_restoreWantText = false;
                SetWantText(m_savedWantText);
            }
            return;
        }
        if (!m_inTable)
            return;
        if (m_inCell) {
            if (name == "table:table-cell" || name == "table:covered-table-cell")
                EndCell();
            else
                EndInCell(name);
        } else if (name == "table:table-row") {
            EndRow();
        } else if (name == "table:table") {
            m_inTable = false;
            RequestStop();
        }
    }

    void Text(std::string_view text) override { AppendText(text); }

private:
    void Column(const char** attributes)
    {
        const int repeat = Repeat(FindAttribute(attributes, "table:number-columns-repeated"));
        const int first = m_nextColumn;
        if (first > kMaxColumns)
            return;
        const int last = std::min(kMaxColumns, first + repeat - 1);
        m_nextColumn = last + 1;
        const std::string_view visibility = AttributeOr(attributes, "table:visibility");
        if (visibility == "collapse") {
            m_store.SetColumnWidth(first, last, 0);
        } else if (const char* style = FindAttribute(attributes, "table:style-name")) {
            const auto found = m_styles.columns.find(std::string_view(style));
            if (found != m_styles.columns.end() && found->second.widthPixels)
                m_store.SetColumnWidth(
                    first, last, ColumnWidthFromPixels(*found->second.widthPixels));
        }
        if (const char* cellStyle = FindAttribute(attributes, "table:default-cell-style-name")) {
            const SheetStore::FontId font = RememberFont(m_styles.CellFontOf(cellStyle));
            m_store.SetColumnFont(first, last, font);
            for (int column = first; column <= last; ++column)
                m_columnFonts[static_cast<std::size_t>(column)] = font;
        }
    }

    static int Repeat(const char* text)
    {
        if (!text)
            return 1;
        const auto value = ParseXmlInteger(text);
        if (!value || *value < 1)
            ThrowDamaged("content.xml: неверное число повторов " + std::string(text));
        return static_cast<int>(std::min<long long>(*value, kMaxRows));
    }

    void StartRow(const char** attributes)
    {
        m_rowRepeat = Repeat(FindAttribute(attributes, "table:number-rows-repeated"));
        m_column = 1;
        m_rowCells.clear();
        m_rowFont.reset();
        if (const char* style = FindAttribute(attributes, "table:default-cell-style-name"))
            m_rowFont = RememberFont(m_styles.CellFontOf(style));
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
            for (int i = 0; i < repeat; ++i) {
                for (const PendingCell& cell : m_rowCells)
                    m_store.AddCell(m_row + i, cell.column, cell.text, cell.font);
                if (m_rowFont)
                    m_store.SetRowFont(m_row + i, *m_rowFont);
            }
        }
        m_row += repeat;
        if (m_rowRepeat > repeat)
            m_row = kMaxRows + 1;
    }

    void Spend(std::uint64_t cells)
    {
        m_repeatedCells += cells;
        if (m_repeatedCells > kMaxRepeatedCells)
            ThrowDamaged("content.xml: слишком много повторённых ячеек");
    }

    void StartCell(bool covered, const char** attributes)
    {
        m_inCell = true;
        m_covered = covered;
        m_cellRepeat = Repeat(FindAttribute(attributes, "table:number-columns-repeated"));
        m_text.clear();
        m_paragraphs = 0;
        m_spans.clear();
        m_anyText = false;
        m_allBold = true;
        m_firstSize.reset();

        const char* style = FindAttribute(attributes, "table:style-name");
        m_hasOwnStyle = style != nullptr;
        if (style)
            m_cellFont = m_styles.CellFontOf(style);
        else if (m_rowFont)
            m_cellFont = FontById(*m_rowFont);
        else if (m_column <= kMaxColumns && m_columnFonts[static_cast<std::size_t>(m_column)] >= 0)
            m_cellFont = FontById(
                static_cast<SheetStore::FontId>(m_columnFonts[static_cast<std::size_t>(m_column)]));
        else
            m_cellFont = m_styles.CellFontOf("");

        m_valueType = AttributeOr(attributes, "office:value-type");
        const std::string_view calcType = AttributeOr(attributes, "calcext:value-type");
        if (calcType == "error")
            m_valueType = "error";
        m_value.clear();
        const char* value = nullptr;
        if (m_valueType == "float" || m_valueType == "percentage" || m_valueType == "currency")
            value = FindAttribute(attributes, "office:value");
        else if (m_valueType == "date")
            value = FindAttribute(attributes, "office:date-value");
        else if (m_valueType == "time")
            value = FindAttribute(attributes, "office:time-value");
        else if (m_valueType == "boolean")
            value = FindAttribute(attributes, "office:boolean-value");
        else if (m_valueType == "string")
            value = FindAttribute(attributes, "office:string-value");
        m_hasValue = value != nullptr;
        if (value)
            m_value = value;
    }

    CellFont FontById(SheetStore::FontId id) const { return m_fontsById.at(id); }

    void StartInCell(std::string_view name, const char** attributes)
    {
        if (name == "text:p" || name == "text:h") {
            if (m_paragraphs++ > 0)
                AppendText("\n"); // each paragraph of a cell is a line of its text
            SetWantText(true);
        } else if (name == "text:span") {
            const char* style = FindAttribute(attributes, "text:style-name");
            const CellFont outer = m_spans.empty() ? m_cellFont : m_spans.back();
            m_spans.push_back(style ? m_styles.TextFontOf(style, outer) : outer);
        } else if (name == "text:s") {
            const auto count = ParseXmlInteger(AttributeOr(attributes, "text:c"));
            const long long spaces = count ? std::clamp<long long>(*count, 0, 65535) : 1;
            m_spaceBytes += static_cast<std::uint64_t>(spaces);
            if (m_spaceBytes > kMaxSpaceBytes)
                ThrowDamaged("content.xml: слишком много пробелов");
            AppendText(std::string(static_cast<std::size_t>(spaces), ' '));
        } else if (name == "text:tab") {
            AppendText("\t");
        } else if (name == "text:line-break") {
            AppendText("\n"); // a line break inside a cell is LF, as .xlsx and .xls store it
        } else if (name == "office:annotation" || name.starts_with("draw:") || name == "table:table"
            || name == "text:note") {
            // Comments, drawings and notes are not the cell's value.
            m_skipDepth = 1;
            m_savedWantText = WantText();
            SetWantText(false);
            m_restoreWantText = true;
        }
    }

    void EndInCell(std::string_view name)
    {
        if (name == "text:span" && !m_spans.empty())
            m_spans.pop_back();
        else if (name == "text:p" || name == "text:h")
            SetWantText(false);
    }

    void AppendText(std::string_view text)
    {
        if (text.empty())
            return;
        m_text.append(text);
        const CellFont font = m_spans.empty() ? m_cellFont : m_spans.back();
        if (!m_anyText)
            m_firstSize = font.size;
        m_anyText = true;
        m_allBold = m_allBold && font.bold;
    }

    void EndCell()
    {
        m_inCell = false;
        SetWantText(false);
        const int first = m_column;
        m_column = std::min(first + m_cellRepeat, kMaxColumns + 1);

        std::string value;
        const bool hasContent = !m_covered && (m_hasValue || !m_text.empty());
        if (hasContent)
            value = CellValue();
        if (!hasContent && !(m_hasOwnStyle && m_cellRepeat <= kMaxStoredEmptyRepeat))
            return;
        if (first > kMaxColumns) {
            if (hasContent)
                ThrowDamaged("content.xml: столбцов больше, чем вмещает лист");
            return;
        }
        CellFont font = m_cellFont;
        if (m_anyText && hasContent && m_valueType != "float" && m_valueType != "date") {
            font.bold = m_allBold;
            font.size = *m_firstSize;
        }
        const SheetStore::FontId fontId = RememberFont(font);
        const SheetStore::TextRef text = m_store.AddText(value);
        const int last = std::min(first + m_cellRepeat - 1, kMaxColumns);
        if (last > first)
            Spend(static_cast<std::uint64_t>(last - first));
        for (int column = first; column <= last; ++column)
            m_rowCells.push_back({ column, text, fontId });
    }

    SheetStore::FontId RememberFont(CellFont font)
    {
        const SheetStore::FontId id = m_store.AddFont(font);
        if (m_fontsById.size() <= id)
            m_fontsById.resize(id + 1);
        m_fontsById[id] = font;
        return id;
    }

    // The stored value as text: numbers and dates in the readers' common form, the rest as written.
    std::string CellValue() const
    {
        if (m_hasValue) {
            if (m_valueType == "float" || m_valueType == "percentage"
                || m_valueType == "currency") {
                if (auto number = FormatXmlNumber(m_value))
                    return std::move(*number);
            } else if (m_valueType == "date") {
                if (std::string date = FormatIsoDate(m_value); !date.empty())
                    return date;
            } else if (m_valueType == "time") {
                if (const auto days = IsoTimeSerial(m_value))
                    return FormatDateSerial(*days, false);
            } else if (m_valueType == "boolean") {
                if (const auto flag = ParseXmlBool(m_value.c_str()))
                    return std::string(BooleanText(*flag));
            } else if (m_valueType == "string") {
                return ToCp1251Text(m_value);
            }
        }
        return ToCp1251Text(m_text);
    }

    SheetStore& m_store;
    const OdsStyles& m_styles;
    std::size_t m_tableIndex;
    std::vector<int> m_columnFonts; // by column, -1 for none of its own
    std::vector<CellFont> m_fontsById;

    bool m_inSpreadsheet = false;
    bool m_inTable = false;
    bool m_found = false;
    std::size_t m_tables = 0;
    int m_skipDepth = 0;
    bool m_restoreWantText = false;
    bool m_savedWantText = false;
    std::uint64_t m_repeatedCells = 0;
    std::uint64_t m_spaceBytes = 0;

    int m_nextColumn = 1;
    int m_row = 1;
    int m_rowRepeat = 1;
    std::optional<SheetStore::FontId> m_rowFont;
    std::vector<PendingCell> m_rowCells;

    bool m_inCell = false;
    bool m_covered = false;
    bool m_hasOwnStyle = false;
    bool m_hasValue = false;
    int m_column = 1;
    int m_cellRepeat = 1;
    CellFont m_cellFont;
    std::string m_valueType;
    std::string m_value;
    std::string m_text; // UTF-8
    int m_paragraphs = 0;
    std::vector<CellFont> m_spans;
    bool m_anyText = false;
    bool m_allBold = true;
    std::optional<double> m_firstSize;
};

class OdsWorkbook final : public WorkbookSource {
public:
    explicit OdsWorkbook(ZipArchive archive)
        : m_archive(std::move(archive))
    {
        if (m_archive.Kind() != ZipWorkbookKind::Ods)
            throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга .ods");
        if (const auto manifest
            = m_archive.ReadSmallEntry("META-INF/manifest.xml", kMaxManifestBytes)) {
            if (manifest->find("encryption-data") != std::string::npos)
                throw WorkbookReadError(ReadFailureKind::Encrypted, "книга зашифрована");
        }
        if (!m_archive.Contains("content.xml"))
            ThrowDamaged("нет части content.xml");
        if (m_archive.Contains("styles.xml")) {
            StylesPartHandler styles(m_styles);
            ParseXmlEntry(m_archive, "styles.xml", styles);
        }
        AutomaticStylesHandler automaticStyles(m_styles);
        ParseXmlEntry(m_archive, "content.xml", automaticStyles);
        for (const std::string& name : ScanTableNames(m_archive))
            m_sheets.push_back({ ToCp1251Text(name), SheetKind::Worksheet });
    }

    const std::vector<SheetEntry>& Sheets() const override { return m_sheets; }

    SheetStore LoadSheet(std::size_t index) override
    {
        if (index >= m_sheets.size())
            throw WorksheetError("это не рабочий лист");
        SheetStore store(kMaxRows, kMaxColumns);
        TableHandler table(store, m_styles, index);
        ParseXmlEntry(m_archive, "content.xml", table);
        if (!table.Found())
            ThrowDamaged("content.xml: нет листа " + Cp1251ToUtf8(m_sheets[index].name));
        store.Finish();
        return store;
    }

private:
    ZipArchive m_archive;
    OdsStyles m_styles;
    std::vector<SheetEntry> m_sheets;
};

} // namespace

std::unique_ptr<WorkbookSource> OpenOdsWorkbook(ZipArchive archive)
{
    return std::make_unique<OdsWorkbook>(std::move(archive));
}

std::unique_ptr<WorkbookSource> OpenOdsWorkbook(const std::filesystem::path& file)
{
    return OpenOdsWorkbook(ZipArchive::Open(file));
}

} // namespace quillmere
