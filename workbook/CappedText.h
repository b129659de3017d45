// The Windows-1251 text of one cell built from UTF-8 pieces, kept within the store's cap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/SheetStore.h"

namespace quillmere {

// Converts as it collects, so a cell of a billion characters never holds more than the cap: the
// spreadsheet applications themselves hold at most 32,767 characters in a cell, and a longer
// text is damage to mend, not to store.
class CappedText final {
public:
    // Empties the text for the next cell; the room it grew to is kept.
    void Clear()
    {
        m_buffer = nullptr;
        m_size = 0;
        m_cut = false;
    }
    // Empties the text for the next cell and writes it to `buffer` instead of room of its own:
    // `buffer` has room for SheetStore::kMaxCellText bytes and lives while the text is used.
    void ClearInto(char* buffer)
    {
        m_buffer = buffer;
        m_size = 0;
        m_cut = false;
    }
    // Appends a piece of UTF-8 that holds whole characters, as the XML parsers give them; a
    // character the code page lacks becomes a character reference. What passes
    // SheetStore::kMaxCellText is dropped and marks the text as cut.
    void Append(std::string_view utf8);
    // Appends `count` spaces, dropped past the cap as Append drops text.
    void AppendSpaces(std::size_t count);

    // Windows-1251, at most SheetStore::kMaxCellText bytes.
    std::string_view Text() const { return { m_buffer ? m_buffer : m_own.data(), m_size }; }
    bool Cut() const { return m_cut; }

private:
    // How much of `bytes` more fits; marks the text cut when not all of it does.
    std::size_t Room(std::size_t bytes);
    // Where the next `bytes` bytes go, at most the room left under the cap.
    char* End(std::size_t bytes);

    std::string m_own; // the room of its own, never shrunk: its size is not the text's
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    bool m_cut = false;
};

} // namespace quillmere
