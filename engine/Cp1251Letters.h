#pragma once

#include <array>
#include <cstdint>

namespace quillmere {

// The UTF-8 form of a Windows-1251 byte: its bytes, then how many.
struct Utf8OfByte {
    std::array<char, 3> bytes {};
    std::uint8_t size = 0;
};
using Utf8Table = std::array<Utf8OfByte, 256>;

struct Utf8Written {
    const char* from; // where the conversion stopped in the text
    char* to;         // and in the room
};

// Converts Windows-1251 text to UTF-8 sixteen bytes at a time, by SIMD for sixteen bytes of
// ASCII and the letters А to я (0xC0 to 0xFF), as Russian text is, and eight at a time by
// `table` for others; stops with fewer than sixteen left. `to` has room for 48 bytes a step.
// Converts nothing where the processor lacks the instructions it needs.
Utf8Written WriteSixteensAsUtf8(
    const char* from, const char* end, char* to, const Utf8Table& table);

} // namespace quillmere
