// Text from UTF-8 into Windows-1251: each code point's byte, or its character reference.
#include "engine/Cp1251.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Cp1251CodePoints.h"

namespace quillmere {
namespace {

// Decodes one UTF-8 sequence at text[pos]; advances pos. Returns U+FFFD for a bad byte, which
// consumes that byte alone. Overlong forms, surrogates and values past U+10FFFF are bad.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return cp;
}

// The bytes of the code points from First up to Last. Three such ranges hold every character of
// the upper half, so no lookup searches; the round trip of every byte checks that they do.
template <char32_t First, char32_t Last> class ReverseRange {
public:
    // -1 outside the range and for a code point of it that the code page lacks.
    static int ByteOf(char32_t cp)
    {
        if (cp < First || cp > Last || kBytes[cp - First] == 0)
            return -1;
        return kBytes[cp - First];
    }

private:
    static constexpr std::array<unsigned char, Last - First + 1> Make()
    {
        std::array<unsigned char, Last - First + 1> table {};
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const char32_t cp = Cp1251CodePoint(static_cast<unsigned char>(byte));
            if (cp >= First && cp <= Last)
                table[cp - First] = static_cast<unsigned char>(byte);
        }
        return table;
    }
    static constexpr std::array<unsigned char, Last - First + 1> kBytes = Make();
};

} // namespace

int CodePointToCp1251(char32_t codePoint)
{
    if (codePoint < 0x80)
        return static_cast<int>(codePoint);
    if (codePoint <= 0x00BB)
        return ReverseRange<0x0080, 0x00BB>::ByteOf(codePoint);
    if (codePoint <= 0x0491)
        return ReverseRange<0x0401, 0x0491>::ByteOf(codePoint);
    return ReverseRange<0x2013, 0x2122>::ByteOf(codePoint);
}

std::size_t EncodeCp1251(char32_t codePoint, char* out)
{
    if (const int byte = CodePointToCp1251(codePoint); byte >= 0) {
        *out = static_cast<char>(byte);
        return 1;
    }
    char* end = out + kMaxCp1251Form - 1;
    *out = '&';
    out[1] = '#';
    char* last = std::to_chars(out + 2, end, static_cast<std::uint32_t>(codePoint)).ptr;
    *last++ = ';';
    return static_cast<std::size_t>(last - out);
}

namespace {

// The byte of each code point that UTF-8 writes in two bytes (U+0080 to U+04FF), 0 where the
// code page lacks it: the Russian letters, Ё and ё, the quotes « » and most other characters of
// the upper half take one lookup.
constexpr std::array<unsigned char, 0x500 - 0x80> MakeTwoByteForms()
{
    std::array<unsigned char, 0x500 - 0x80> table {};
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char32_t cp = Cp1251CodePoint(static_cast<unsigned char>(byte));
        if (cp >= 0x80 && cp < 0x500)
            table[cp - 0x80] = static_cast<unsigned char>(byte);
    }
    return table;
}
constexpr std::array<unsigned char, 0x500 - 0x80> kTwoByteForms = MakeTwoByteForms();

// The form of the sequence at utf8[pos], one that is neither ASCII nor in kTwoByteForms: written
// to `out`, which has room for kMaxCp1251Form bytes; `pos` steps past the sequence.
std::size_t OtherCp1251Form(
    std::string_view utf8, std::size_t& pos, Unmappable unmappable, char* out)
{
    const std::size_t start = pos;
    const char32_t cp = DecodeUtf8(utf8, pos);
    const bool malformed
        = cp == 0xFFFD && !(pos - start == 3 && utf8.substr(start, 3) == "\xEF\xBF\xBD");
    if (!malformed && unmappable == Unmappable::CharacterReference)
        return EncodeCp1251(cp, out);
    const int byte = malformed ? -1 : CodePointToCp1251(cp);
    *out = byte >= 0 ? static_cast<char>(byte) : '?';
    return 1;
}

