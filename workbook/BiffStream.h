// The bytes of a BIFF Workbook stream in memory of their own: written once as the container hands
// them out (and decrypted in place), then only read, front to back; the pages of a stretch that
// no reader comes back to can be given back while the rest is read. A large stream is read from
// its container only as the readers reach it, and what lies behind them is let go of, to be read
// again should a reader come back: a sheet costs its bytes only while they are walked.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include "workbook/MappedArray.h"

namespace quillmere {

class BiffStream final {
public:
    // Writes the `size` bytes of the stream from `offset` to `out`, or throws WorksheetError.
    using Source = std::function<void(std::size_t offset, char* out, std::size_t size)>;

    BiffStream() = default;
    // `size` zero bytes, to be written through Data(). Throws std::bad_alloc when the system has
    // no more memory to give.
    explicit BiffStream(std::size_t size)
        : m_bytes(size)
        , m_readTo(size)
    { }
    // `size` bytes that `source` gives as Need asks for them.
    BiffStream(std::size_t size, Source source)
        : m_bytes(size)
        , m_source(std::move(source))
    { }
    static BiffStream Copy(std::string_view bytes);

    char* Data() { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    // The whole stream; only the bytes that Need made readable may be read.
    std::string_view View() const { return { m_bytes.data(), m_bytes.size() }; }

    // Makes the bytes of [from, to) readable (those past the end stay out), reading them and some
    // ahead from the source when they are not. A read that jumps away from the bytes read last
    // lets those go. Throws what the source throws.
    void Need(std::size_t from, std::size_t to)
    {
        if (from < m_readFrom || to > m_readTo) [[unlikely]]
            Fill(from, to);
    }
    // Reads all of it now and lets go of the source, so that the bytes may be written in place.
    void ReadWhole();

    // Gives back the whole pages inside [from, to); they read as zero bytes from then on (or are
    // read again by Need from a source), so only what no reader reaches again is released.
    // Returns where the next release of the bytes after these should start, so that a stretch
    // let go piece by piece goes whole.
    std::size_t Release(std::size_t from, std::size_t to);
    // Gives back the pages before `to` when Need can read them again; else does nothing.
    void LetGoBefore(std::size_t to);

private:
    void Fill(std::size_t from, std::size_t to);
    void GiveBack(std::size_t from, std::size_t to);

    MappedArray<char> m_bytes;
    Source m_source;
    // The bytes read from the source and still held, all of them; the whole stream without one.
    std::size_t m_readFrom = 0;
    std::size_t m_readTo = 0;
};

} // namespace quillmere
