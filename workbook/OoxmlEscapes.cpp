/*
 * Turns _xHHHH_ escapes back into UTF-8 in one pass. The call for whole text runs the piecewise
 * one with EscapesEnd::Here; with Later, a caller must put the bytes past the returned count in
 * front of its next piece.
 */
#include "workbook/OoxmlEscapes.h"

#include <algorithm>
#include <optional>

#include "engine/Cp1251.h"

namespace quillmere {

namespace {

constexpr std::size_t kEscapeLength = 7; // "_xHHHH_"

// The code unit of an escape at `at`, or nullopt when there is none.
std::optional<char32_t> EscapeAt(std::string_view text, std::size_t at)
{
    // The subtraction cannot wrap: callers pass a position no greater than the size, and at the
    // very end it gives 0, so no escape.
    if (text.size() - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x'
        || text[at + 6] != '_')
        return std::nullopt;
    char32_t unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = HexDigitValue(text[k]);
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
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
    DecodeOoxmlEscapes(text, out, EscapesEnd::Here);
    return out;
}

std::size_t DecodeOoxmlEscapes(std::string_view text, std::string& out, EscapesEnd end)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t mark = std::min(text.find('_', i), text.size());
        out.append(text, i, mark - i);
        i = mark;
        // Two escapes decide a pair; with fewer bytes the next piece may still complete them.
        if (i == text.size() || (end == EscapesEnd::Later && text.size() - i < 2 * kEscapeLength))
            break;
        const std::optional<char32_t> unit = EscapeAt(text, i);
        if (!unit) {
            out += text[i++];
            continue;
        }
        // Decoded output is not scanned again: "_x005F_x000D_" gives "_" and then the plain text
        // "x000D_".
        i += kEscapeLength;
        if (IsHighSurrogate(*unit)) {
            const std::optional<char32_t> low = EscapeAt(text, i);
            if (low && IsLowSurrogate(*low)) {
                // For D801 and DC05 this is 0x10000 + (1 << 10) + 5 = 0x10405.
                AppendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                i += kEscapeLength;
                continue;
            }
        }
        // After a lone high surrogate only its own seven bytes are consumed, so an ordinary escape
        // behind it is decoded on the next turn.
        if (IsHighSurrogate(*unit) || IsLowSurrogate(*unit))
            out += '?';
        else
            AppendUtf8(out, *unit);
    }
    return i;
}

} // namespace quillmere
