// The small damage the readers mend instead of refusing a workbook, as the desktop suites do.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quillmere {

enum class Repair {
    UnknownCellFormat,     // a cell names a format the book lacks (or none: s=""): the default one
    UnknownRunFont,        // a rich-text run names a font the book lacks: the cell's font
    BrokenSharedString,    // the string table breaks off inside a string: kept up to there
    LongCellText,          // a cell's text passes SheetStore::kMaxCellText: cut there
    BrokenAllocationTable, // OLE2 links past the file: those chains end there
    StreamSizePastFile,    // an OLE2 stream's stated size passes the file: its sectors' is taken
};

// How often each repair was made while a workbook was read.
class ReadRepairs final {
public:
    void Note(Repair repair, std::uint64_t times = 1)
    {
        m_counts[static_cast<std::size_t>(repair)] += times;
    }
    void Add(const ReadRepairs& other);
    std::uint64_t Count(Repair repair) const { return m_counts[static_cast<std::size_t>(repair)]; }
    bool Any() const;
    // "книга прочитана с исправлениями: ..." naming each repair made and how often, in UTF-8;
    // empty when none was.
    std::string Summary() const;

private:
    std::array<std::uint64_t, 6> m_counts {};
};

} // namespace quillmere
