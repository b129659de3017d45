/*
 * Builds the links between a section's pages. A page's file name is turned from Windows-1251 into
 * UTF-8 and then percent-encoded, so the address is plain ASCII whatever the linking page's
 * encoding. SectionLinks does this for all its pages on construction, and Line then only joins the
 * stored addresses.
 */
#include "engine/PageLinks.h"

#include <cassert>
#include <charconv>

#include "engine/Cp1251.h"

namespace quillmere {
namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

void AppendHrefLink(std::string& text, std::string_view href, std::string_view label)
{
    text += "<a href=\"";
    text += href;
    text += "\">";
    text += label;
    text += "</a>";
}

} // namespace

std::string PercentEncode(std::string_view utf8)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string result;
    result.reserve(utf8.size());
    for (const char c : utf8) {
        // Unsigned, because a negative char would give a shift result outside kHex. Windows-1251
        // 0xDF arrives here as the UTF-8 bytes D0 AF and leaves as "%D0%AF".
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            result += c;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        }
    }
    return result;
}

std::string PageHref(std::string_view leaf) { return PercentEncode(Cp1251ToUtf8(leaf)); }

void AppendPageLink(std::string& text, std::string_view leaf, std::string_view label)
{
    AppendHrefLink(text, PageHref(leaf), label);
}

std::string PageLinksLine(std::span<const std::string> leaves, std::size_t current)
{
    assert(current < leaves.size());
    return SectionLinks(leaves).Line(current);
}

SectionLinks::SectionLinks(std::span<const std::string> leaves)
{
    m_hrefs.reserve(leaves.size());
    for (const std::string& leaf : leaves) {
        m_hrefs.push_back(PageHref(leaf));
        // The tag takes 15 bytes, which leaves 9 for the number and a space; this only sizes a
        // reserve, so a low guess costs a reallocation, not text.
        m_lineBytes += m_hrefs.back().size() + 24; // the tag around it and its number
    }
}

std::string SectionLinks::Line(std::size_t current) const
{
    if (m_hrefs.size() < 2 || current >= m_hrefs.size())
        return {};
    // Converted once, on first use. The arrows are entities because Windows-1251 has no such
    // characters.
    static const std::string kPrevious = Utf8ToCp1251("&larr; Предыдущая");
    static const std::string kNext = Utf8ToCp1251("Следующая &rarr;");
    std::string line;
    line.reserve(m_lineBytes + 2 * 64);
    line += "<p>";
    if (current > 0) {
        AppendHrefLink(line, m_hrefs[current - 1], kPrevious);
        line += ' ';
    }
    char number[16];
    for (std::size_t i = 0; i < m_hrefs.size(); ++i) {
        if (i > 0)
            line += ' ';
        const auto written = std::to_chars(number, number + sizeof number, i + 1);
        // to_chars writes no terminating zero, so the length comes from its end pointer.
        const std::string_view digits(number, static_cast<std::size_t>(written.ptr - number));
        if (i == current) {
            line += "<b>";
            line += digits;
            line += "</b>";
        } else {
            AppendHrefLink(line, m_hrefs[i], digits);
        }
    }
    // With three pages and current 1, the line reads: previous, 1, bold 2, 3, next.
    if (current + 1 < m_hrefs.size()) {
        line += ' ';
        AppendHrefLink(line, m_hrefs[current + 1], kNext);
    }
    line += "</p>";
    return line;
}

} // namespace quillmere
