#pragma once

#include <cstddef>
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
// The same, appended to `out`.
void AppendCp1251AsUtf8(std::string& out, std::string_view cp1251);
// The room WriteCp1251AsUtf8 needs for `bytes` bytes: three for each, and one more.
constexpr std::size_t Cp1251AsUtf8Room(std::size_t bytes) { return bytes * 3 + 1; }
// The same into room of that size at `to`, which is left undefined past what is written;
// returns the end of what was written.
char* WriteCp1251AsUtf8(std::string_view cp1251, char* to);

// A malformed UTF-8 sequence counts as one unmappable character per bad byte.
std::string Utf8ToCp1251(std::string_view utf8, Unmappable unmappable = Unmappable::Question);
// What the converting form below does with a character whose form passes the room left.
enum class AtRoomEnd {
    StopBefore, // leaves it to a later call with more room
    KeepStart,  // writes the start of its form that fits: a text cut at a length, as a cap cuts
};
struct Cp1251Written {
    std::size_t bytes; // written to the room
    std::size_t used;  // of the UTF-8: the sequences whose forms were written whole
};
// The same conversion into out[0, room), stopping when the room or the text ends; the texts
// converted piece by piece at sequence boundaries are those converted whole. Bytes of the room
// past those written may be overwritten.
Cp1251Written Utf8ToCp1251(
    std::string_view utf8, char* out, std::size_t room, Unmappable unmappable, AtRoomEnd atRoomEnd);

// The Windows-1251 byte of a Unicode code point, or -1 when the code page lacks it.
int CodePointToCp1251(char32_t codePoint);

// The longest text EncodeCp1251 writes: the reference of U+10FFFF, "&#1114111;".
constexpr std::size_t kMaxCp1251Form = 10;
// Writes a code point below 0x110000 as Windows-1251 to `out`, which has room for kMaxCp1251Form
// bytes: its byte, or the decimal character reference "&#N;" when the code page lacks it, so no
// character is lost on a page. Returns how many bytes it wrote.
std::size_t EncodeCp1251(char32_t codePoint, char* out);
// The same, appended to the text. ASCII and the Russian letters take no call: the readers append
// every character of every cell this way.
inline void AppendCp1251(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint >= 0x0410 && codePoint <= 0x044F) {
        out += static_cast<char>(0xC0 + (codePoint - 0x0410));
    } else {
        char bytes[kMaxCp1251Form];
        out.append(bytes, EncodeCp1251(codePoint, bytes));
    }
}

// Lower case for the letters of Windows-1251: Latin A-Z and every Cyrillic capital of the code
// page (Ё, Ђ, Ў, Ґ ... included). Other bytes are returned unchanged.
char FoldCase(char cp1251);
std::string FoldCase(std::string_view cp1251);

// Writes the UTF-8 form of a code point below 0x110000 to `out`, which has room for four bytes,
// and returns how many bytes it wrote. Surrogate code points are encoded like any other.
std::size_t EncodeUtf8(char32_t codePoint, char* out);
// The same, appended to the text.
void AppendUtf8(std::string& out, char32_t codePoint);

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace quillmere
