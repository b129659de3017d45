// The Windows-1251 text of one cell built from UTF-8 pieces, kept within the store's cap.
#include "workbook/CappedText.h"

#include <algorithm>
#include <cstring>

#include "engine/Cp1251.h"

namespace quillmere {

std::size_t CappedText::Room(std::size_t bytes)
{
    const std::size_t room = SheetStore::kMaxCellText - m_size;
    if (bytes <= room)
        return bytes;
    m_cut = true;
    return room;
}

char* CappedText::End(std::size_t bytes)
{
    if (m_buffer)
        return m_buffer + m_size;
    if (m_own.size() < m_size + bytes)
        m_own.resize(m_size + bytes);
    return m_own.data() + m_size;
}

void CappedText::Append(std::string_view utf8)
{
    // Converted straight into the room under the cap, so that text past the cap is never
    // converted; a character reference the room cannot take waits for more room, except at the
    // cap, where the start of it that fits is kept.
    while (!utf8.empty()) {
        const std::size_t capRoom = SheetStore::kMaxCellText - m_size;
        if (capRoom == 0) {
            m_cut = true;
            return;
        }
        const std::size_t room = std::min(capRoom, utf8.size() + kMaxCp1251Form);
        const auto [written, used]
            = Utf8ToCp1251(utf8, End(room), room, Unmappable::CharacterReference,
                room == capRoom ? AtRoomEnd::KeepStart : AtRoomEnd::StopBefore);
        m_size += written;
        utf8.remove_prefix(used);
    }
}

void CappedText::AppendSpaces(std::size_t count)
{
    const std::size_t kept = Room(count);
    std::memset(End(kept), ' ', kept);
    m_size += kept;
}

} // namespace quillmere
