#include "engine/PageLinks.h"

#include <cassert>

#include "engine/Cp1251.h"

namespace quillmere {
namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

} // namespace

std::string PercentEncode(std::string_view utf8)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string result;
    result.reserve(utf8.size());
    for (const char c : utf8) {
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
    text += "<a href=\"";
    text += PageHref(leaf);
    text += "\">";
    text += label;
    text += "</a>";
}

std::string PageLinksLine(std::span<const std::string> leaves, std::size_t current)
{
    assert(current < leaves.size());
    if (leaves.size() < 2)
        return {};
    static const std::string kPrevious = Utf8ToCp1251("&larr; Предыдущая");
    static const std::string kNext = Utf8ToCp1251("Следующая &rarr;");
    std::string line = "<p>";
    if (current > 0) {
        AppendPageLink(line, leaves[current - 1], kPrevious);
        line += ' ';
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (i > 0)
            line += ' ';
        const std::string number = std::to_string(i + 1);
        if (i == current)
            line += "<b>" + number + "</b>";
        else
            AppendPageLink(line, leaves[i], number);
    }
    if (current + 1 < leaves.size()) {
        line += ' ';
        AppendPageLink(line, leaves[current + 1], kNext);
    }
    line += "</p>";
    return line;
}

} // namespace quillmere
