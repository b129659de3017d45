#include "workbook/OdsStyleFonts.h"

namespace quillmere {

namespace {

// Style names remembered with their fonts, at most.
constexpr std::size_t kMaxRememberedStyles = 4096;

} // namespace

OdsStyleFont OdsStyleFonts::FindOther(std::string_view style, std::uint8_t* hint)
{
    if (const auto found = m_styleFonts.find(style); found != m_styleFonts.end())
        return found->second;
    const CellFont font = m_styles.CellFontOf(style);
    const OdsStyleFont styleFont { font, m_store.AddFont(font) };
    if (m_firstStyleCount < m_firstStyles.size()) {
        m_firstStyles[m_firstStyleCount++] = { std::string(style), styleFont };
        if (hint)
            *hint = static_cast<std::uint8_t>(m_firstStyleCount);
    } else if (m_styleFonts.size() < kMaxRememberedStyles) // names no style has are not bounded
        m_styleFonts.emplace(style, styleFont);
    return styleFont;
}

} // namespace quillmere