#if defined(__SSE2__)
// Sixteen bytes at a time where a text has that many left and the room as many: the ASCII that
// starts them, copied whole, or the Russian letters (U+0410 to U+044F, two bytes each) that do,
// whose bytes are 0xC0 onwards in their order. Writes all sixteen or eight bytes of `out`;
// `pos` and `length` step past what it took. False when the bytes start with neither.
bool ConvertBlock(const char* utf8, std::size_t& pos, char* out, std::size_t& length)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8 + pos));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if ((high & 1) == 0) {
        const auto ascii = static_cast<std::size_t>(std::countr_zero(high | 0x10000u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), block);
        pos += ascii;
        length += ascii;
        return true;
    }
    // As eight pairs: a lead D0 or D1 and a trail 80 to BF, whose ((lead & 1) << 6) | (trail &
    // 0x3F) lies in 0x10 to 0x4F exactly for the letters; their byte is that plus 0xB0.
    const __m128i lead = _mm_and_si128(block, _mm_set1_epi16(0x00FF));
    const __m128i trail = _mm_srli_epi16(block, 8);
    const __m128i leadOk
        = _mm_cmpeq_epi16(_mm_and_si128(lead, _mm_set1_epi16(0xFE)), _mm_set1_epi16(0xD0));
    const __m128i trailOk
        = _mm_cmpeq_epi16(_mm_and_si128(trail, _mm_set1_epi16(0xC0)), _mm_set1_epi16(0x80));
    const __m128i value = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(1)), 6),
        _mm_and_si128(trail, _mm_set1_epi16(0x3F)));
    const __m128i inRange = _mm_and_si128(
        _mm_cmpgt_epi16(value, _mm_set1_epi16(0x0F)), _mm_cmplt_epi16(value, _mm_set1_epi16(0x50)));
    const auto letterMask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(leadOk, trailOk), inRange)));
    const auto letters = static_cast<std::size_t>(std::countr_one(letterMask)) / 2;
    if (letters == 0)
        return false;
    const __m128i bytes = _mm_add_epi16(value, _mm_set1_epi16(0xB0));
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(out + length), _mm_packus_epi16(bytes, _mm_setzero_si128()));
    pos += 2 * letters;
    length += letters;
    return true;
}
#endif

} // namespace

Cp1251Written Utf8ToCp1251(
    std::string_view utf8, char* out, std::size_t room, Unmappable unmappable, AtRoomEnd atRoomEnd)
{
    const std::size_t size = utf8.size();
    std::size_t length = 0;
    std::size_t pos = 0;
    while (pos < size && length < room) {
#if defined(__SSE2__)
        if (size - pos >= 16 && room - length >= 16 && ConvertBlock(utf8.data(), pos, out, length))
            continue;
#endif
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        // The common cases, kept cheap: ASCII, eight bytes at a time where it can, then the
        // characters of kTwoByteForms.
        if (lead < 0x80) {
            if (size - pos >= 8 && room - length >= 8) {
                std::uint64_t word;
                std::memcpy(&word, utf8.data() + pos, 8);
                if ((word & 0x8080808080808080u) == 0) {
                    std::memcpy(out + length, &word, 8);
                    pos += 8;
                    length += 8;
                    continue;
                }
            }
            out[length++] = static_cast<char>(lead);
            ++pos;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xD3 && pos + 1 < size) {
            const auto trail = static_cast<unsigned char>(utf8[pos + 1]);
            const auto cp = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
            if ((trail & 0xC0) == 0x80 && kTwoByteForms[cp - 0x80] != 0) {
                out[length++] = static_cast<char>(kTwoByteForms[cp - 0x80]);
                pos += 2;
                continue;
            }
        }
        char form[kMaxCp1251Form];
        std::size_t next = pos;
        const std::size_t formSize = OtherCp1251Form(utf8, next, unmappable, form);
        if (formSize > room - length) {
            if (atRoomEnd == AtRoomEnd::KeepStart) {
                std::memcpy(out + length, form, room - length);
                length = room;
            }
            break;
        }
        std::memcpy(out + length, form, formSize);
        length += formSize;
        pos = next;
    }
    return { length, pos };
}

std::string Utf8ToCp1251(std::string_view utf8, Unmappable unmappable)
{
    // Each sequence gives at most one byte, a character reference aside: room of the input's
    // size takes most texts at once.
    std::string out(utf8.size(), '\0');
    std::size_t length = 0;
    for (;;) {
        const auto [written, used] = Utf8ToCp1251(
            utf8, out.data() + length, out.size() - length, unmappable, AtRoomEnd::StopBefore);
        length += written;
        utf8.remove_prefix(used);
        if (utf8.empty())
            break;
        out.resize(length + utf8.size() + kMaxCp1251Form);
    }
    out.resize(length);
    return out;
}

} // namespace quillmere
