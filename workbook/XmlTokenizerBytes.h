#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmere::xml_bytes {

// Byte classes, UTF-8 checks and small scans that the tokenizer's parts share; nothing else
// includes this.

using Ptr = const unsigned char*;

inline std::string_view View(Ptr from, Ptr to)
{
    return std::string_view(
        reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
}

// Byte classes of the scanning loops: a byte the loop may pass over without a second look.
enum : unsigned char {
    kPlain = 1,
    kNameAscii = 2,
    kNameHigh = 4,
    kNameStart = 8,
    kAttrPlain = 16,
    kBlank = 32,
    kAsciiNameStart = 64,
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
            bits |= kNameStart | kAsciiNameStart;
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

// A two-byte UTF-8 character (Cyrillic among them), checked without the general length rules.
inline bool IsUtf8Pair(Ptr p, Ptr end)
{
    return p + 1 < end && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80;
}

#if defined(__SSE2__)
// Positions of the bytes among 16 at p that are below 0x20 or past 0x7F, or equal to one of
// the given ASCII bytes, as bits. Signed compares make the bytes past 0x7F negative, so they
// count as below 0x20.
template <char... Stops> inline unsigned StopMask(Ptr p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stops = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    ((stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Stops)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}
#endif

#if defined(__SSE2__)
// Positions of the ASCII name characters (kNameAscii) among 16 bytes, as bits.
inline unsigned NameMask(__m128i bytes)
{
    // Signed compares: bytes past 0x7F are negative, so in no range here.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20)); // upper case to lower
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
        _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    // '-', '.', the digits and ':' are 0x2D-0x3A but for '/'.
    const __m128i middle = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('-' - 1)),
            _mm_cmplt_epi8(bytes, _mm_set1_epi8(':' + 1))));
    const __m128i name
        = _mm_or_si128(_mm_or_si128(letter, middle), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
    return static_cast<unsigned>(_mm_movemask_epi8(name));
}

// Positions of the bytes among 16 at p that are no ASCII name characters, as bits.
inline unsigned NotNameMask(Ptr p)
{
    return ~NameMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) & 0xFFFFu;
}

// Positions of the bytes among 16 that are past ASCII but no part of a whole two-byte UTF-8
// character (lead C2-DF, then a continuation byte) within them, as bits. A lead byte in the last
// place counts as such, since its continuation lies beyond.
inline unsigned NotPairMask(__m128i bytes, unsigned high)
{
    // Signed compares: C2-DF are -62..-33, continuation bytes 80-BF are -128..-65.
    const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC1))),
            _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0))))));
    const auto next
        = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64))));
    const unsigned loneLead = lead & ~(next >> 1);
    const unsigned loneNext = next & ~(lead << 1);
    return (high & ~(lead | next)) | loneLead | loneNext;
}
#endif

// Past the ASCII name characters at p. Most names end within a few bytes, where a loop a byte
// whose branches the processor predicts runs ahead of the data; the long prefixed names of some
// parts go 16 bytes a step.
inline Ptr SkipAsciiName(Ptr p, Ptr end)
{
    for (int i = 0; i < 4; ++i, ++p) {
        if (p == end || !(kClass[*p] & kNameAscii))
            return p;
    }
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (const unsigned mask = NotNameMask(p); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && (kClass[*p] & kNameAscii))
        ++p;
    return p;
}

// Past the bytes of text that need no second look (kPlain), and the two-byte UTF-8 characters
// among them (Cyrillic letters, most of the text past ASCII here): 16 bytes a step where the
// vector unit allows, since such runs are the bulk of most parts. Any other byte past ASCII is
// left for the caller to check.
#if defined(__SSE2__)
// Positions of the bytes among 16 at p where SkipPlainText stops, as bits.
inline unsigned TextStopMask(Ptr p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    // Signed, bytes past 0x7F are below 0x20 too; those are judged apart.
    __m128i stops = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    for (const char c : { '<', '&', ']' })
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops)) & ~high;
    return high != 0 ? mask | NotPairMask(bytes, high) : mask;
}
#endif

inline Ptr SkipPlainText(Ptr p, Ptr end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const unsigned mask = TextStopMask(p);
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += std::countr_zero(mask);
        if (!(kClass[*p] & kPlain)) // tab and line feed stop the vector scan, not the text
            return p;
        ++p;
    }
#endif
    while (p < end && (kClass[*p] & kPlain))
        ++p;
    return p;
}

// Copies the bytes of an attribute value that need no second look (kAttrPlain) from p to out
// and passes them. Where 16 bytes are at hand they are copied whole, plain or not: `out` has
// room, as it never runs ahead of the tag's own bytes.
inline Ptr CopyPlainValue(Ptr p, Ptr end, char*& out)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const unsigned mask = StopMask<'<', '&', '"', '\''>(p);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask != 0) {
            const int plain = std::countr_zero(mask);
            p += plain;
            out += plain;
            return p;
        }
        p += 16;
        out += 16;
    }
#endif
    while (p < end && (kClass[*p] & kAttrPlain))
        *out++ = static_cast<char>(*p++);
    return p;
}

// Past the bytes of an attribute value that need no second look (kAttrPlain), 16 at a time
// where the vector unit allows: values end at bytes that vary, where a loop a byte would guess
// wrong.
[[gnu::always_inline]] inline Ptr SkipPlainValue(Ptr p, Ptr end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (const unsigned mask = StopMask<'<', '&', '"', '\''>(p); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && (kClass[*p] & kAttrPlain))
        ++p;
    return p;
}

#if defined(__SSE2__)
// Whether the `size` bytes (fewer than 32) at `a` are those at `b`, with 32 bytes readable at each.
inline bool SameShortBytes(Ptr a, const char* b, std::size_t size)
{
    const auto same = [a, b](int at) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)))));
    };
    const unsigned want = (1u << size) - 1;
    const unsigned equal = size < 16 ? same(0) : same(0) | same(16) << 16;
    return (equal & want) == want;
}
#endif

// Whether the `size` bytes at `a` are `b`; short ones compared in line, not by a call of memcmp.
inline bool SameBytes(const char* a, std::size_t size, std::string_view b)
{
    if (size != b.size())
        return false;
    if (size > 16)
        return std::memcmp(a, b.data(), size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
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

// Whether two names (never empty) are the same. Most differ in length or first byte, which is
// checked before any call of memcmp.
inline bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

} // namespace quillmere::xml_bytes
