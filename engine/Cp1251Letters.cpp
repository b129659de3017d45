#include "engine/Cp1251Letters.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLMERE_LETTERS_SSSE3 1
#endif

namespace quillmere {
namespace {

#if defined(QUILLMERE_LETTERS_SSSE3)

// Every character is first spread to two bytes: a letter to its UTF-8 form, ASCII to any byte
// and itself. For each set of ASCII places among eight characters (bit i: character i is
// ASCII), a shuffle keeps both bytes of each letter and the second of each ASCII character.
struct Shuffles {
    std::array<std::array<std::uint8_t, 16>, 256> order {};
    std::array<std::uint8_t, 256> size {};
};

constexpr Shuffles MakeShuffles()
{
    Shuffles table;
    for (unsigned ascii = 0; ascii < 256; ++ascii) {
        std::array<std::uint8_t, 16>& order = table.order[ascii];
        unsigned kept = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((ascii >> i & 1) == 0)
                order[kept++] = static_cast<std::uint8_t>(2 * i);
            order[kept++] = static_cast<std::uint8_t>(2 * i + 1);
        }
        table.size[ascii] = static_cast<std::uint8_t>(kept);
        while (kept < 16)
            order[kept++] = 0x80; // a zero byte, overwritten by what follows
    }
    return table;
}

constexpr Shuffles kShuffles = MakeShuffles();

__attribute__((target("ssse3"))) char* PutEight(__m128i spread, unsigned ascii, char* to)
{
    const __m128i order
        = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kShuffles.order[ascii]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(spread, order));
    return to + kShuffles.size[ascii];
}

// Eight characters by whole table entries, each end moved by the entry's size.
char* PutEightByTable(const char* from, char* to, const Utf8Table& table)
{
    for (int i = 0; i < 8; ++i) {
        const Utf8OfByte& entry = table[static_cast<unsigned char>(from[i])];
        std::memcpy(to, &entry, sizeof entry);
        to += entry.size;
    }
    return to;
}

// А to п (0xC0 to 0xEF) are D0 90 to D0 BF in UTF-8, р to я (0xF0 to 0xFF) D1 80 to D1 8F.
__attribute__((target("ssse3"))) Utf8Written Ssse3(
    const char* from, const char* end, char* to, const Utf8Table& table)
{
    const __m128i zero = _mm_setzero_si128();
    // subs_epu8(first, b) is zero for any b from `first` on.
    const __m128i firstLetter = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i firstSecondHalf = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i firstLead = _mm_set1_epi8(static_cast<char>(0xD0));
    const __m128i firstShift = _mm_set1_epi8(0x30);
    const __m128i moreShift = _mm_set1_epi8(0x40);
    for (; end - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i high = _mm_cmplt_epi8(bytes, zero);
        const unsigned highMask = static_cast<unsigned>(_mm_movemask_epi8(high));
        if (highMask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
            to += 16;
            continue;
        }
        const __m128i letter = _mm_cmpeq_epi8(_mm_subs_epu8(firstLetter, bytes), zero);
        // The other characters of 0x80 to 0xBF go by the table, eight with them.
        const unsigned other
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(letter, high)));
        const __m128i secondHalf = _mm_cmpeq_epi8(_mm_subs_epu8(firstSecondHalf, bytes), zero);
        const __m128i lead = _mm_sub_epi8(firstLead, secondHalf); // D0, or D1 for р to я
        const __m128i shift = _mm_add_epi8(firstShift, _mm_and_si128(secondHalf, moreShift));
        const __m128i trail = _mm_or_si128(
            _mm_and_si128(letter, _mm_sub_epi8(bytes, shift)), _mm_andnot_si128(letter, bytes));
        const unsigned ascii = ~highMask & 0xFFFF;
        to = (other & 0xFF) != 0 ? PutEightByTable(from, to, table)
                                 : PutEight(_mm_unpacklo_epi8(lead, trail), ascii & 0xFF, to);
        to = (other >> 8) != 0 ? PutEightByTable(from + 8, to, table)
                               : PutEight(_mm_unpackhi_epi8(lead, trail), ascii >> 8, to);
    }
    return { from, to };
}

#endif

} // namespace

Utf8Written WriteSixteensAsUtf8(const char* from, const char* end, char* to, const Utf8Table& table)
{
#if defined(QUILLMERE_LETTERS_SSSE3)
    static const bool hasSsse3 = __builtin_cpu_supports("ssse3");
    if (hasSsse3)
        return Ssse3(from, end, to, table);
#endif
    (void)table;
    return { from, to };
}

} // namespace quillmere
