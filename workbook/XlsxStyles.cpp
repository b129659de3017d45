/*
 * Turns the styles part into one font and date flag per cell format, in the order the formats are
 * listed. The handler only collects while the XML is parsed: fonts, number format codes and raw id
 * pairs. Formats then joins them, so it must run after the parse has ended, and the order of the
 * sections in the part does not matter.
 */
#include "workbook/XlsxStyles.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "workbook/CellValues.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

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
            // Safe to use back() here: m_inFont is set only after a font has been pushed.
            fonts.back().bold = FlagElement(attributes);
        } else if (m_inFont && local == "sz") {
            const auto size = ParseXmlDouble(AttributeOr(attributes, "val"));
            // A size that is missing, unreadable or outside 0 to 1000, both ends excluded, leaves
            // the font's default.
            if (size && *size > 0 && *size < 1000)
                fonts.back().size = *size;
        } else if (m_inCellXfs && local == "xf") {
            // An entry is pushed even when its ids are absent or unreadable, with 0 in their
            // place, because a format is known by its position and skipping one would shift all
            // that follow.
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
            // The sign is tested before the cast, which would turn -1 into a huge index. With two
            // fonts, ids 0 and 1 pass and 2 throws.
            if (fontId < 0 || static_cast<std::size_t>(fontId) >= fonts.size()) {
                ThrowDamaged("styles: формат " + std::to_string(i) + " ссылается на шрифт "
                    + std::to_string(fontId) + ", которого нет");
            }
            const auto code = m_dateCodes.find(numFmtId);
            // A code given in the part wins over the meaning of its id. The range test comes
            // before the narrowing to int, where 4294967310 would otherwise pass for 14.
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

} // namespace

bool FlagElement(const char** attributes)
{
    // A value that gives no bool counts as set, like an absent one.
    return ParseXmlBool(FindAttribute(attributes, "val")).value_or(true);
}

std::vector<CellFormat> ReadXlsxStyles(const ZipArchive& archive, std::string_view part)
{
    StylesHandler styles;
    ParseXmlEntry(archive, part, styles);
    return styles.Formats();
}

} // namespace quillmere
