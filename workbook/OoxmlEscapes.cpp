#include "workbook/OoxmlEscapes.h"

#include <optional>

namespace quillmere {

namespace {

constexpr std::size_t kEscapeLength = 7; // "_xHHHH_"

// The code unit of an escape at `at`, or nullopt when there is none.
std::optional<char32_t> EscapeAt(std::string_view text, std::size_t at)
{
    if (text.size() - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x'
        || text[at + 6] != '_')
        return std::nullopt;
    char32_t unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

} // namespace

std::string DecodeOoxmlEscapes(std::string_view text)
{
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> unit = EscapeAt(text, i);
        if (!unit) {
            out += text[i++];
            continue;
        }
        i += kEscapeLength;
        if (IsHighSurrogate(*unit)) {
            const std::optional<char32_t> low = EscapeAt(text, i);
            if (low && IsLowSurrogate(*low)) {
                AppendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                i += kEscapeLength;
                continue;
            }
        }
        if (IsHighSurrogate(*unit) || IsLowSurrogate(*unit))
            out += '?';
        else
            AppendUtf8(out, *unit);
    }
    return out;
}

} // namespace quillmere
