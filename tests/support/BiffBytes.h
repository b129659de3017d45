// Pieces of a BIFF stream, little-endian, for building records no writer at hand produces.
#pragma once

#include <cstring>
#include <string>

namespace quillmere {

inline std::string U16(unsigned value)
{
    return { static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF) };
}
inline std::string U32(unsigned value) { return U16(value & 0xFFFF) + U16(value >> 16); }
inline std::string F64(double value)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}
// A record: its id, the length of its body, the body.
inline std::string Record(unsigned id, const std::string& body)
{
    return U16(id) + U16(static_cast<unsigned>(body.size())) + body;
}
// The row, column (from 0) and cell format that every cell record starts with.
inline std::string Cell(unsigned row, unsigned column, unsigned xf)
{
    return U16(row) + U16(column) + U16(xf);
}

} // namespace quillmere
