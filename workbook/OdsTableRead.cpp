// The read of one table of an .ods content.xml from its start tag on, and how far it has come.
#include "workbook/OdsTableRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "workbook/OdsTable.h"

namespace quillmere {

int OdsReadProgress::EstimatedLastRow() const
{
    const int last = lastCellRow.load(std::memory_order_acquire);
    if (tableRead.load(std::memory_order_acquire))
        return last;
    const std::uint64_t start = tableStart.load(std::memory_order_relaxed);
    const std::uint64_t read = bytesRead.load(std::memory_order_relaxed);
    const std::uint64_t total = partBytes.load(std::memory_order_relaxed);
    if (last == 0 || read <= start || total <= read)
        return last;
    const double share = static_cast<double>(total - start) / static_cast<double>(read - start);
    return static_cast<int>(std::min<double>(kOdsMaxRows, std::ceil(last * share)));
}

OdsTableRead::OdsTableRead(
    std::string_view partName, std::size_t tableIndex, XmlHandler& table, OdsReadProgress* progress)
    : m_ownUtf8(partName)
    , m_utf8(&m_ownUtf8)
    , m_parser(partName, table)
    , m_progress(progress)
{
    m_scanner.StopAfterSheet(tableIndex);
}

bool OdsTableRead::Resume(SheetPlace& place)
{
    m_utf8 = &place.read->utf8;
    m_scanning = false;
    m_read = place.bytesBefore;
    if (m_progress)
        m_progress->tableStart.store(m_read, std::memory_order_relaxed);
    m_parser.CountLinesBefore(place.linesBefore);
    return Give(place.startTag) && Parse(place.rest);
}

bool OdsTableRead::Feed(std::string_view bytes)
{
    const std::string_view utf8 = m_utf8->Feed(bytes);
    m_utf8->ThrowIfFaulty();
    return m_scanning ? Scan(utf8) : Parse(utf8);
}

bool OdsTableRead::Finish()
{
    const std::string_view utf8 = m_utf8->Finish();
    m_utf8->ThrowIfFaulty();
    if (!(m_scanning ? Scan(utf8) : Parse(utf8)))
        return true;
    if (m_scanning)
        return false;
    if (!m_tail.empty() && !Give(m_tail))
        return true;
    m_parser.Finish();
    return true;
}

bool OdsTableRead::Scan(std::string_view utf8)
{
    const std::size_t used = m_scanner.Feed(utf8);
    m_lines += CountLineBreaks(utf8.substr(0, used));
    Count(used);
    if (!m_scanner.Stopped())
        return true;
    m_scanning = false;
    if (m_progress)
        m_progress->tableStart.store(m_read, std::memory_order_relaxed);
    const std::string tag = m_scanner.StartTag();
    m_parser.CountLinesBefore(m_lines - CountLineBreaks(tag));
    return m_parser.Feed(tag) && Parse(utf8.substr(used));
}

bool OdsTableRead::Parse(std::string_view utf8)
{
    // The tokenizer copies the bytes that follow a token a piece ends inside, so pieces end just
    // after a '>' where there is one, and the few bytes past the chunk's last one wait here for
    // the next chunk. A window with no '>' (a long token) goes as it is.
    if (!m_tail.empty()) {
        const std::string_view head = utf8.substr(0, kSliceBytes);
        const auto* close = static_cast<const char*>(std::memchr(head.data(), '>', head.size()));
        const std::size_t joined = close ? static_cast<std::size_t>(close - head.data()) + 1 : 0;
        m_tail.append(utf8.substr(0, joined));
        if (!Give(m_tail))
            return false;
        m_tail.clear();
        utf8.remove_prefix(joined);
    }
    while (!utf8.empty()) {
        const std::string_view window = utf8.substr(0, kSliceBytes);
        const auto* close = static_cast<const char*>(memrchr(window.data(), '>', window.size()));
        const std::size_t take
            = close ? static_cast<std::size_t>(close - window.data()) + 1 : window.size();
        const bool lastWindow = window.size() == utf8.size();
        if (!Give(utf8.substr(0, take)))
            return false;
        utf8.remove_prefix(take);
        if (lastWindow) {
            m_tail.assign(utf8);
            break;
        }
    }
    return true;
}

bool OdsTableRead::Give(std::string_view utf8)
{
    // Counted before the parse moves the last row on, so that an estimate asked meanwhile errs low:
    // the window keeps the highest estimate it was given, and a high one would stay.
    Count(utf8.size());
    return m_parser.Feed(utf8);
}

void OdsTableRead::Count(std::size_t bytes)
{
    m_read += bytes;
    if (m_progress)
        m_progress->bytesRead.store(m_read, std::memory_order_relaxed);
}

} // namespace quillmere
