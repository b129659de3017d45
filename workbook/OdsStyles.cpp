/*
 * Collects the cell, text and column styles of an .ods and works out the font a style name
 * resolves to. Both part handlers pass their elements to a collector that fills the maps of
 * OdsStyles; styles.xml is read before content.xml, so a style met again there takes the place of
 * the earlier one. A font is resolved later, from the style towards its ancestors, with size, bold
 * and a percentage factor carried along and filled in by the nearest style that sets them. Results
 * are not kept, so each request walks the chain again.
 */
#include "workbook/OdsStyles.h"

#include <cmath>
#include <cstdlib>

#include "workbook/CellValues.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

// Also ends the walk when styles name each other as parents in a circle.
constexpr int kMaxStyleDepth = 32;
constexpr double kDefaultFontSize = 10; // LibreOffice's own when a file sets none

// A length such as "0.889in", "2.258cm" or "10pt" in the unit it names.
std::optional<double> ParseLength(std::string_view text, std::string_view* unit)
{
    // Goes back from the end over lower-case letters and '%': "0.889in" splits at 5 into "0.889"
    // and "in". The unit is set even when the number turns out unusable.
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

// At 96 pixels to the inch, "2.54cm" is 96 and "12pt" is 16. A unit not listed gives nothing; so
// do '%' and a number without a unit.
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

// Adds what one style sets to what nearer ones have set already, so calls must go from the nearest
// style outwards. A percentage is relative to the size further up and waits in `factor` until a
// size in points turns up: 150% under a parent of 10 points gives 15. Once a size is known, later
// sizes and percentages are ignored.
void Take(
    const OdsStyle& style, std::optional<double>& size, std::optional<bool>& bold, double& factor)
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

// Follows a style and its parents, at most kMaxStyleDepth of them, each adding what the nearer
// ones left open. A cell style without a parent falls back on "Default".
enum class ChainEnd { Stop, DefaultCellStyle };
void WalkStyleChain(const StyleMap& styles, std::string_view name, ChainEnd end,
    std::optional<double>& size, std::optional<bool>& bold, double& factor)
{
    std::string_view current = name;
    for (int depth = 0; depth < kMaxStyleDepth && !current.empty(); ++depth) {
        const auto found = styles.find(current);
        // An unknown name ends the walk, for cells too, and leaves the open values to the caller's
        // defaults.
        if (found == styles.end())
            break;
        Take(found->second, size, bold, factor);
        current = found->second.parent;
        // The check on the name keeps "Default" from becoming its own parent.
        if (end == ChainEnd::DefaultCellStyle && current.empty() && found->first != "Default")
            current = "Default";
    }
}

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
            // Stays null for a family that is not kept or a style without a name; the elements
            // inside are then consumed without effect.
            m_current = nullptr;
            if (name == "style:default-style") {
                if (family == "table-cell")
                    m_current = &m_styles.defaultCell.emplace();
            } else if (StyleMap* map = MapOf(family)) {
                const char* styleName = FindAttribute(attributes, "style:name");
                if (styleName) {
                    // The pointer stays valid while later styles are added, since a std::map does
                    // not move its elements. The entry is then cleared, so that nothing of an
                    // earlier style of the same name shows through.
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
            // Zero and negative sizes are dropped, which leaves the size to the parents.
            if (value && *value > 0) {
                // Lengths go through pixels and back to points: "12pt" is 16 pixels, then 12
                // points. A size of 2000 pixels (1500 points) or more, or in an unknown unit, is
                // left open as well.
                if (unit == "%")
                    m_current->sizePercent = *value;
                else if (const auto pixels = LengthInPixels(size); pixels && *pixels < 2000)
                    m_current->sizePoints = *pixels * 72 / 96;
            }
        }
        // Numeric weights count as bold from 700, so 600 is not. Any other word leaves `bold`
        // unset, and a parent decides.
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

} // namespace

// What the chain leaves open comes from the default table-cell style, then from 10 points and not
// bold. Percentages met without any size in points scale that last value: a lone 150% gives 15.
CellFont OdsStyles::CellFontOf(std::string_view name) const
{
    std::optional<double> size;
    std::optional<bool> bold;
    double factor = 1;
    WalkStyleChain(
        cells, name.empty() ? "Default" : name, ChainEnd::DefaultCellStyle, size, bold, factor);
    if (defaultCell)
        Take(*defaultCell, size, bold, factor);
    return { size.value_or(kDefaultFontSize * factor), bold.value_or(false) };
}

// Here the cell fills in what the chain leaves open: 50% in a cell of size 12 gives 6. An empty or
// unknown name returns the cell's font unchanged.
CellFont OdsStyles::TextFontOf(std::string_view name, CellFont cell) const
{
    std::optional<double> size;
    std::optional<bool> bold;
    double factor = 1;
    WalkStyleChain(texts, name, ChainEnd::Stop, size, bold, factor);
    return { size.value_or(cell.size * factor), bold.value_or(cell.bold) };
}

OdsStyles ReadOdsStyles(const ZipArchive& archive)
{
    OdsStyles styles;
    if (archive.Contains("styles.xml")) {
        StylesPartHandler part(styles);
        ParseXmlEntry(archive, "styles.xml", part);
    }
    // Must come after styles.xml, since the collector replaces a style of the same family and
    // name. Parents are looked up when a font is asked for, so an automatic style can have its
    // parent in either part.
    AutomaticStylesHandler automaticStyles(styles);
    ParseXmlEntry(archive, "content.xml", automaticStyles);
    return styles;
}

} // namespace quillmere
