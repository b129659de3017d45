// The value of an .xlsx cell as the sheet's reader collects it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "workbook/SheetStore.h"

namespace quillmere {

// What a cell's `t` attribute makes of its value.
enum class XlsxValueType {
    Number,
    SharedString,
    InlineString,
    FormulaString,
    Boolean,
    Error,
    IsoDate
};

// The type a `t` attribute names; a cell without one, or with one of no known type, is a number.
inline XlsxValueType XlsxValueTypeOf(const std::string_view* type)
{
    if (!type)
        return XlsxValueType::Number;
    const std::string_view t = *type;
    if (t.size() == 1) { // by its one letter: nearly every typed cell is a shared string
        switch (t[0]) {
        case 's':
            return XlsxValueType::SharedString;
        case 'b':
            return XlsxValueType::Boolean;
        case 'e':
            return XlsxValueType::Error;
        case 'd':
            return XlsxValueType::IsoDate;
        default:
            return XlsxValueType::Number;
        }
    }
    if (t == "inlineStr")
        return XlsxValueType::InlineString;
    if (t == "str")
        return XlsxValueType::FormulaString;
    return XlsxValueType::Number;
}

// The index of a shared string written as up to ten digits, the form every application writes;
// false for any other form (blanks, a sign, more digits) and for one past 32 bits.
inline bool PlainStringIndex(std::string_view text, std::uint32_t& index)
{
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned { '0' };
        if (digit > 9)
            return false;
        value = value * 10 + digit;
    }
    if (value > std::numeric_limits<std::uint32_t>::max())
        return false;
    index = static_cast<std::uint32_t>(value);
    return true;
}

// The text of a <v>, in room that is kept from cell to cell: nearly every value is a few bytes,
// copied without a call.
class ValueText final {
public:
    // A <v> keeps no more than this: no number is that long, and a text shown as written keeps its
    // first SheetStore::kMaxCellText bytes once stored, which this many bytes always give (an
    // escape, the longest way to write a character, takes seven).
    static constexpr std::size_t kMaxBytes = 8 * SheetStore::kMaxCellText;

    void Clear() { m_size = 0; }
    // Appends what fits under kMaxBytes.
    void Append(std::string_view text)
    {
        const std::size_t bytes = std::min(text.size(), kMaxBytes - m_size);
        if (bytes > m_room.size() - m_size - kSlack) [[unlikely]]
            Grow(bytes);
        char* to = m_room.data() + m_size;
        const char* from = text.data();
        // Copies that may overlap take any length up to 16 without reading past it.
        if (bytes >= 8 && bytes <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + bytes - 8, from + bytes - 8, 8);
        } else if (bytes >= 4 && bytes < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + bytes - 4, from + bytes - 4, 4);
        } else if (bytes > 0 && bytes < 4) {
            to[0] = from[0];
            to[bytes / 2] = from[bytes / 2];
            to[bytes - 1] = from[bytes - 1];
        } else if (bytes > 16) {
            std::memcpy(to, from, bytes);
        }
        m_size += bytes;
    }
    std::string_view View() const { return { m_room.data(), m_size }; }
    // The value as the index of a shared string, when it is written as up to ten digits
    // (PlainStringIndex); up to eight are read as one word.
    bool StringIndex(std::uint32_t& index) const
    {
        if (m_size == 0 || m_size > 8)
            return PlainStringIndex(View(), index);
        std::uint64_t word;
        std::memcpy(&word, m_room.data(), 8); // the slack past the value is read, then replaced
        // The first digit is the lowest byte: the value is moved to the top, '0's fill below.
        const unsigned fill = 8 * static_cast<unsigned>(8 - m_size);
        constexpr std::uint64_t kZeros = 0x3030303030303030u;
        if (fill > 0)
            word = word << fill | kZeros >> (64 - fill);
        const std::uint64_t digits = word - kZeros;
        // A byte below '0' borrows or wraps to 0x80 and up; one above '9' reaches 0x80 by 0x76.
        if (((digits | (digits + 0x7676767676767676u)) & 0x8080808080808080u) != 0)
            return false;
        // Pairs, then fours, then the eight digits.
        std::uint64_t value = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
        value = (value * 100 + (value >> 16)) & 0x0000FFFF0000FFFFu;
        value = (value * 10000 + (value >> 32)) & 0xFFFFFFFFu;
        index = static_cast<std::uint32_t>(value);
        return true;
    }
    char* Data() { return m_room.data(); }
    bool Empty() const { return m_size == 0; }

private:
    // Room kept past the value, for StringIndex to read a word.
    static constexpr std::size_t kSlack = 8;

    [[gnu::noinline]] void Grow(std::size_t bytes)
    {
        m_room.resize(std::max(m_room.size() * 2, m_size + bytes + kSlack));
    }

    std::string m_room = std::string(64, '\0'); // its size is the room, not the text's
    std::size_t m_size = 0;
};

} // namespace quillmere
