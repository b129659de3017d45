// The text of one .ods cell as its paragraphs, spans, spaces, tabs and line breaks give it.
#include "workbook/OdsCellText.h"

#include <algorithm>

#include "workbook/OdsNames.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {
// Spaces written as <text:s text:c="n"/>, in all cells of a table.
constexpr std::uint64_t kMaxSpaceBytes = 64u << 20;
} // namespace

void OdsCellText::Reset(CellFont cellFont, bool keepText)
{
    m_cellFont = cellFont;
    m_keepText = keepText;
    m_text.Clear();
    m_inParagraph = false;
    m_paragraphs = 0;
    m_spans.clear();
    m_anyText = false;
    m_allBold = true;
    m_firstSize = 0;
}

OdsCellText::Content OdsCellText::Start(std::string_view name, const XmlAttributes& attributes)
{
    if (NameIs(name, "text:p") || NameIs(name, "text:h")) {
        if (m_paragraphs++ > 0)
            Append("\n"); // each paragraph of a cell is a line of its text
        m_inParagraph = true;
    } else if (NameIs(name, "text:span")) {
        const std::string_view* style = FindNamed(attributes, "text:style-name");
        const CellFont outer = m_spans.empty() ? m_cellFont : m_spans.back();
        m_spans.push_back(style ? m_styles.TextFontOf(*style, outer) : outer);
    } else if (NameIs(name, "text:s")) {
        const std::string_view* c = FindNamed(attributes, "text:c");
        const auto count = ParseXmlInteger(c ? *c : std::string_view());
        const long long spaces = count ? std::clamp<long long>(*count, 0, 65535) : 1;
        m_spaceBytes += static_cast<std::uint64_t>(spaces);
        if (m_spaceBytes > kMaxSpaceBytes)
            ThrowDamaged("content.xml: слишком много пробелов");
        AppendSpaces(static_cast<std::size_t>(spaces));
    } else if (NameIs(name, "text:tab")) {
        Append("\t");
    } else if (NameIs(name, "text:line-break")) {
        Append("\n"); // a line break inside a cell is LF, as .xlsx and .xls store it
    } else if (NameIs(name, "office:annotation") || name.starts_with("draw:")
        || NameIs(name, "table:table") || NameIs(name, "text:note")) {
        return Content::Skip; // comments, drawings and notes are not the cell's value
    }
    return Content::Text;
}

void OdsCellText::End(std::string_view name)
{
    if (NameIs(name, "text:span") && !m_spans.empty())
        m_spans.pop_back();
    else if (NameIs(name, "text:p") || NameIs(name, "text:h"))
        m_inParagraph = false;
}

void OdsCellText::Append(std::string_view text)
{
    if (text.empty())
        return;
    if (m_keepText)
        m_text.Append(text);
    NoteTextFont();
}

void OdsCellText::AppendSpaces(std::size_t count)
{
    if (count == 0)
        return;
    if (m_keepText)
        m_text.AppendSpaces(count);
    NoteTextFont();
}

void OdsCellText::NoteTextFont()
{
    const CellFont font = m_spans.empty() ? m_cellFont : m_spans.back();
    if (!m_anyText)
        m_firstSize = font.size;
    m_anyText = true;
    m_allBold = m_allBold && font.bold;
}

CellFont OdsCellText::Font() const
{
    if (!m_anyText)
        return m_cellFont;
    return { m_firstSize, m_allBold };
}

} // namespace quillmere
