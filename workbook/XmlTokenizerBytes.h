#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillmere::xml_bytes {

// Byte classes, UTF-8 checks and small scans that the tokenizer's parts share; nothing else
// includes this.

using Ptr = const unsigned char*;

// Byte classes of the scanning loops: a byte the loop may pass over without a second look.
enum : unsigned char {
    kPlain = 1,
    kNameAscii = 2,
    kNameHigh = 4,
    kNameStart = 8,
    kAttrPlain = 16,
    kBlank = 32,
};

inline constexpr std::array<unsigned char, 256> kClass = [] {
    std::array<unsigned char, 256> table {};
    for (int c = 0; c < 256; ++c) {
        unsigned char bits = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if ((c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != ']' && c != '\r') || c == '\t'
            || c == '\n')
            bits |= kPlain;
        if (letter || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.')
            bits |= kNameAscii;
        if (c >= 0x80)
            bits |= kNameHigh | kNameStart;
        if (letter || c == '_' || c == ':')
            bits |= kNameStart;
        if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'')
            bits |= kAttrPlain;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= kBlank;
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

inline bool IsBlank(unsigned char c) { return kClass[c] & kBlank; }

inline Ptr SkipBlanks(Ptr p, Ptr end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// Whether [p, end) could still grow into `word`, or already starts with it.
enum class Prefix { No, Partly, Whole };
inline Prefix StartsWith(Ptr p, Ptr end, std::string_view word)
{
    const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(end - p), word.size());
    if (std::memcmp(p, word.data(), have) != 0)
        return Prefix::No;
    return have == word.size() ? Prefix::Whole : Prefix::Partly;
}

inline Ptr Find(Ptr p, Ptr end, std::string_view what)
{
    const void* found = memmem(p, static_cast<std::size_t>(end - p), what.data(), what.size());
    return found ? static_cast<Ptr>(found) : nullptr;
}

// The length of the UTF-8 sequence of an XML character that starts at p (a byte >= 0x80);
// 0 when it is not one, -1 when the bytes end inside it.
inline int Utf8Length(Ptr p, Ptr end)
{
    const unsigned char lead = *p;
    int length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end)
            return -1;
        if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF))
            return 0;
    }
    // U+FFFE and U+FFFF are no characters.
    if (lead == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
        return 0;
    return length;
}

// Line feeds are rare in these parts, so memchr finds them faster than a count of every byte.
inline std::uint64_t CountLines(Ptr p, Ptr end)
{
    std::uint64_t lines = 0;
    while (p < end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!found)
            break;
        ++lines;
        p = static_cast<Ptr>(found) + 1;
    }
    return lines;
}

inline std::string_view View(Ptr from, Ptr to)
{
    return std::string_view(
        reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
}

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

} // namespace quillmere::xml_bytes
