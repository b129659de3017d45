// The Windows-1251 text of one cell built from UTF-8 pieces, kept within the store's cap.
#include "workbook/CappedText.h"

#include <algorithm>

#include "workbook/CellValues.h"

namespace quillmere {

std::size_t CappedText::Room(std::size_t bytes)
{
    const std::size_t room = SheetStore::kMaxCellText - m_text.size();
    if (bytes <= room)
        return bytes;
    m_cut = true;
    return room;
}

void CappedText::Append(std::string_view utf8)
{
    // Converted a slice at a time, so that text past the cap is never converted and a slice's
    // converted form stays small; slices end between characters, so they convert as the whole.
    constexpr std::size_t kSlice = 64 << 10;
    while (!utf8.empty()) {
        if (m_text.size() == SheetStore::kMaxCellText) {
            m_cut = true;
            return;
        }
        std::size_t length = std::min(utf8.size(), kSlice);
        while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            ++length;
        const std::string slice = ToCp1251Text(utf8.substr(0, length));
        m_text.append(slice, 0, Room(slice.size()));
        utf8.remove_prefix(length);
    }
}

void CappedText::AppendSpaces(std::size_t count) { m_text.append(Room(count), ' '); }

} // namespace quillmere
