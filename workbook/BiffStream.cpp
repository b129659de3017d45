// The bytes of a BIFF Workbook stream, whose read pages can be given back.
#include "workbook/BiffStream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace quillmere {

namespace {
constexpr std::size_t kPage = 4096;
} // namespace

BiffStream BiffStream::Copy(std::string_view bytes)
{
    BiffStream stream(bytes.size());
    if (!bytes.empty())
        std::memcpy(stream.Data(), bytes.data(), bytes.size());
    return stream;
}

std::size_t BiffStream::Release(std::size_t from, std::size_t to)
{
    // The bytes start on a page of their own (MappedArray maps them).
    const std::size_t first = (from + kPage - 1) / kPage * kPage;
    const std::size_t last = std::min(to, Size()) / kPage * kPage;
    if (first >= last)
        return from;
    madvise(m_bytes.data() + first, last - first, MADV_DONTNEED);
    return last;
}

} // namespace quillmere
