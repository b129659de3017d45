// The cell references of a worksheet part ("B3"), and the quick read of those in a known row.
#include "workbook/XlsxSheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillmere {

namespace {

// The number of letters that start the reference, with the column they name; 0 when there are
// none, more than three, or they name a column past the sheet's edge.
inline std::size_t ColumnLetters(std::string_view reference, int& column)
{
    const char* p = reference.data();
    const char* const lettersEnd = p + std::min<std::size_t>(reference.size(), 4);
    column = 0;
    for (; p < lettersEnd; ++p) {
        // Setting bit 5 folds upper case to lower case and moves no other byte onto a letter.
        const unsigned letter = (static_cast<unsigned char>(*p) | 0x20u) - 'a';
        if (letter >= 26)
            break;
        column = column * 26 + static_cast<int>(letter) + 1;
    }
    const std::size_t letters = static_cast<std::size_t>(p - reference.data());
    return letters > 3 || column > kXlsxMaxColumns ? 0 : letters;
}

// Whether the `size` bytes (at most 8) at `a` and `b` are equal: from four bytes on by two words
// that overlap, since a call of memcmp would cost more than the compare.
inline bool SameFewBytes(const char* a, const char* b, std::size_t size)
{
    if (size >= 4) {
        std::uint32_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&a1, a + size - 4, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&b1, b + size - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

bool ParseCellReference(std::string_view reference, int& row, int& column)
{
    const std::size_t letters = ColumnLetters(reference, column);
    if (letters == 0 || letters == reference.size())
        return false;
    row = 0;
    for (const char c : reference.substr(letters)) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned { '0' };
        if (digit > 9)
            return false;
        row = row * 10 + static_cast<int>(digit);
        if (row > kXlsxMaxRows)
            return false;
    }
    return row >= 1;
}

void KnownRow::Set(std::string_view rowNumber, int row)
{
    m_size = 0;
    // Only digits that ParseCellReference reads as this very row: no blanks, sign or leading 0.
    if (rowNumber.empty() || rowNumber.size() > sizeof m_digits || rowNumber[0] == '0' || row < 1
        || row > kXlsxMaxRows)
        return;
    for (const char c : rowNumber) {
        if (c < '0' || c > '9')
            return;
    }
    std::copy(rowNumber.begin(), rowNumber.end(), m_digits);
    m_size = rowNumber.size();
    m_row = row;
}

bool KnownRow::ParseCellReference(std::string_view reference, int& row, int& column) const
{
    // One capital letter and the row's digits: nearly every reference of a sheet of few columns.
    if (m_size != 0 && reference.size() == m_size + 1) {
        const unsigned letter = static_cast<unsigned char>(reference[0]) - unsigned { 'A' };
        if (letter < 26 && SameFewBytes(m_digits, reference.data() + 1, m_size)) {
            column = static_cast<int>(letter) + 1;
            row = m_row;
            return true;
        }
    }
    const std::size_t letters = ColumnLetters(reference, column);
    if (letters != 0 && m_size != 0 && reference.size() - letters == m_size
        && SameFewBytes(m_digits, reference.data() + letters, m_size)) {
        row = m_row;
        return true;
    }
    return quillmere::ParseCellReference(reference, row, column);
}

} // namespace quillmere
