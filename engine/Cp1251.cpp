// Text from Windows-1251 into UTF-8, and the case folding of the code page.
#include "engine/Cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/Cp1251CodePoints.h"
#include "engine/Cp1251Letters.h"

namespace quillmere {
namespace {

constexpr std::array<unsigned char, 256> MakeLowerTable()
{
    std::array<unsigned char, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c + 32);
    for (int c = 0xC0; c <= 0xDF; ++c)
        table[c] = static_cast<unsigned char>(c + 32);
    // The capitals of the upper half whose small letters sit elsewhere in the code page.
    constexpr unsigned char pairs[][2] = {
        { 0x80, 0x90 },
        { 0x81, 0x83 },
        { 0x8A, 0x9A },
        { 0x8C, 0x9C },
        { 0x8D, 0x9D },
        { 0x8E, 0x9E },
        { 0x8F, 0x9F },
        { 0xA1, 0xA2 },
        { 0xA3, 0xBC },
        { 0xA5, 0xB4 },
        { 0xA8, 0xB8 },
        { 0xAA, 0xBA },
        { 0xAF, 0xBF },
        { 0xB2, 0xB3 },
        { 0xBD, 0xBE },
    };
    for (const auto& pair : pairs)
        table[pair[0]] = pair[1];
    return table;
}

constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

// Also run at compile time, to build the table of every byte's UTF-8 form.
constexpr std::size_t WriteUtf8(char32_t codePoint, char* out)
{
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

} // namespace

std::size_t EncodeUtf8(char32_t codePoint, char* out) { return WriteUtf8(codePoint, out); }

void AppendUtf8(std::string& out, char32_t codePoint)
{
    char bytes[4];
    out.append(bytes, EncodeUtf8(codePoint, bytes));
}

namespace {

// The UTF-8 form of every byte, so whole pages convert by table lookups alone.
constexpr Utf8Table MakeUtf8Table()
{
    Utf8Table table {};
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t cp = Cp1251CodePoint(static_cast<unsigned char>(byte));
        Utf8OfByte& entry = table[static_cast<std::size_t>(byte)];
        char bytes[4] {};
        entry.size = static_cast<std::uint8_t>(WriteUtf8(cp, bytes));
        entry.bytes = { bytes[0], bytes[1], bytes[2] };
    }
    return table;
}

constexpr Utf8Table kUtf8OfByte = MakeUtf8Table();

void AppendPieceAsUtf8(std::string& out, std::string_view cp1251)
{
    const std::size_t start = out.size();
    out.resize(start + Cp1251AsUtf8Room(cp1251.size()));
    char* const to = WriteCp1251AsUtf8(cp1251, out.data() + start);
    out.resize(static_cast<std::size_t>(to - out.data()));
}

} // namespace

char* WriteCp1251AsUtf8(std::string_view cp1251, char* to)
{
    static_assert(sizeof(Utf8OfByte) == 4);
    // Sixteen bytes at a time where the processor can; the rest, or all where it cannot, eight
    // ASCII bytes at a time, and any other byte as a whole table entry, the end moved by its
    // size: no branch per character.
    const char* from = cp1251.data();
    const char* const end = from + cp1251.size();
    const Utf8Written sixteens = WriteSixteensAsUtf8(from, end, to, kUtf8OfByte);
    from = sixteens.from;
    to = sixteens.to;
    const auto putCharacter = [&to](char c) {
        const Utf8OfByte& entry = kUtf8OfByte[static_cast<unsigned char>(c)];
        std::memcpy(to, &entry, sizeof entry);
        to += entry.size;
    };
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    constexpr std::size_t kWord = sizeof kHighBits;
    for (; static_cast<std::size_t>(end - from) >= kWord; from += kWord) {
        std::uint64_t word;
        std::memcpy(&word, from, kWord);
        if ((word & kHighBits) == 0) {
            std::memcpy(to, &word, kWord);
            to += kWord;
            continue;
        }
        for (std::size_t i = 0; i < kWord; ++i)
            putCharacter(from[i]);
    }
    for (; from < end; ++from)
        putCharacter(*from);
    return to;
}

void AppendCp1251AsUtf8(std::string& out, std::string_view cp1251)
{
    // A piece at a time, so that the room taken past what is written stays small however long
    // the text (an index of ten thousand pages is megabytes).
    constexpr std::size_t kPiece = std::size_t { 16 } << 10;
    for (std::size_t at = 0; at < cp1251.size(); at += kPiece)
        AppendPieceAsUtf8(out, cp1251.substr(at, kPiece));
}

std::string Cp1251ToUtf8(std::string_view cp1251)
{
    std::string out;
    AppendCp1251AsUtf8(out, cp1251);
    out.shrink_to_fit(); // a text kept holds no room for the longest forms
    return out;
}

char FoldCase(char cp1251) { return static_cast<char>(kLower[static_cast<unsigned char>(cp1251)]); }

std::string FoldCase(std::string_view cp1251)
{
    std::string out(cp1251);
    for (char& c : out)
        c = FoldCase(c);
    return out;
}

} // namespace quillmere
