// The bytes of a BIFF Workbook stream, read from the container as they are reached and given
// back behind the reading.
#include "workbook/BiffStream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace quillmere {

namespace {
constexpr std::size_t kPage = 4096;
// Read from the source in steps of this much past what is needed: few calls into the container,
// and little memory held ahead.
constexpr std::size_t kReadAhead = std::size_t { 256 } << 10;
} // namespace

BiffStream BiffStream::Copy(std::string_view bytes)
{
    BiffStream stream(bytes.size());
    if (!bytes.empty())
        std::memcpy(stream.Data(), bytes.data(), bytes.size());
    return stream;
}

void BiffStream::GiveBack(std::size_t from, std::size_t to)
{
    // The bytes start on a page of their own (MappedArray maps them).
    if (from < to)
        madvise(m_bytes.data() + from, to - from, MADV_DONTNEED);
}

void BiffStream::Fill(std::size_t from, std::size_t to)
{
    to = std::min(to, Size());
    if (!m_source || from >= to)
        return;
    if (from < m_readFrom || from > m_readTo) {
        // A jump: what was read before is let go of, and the reading starts anew here.
        GiveBack(m_readFrom, m_readTo / kPage * kPage);
        m_readFrom = m_readTo = from / kPage * kPage;
    }
    const std::size_t end = std::min(Size(), (to + kReadAhead + kPage - 1) / kPage * kPage);
    m_source(m_readTo, m_bytes.data() + m_readTo, end - m_readTo);
    m_readTo = end;
}

void BiffStream::ReadWhole()
{
    if (!m_source)
        return;
    m_source(0, m_bytes.data(), Size());
    m_source = nullptr;
    m_readFrom = 0;
    m_readTo = Size();
}

std::size_t BiffStream::Release(std::size_t from, std::size_t to)
{
    const std::size_t first = (from + kPage - 1) / kPage * kPage;
    const std::size_t last = std::min(to, Size()) / kPage * kPage;
    if (first >= last)
        return from;
    GiveBack(first, last);
    if (m_source && last > m_readFrom) {
        // What is still held before `first` is read again should it be needed.
        m_readFrom = last;
        m_readTo = std::max(m_readTo, last);
    }
    return last;
}

void BiffStream::LetGoBefore(std::size_t to)
{
    const std::size_t last = std::min(to, m_readTo) / kPage * kPage;
    if (!m_source || last <= m_readFrom)
        return;
    GiveBack(m_readFrom, last);
    m_readFrom = last;
}

} // namespace quillmere
