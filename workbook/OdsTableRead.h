// The read of one table of an .ods content.xml from its start tag on, and how far it has come.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/OdsTableNames.h"
#include "workbook/XmlEncoding.h"
#include "workbook/XmlParts.h"

namespace quillmere {

// How far a read of a table has come, for a progress figure: written by the reading thread, read
// by any other.
class OdsReadProgress final {
public:
    // The table's last used row as the bytes read so far foretell it: the last row that holds a
    // cell, stretched by the share of content.xml from the table's start on that is still unread
    // (counted in UTF-8 against the stated size, so a part in another encoding is foretold less
    // well); once the table is read, that row itself. 0 before any row.
    int EstimatedLastRow() const;

    std::atomic<std::uint64_t> partBytes = 0; // content.xml's stated size
    std::atomic<std::uint64_t> bytesRead = 0;
    std::atomic<std::uint64_t> tableStart = 0; // bytes before the table
    std::atomic<int> lastCellRow = 0;
    std::atomic<bool> tableRead = false;
};

// content.xml up to the start tag of the table of that index goes through the scanner, which
// only looks for markup (and is the one that tells which table is which sheet); from that tag on,
// through the part's parser into `table`, whose first element is the table's own. Both read the
// part's UTF-8 (see Utf8PartStream); the parser takes it as it is, and names the part's own lines.
class OdsTableRead final {
public:
    OdsTableRead(std::string_view partName, std::size_t tableIndex, XmlHandler& table,
        OdsReadProgress* progress);

    // Goes on from where a scan of the list stopped, at the table's start tag: the bytes that
    // follow come from the place's read, through its conversion. The place outlives the read.
    // False once the handler has asked to stop.
    bool Resume(SheetPlace& place);
    // The part's next bytes; false once the handler has asked to stop.
    bool Feed(std::string_view bytes);
    // The end of the part; false when it holds no such table.
    bool Finish();

private:
    // The parser gets pieces of at most this much, so that a progress figure follows the parse.
    static constexpr std::size_t kSliceBytes = 32 * 1024;

    bool Scan(std::string_view utf8);
    bool Parse(std::string_view utf8);
    bool Give(std::string_view utf8); // to the parser, counted
    void Count(std::size_t bytes);

    TableNameScanner m_scanner;
    Utf8PartStream m_ownUtf8;
    Utf8PartStream* m_utf8; // its own, or a resumed place's
    bool m_scanning = true;
    XmlPartParser m_parser;
    OdsReadProgress* m_progress;
    std::uint64_t m_read = 0; // of the UTF-8, which is the part itself unless it is converted
    std::uint64_t m_lines = 0;
    std::string m_tail; // the bytes past the last '>' of the chunk before
};

} // namespace quillmere
