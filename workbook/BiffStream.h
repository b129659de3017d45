// The bytes of a BIFF Workbook stream in memory of their own: written once as the container hands
// them out (and decrypted in place), then only read, front to back; the pages of a stretch that
// no reader comes back to can be given back while the rest is read.
#pragma once

#include <cstddef>
#include <string_view>

#include "workbook/MappedArray.h"

namespace quillmere {

class BiffStream final {
public:
    BiffStream() = default;
    // `size` zero bytes, to be written through Data(). Throws std::bad_alloc when the system has
    // no more memory to give.
    explicit BiffStream(std::size_t size)
        : m_bytes(size)
    { }
    static BiffStream Copy(std::string_view bytes);

    char* Data() { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    std::string_view View() const { return { m_bytes.data(), m_bytes.size() }; }

    // Gives back the whole pages inside [from, to); they read as zero bytes from then on, so
    // only what no reader reaches again is released. Returns where the next release of the
    // bytes after these should start, so that a stretch let go piece by piece goes whole.
    std::size_t Release(std::size_t from, std::size_t to);

private:
    MappedArray<char> m_bytes;
};

} // namespace quillmere
