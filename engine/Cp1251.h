#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere {

// What Utf8ToCp1251 does with a character that Windows-1251 lacks.
enum class Unmappable {
    Question,           // becomes '?'
    CharacterReference, // becomes an HTML numeric character reference such as "&#8381;"
};

// Every byte maps to one character, so this never fails and round-trips through Utf8ToCp1251.
// The one byte that Windows-1251 leaves undefined (0x98) maps to U+0098.
std::string Cp1251ToUtf8(std::string_view cp1251);

// A malformed UTF-8 sequence counts as one unmappable character per bad byte.
std::string Utf8ToCp1251(std::string_view utf8, Unmappable unmappable = Unmappable::Question);

// The Windows-1251 byte of a Unicode code point, or -1 when the code page lacks it.
int CodePointToCp1251(char32_t codePoint);

// Lower case for the letters of Windows-1251: Latin A-Z and every Cyrillic capital of the code
// page (Ё, Ђ, Ў, Ґ ... included). Other bytes are returned unchanged.
char FoldCase(char cp1251);
std::string FoldCase(std::string_view cp1251);

} // namespace quillmere
