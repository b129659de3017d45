#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

namespace quillmere {

// An array of plain values that never moves: the addresses for up to `limit` values are
// reserved at the first growth and committed as it fills, so one thread may read the values
// written before while another appends after them, with no lock and no copy. The array keeps
// no size: its owner says how far it is written. Values start as zero bytes. Throws
// std::bad_alloc when the system gives no more memory or the array is full.
template <class T> class StableArray final {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit StableArray(std::size_t limit)
        : m_limit(limit)
    { }
    StableArray(const StableArray&) = delete;
    StableArray& operator=(const StableArray&) = delete;
    ~StableArray() { Release(); }

    // Null until the first Commit.
    T* data() const { return m_data; }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }

    // Makes the first `count` values writable.
    void Commit(std::size_t count)
    {
        if (count > m_committed)
            Grow(count);
    }
    // Gives all the memory back; the array starts again empty.
    void Release()
    {
        if (m_data)
            munmap(m_data, m_reserved * sizeof(T));
        m_data = nullptr;
        m_reserved = m_committed = 0;
    }

private:
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kFirstCommit = std::size_t { 64 } << 10; // bytes

    static std::size_t PageRound(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

    void Grow(std::size_t count)
    {
        if (!m_data)
            ReserveRange(count);
        if (count > m_reserved)
            throw std::bad_alloc();
        // Doubling keeps the calls few; pages committed and not yet written cost no memory.
        const std::size_t bytes = std::min(
            PageRound(std::max({ count * sizeof(T), 2 * m_committed * sizeof(T), kFirstCommit })),
            m_reserved * sizeof(T));
        const std::size_t from = PageRound(m_committed * sizeof(T));
        if (bytes > from
            && mprotect(
                   reinterpret_cast<char*>(m_data) + from, bytes - from, PROT_READ | PROT_WRITE)
                != 0)
            throw std::bad_alloc();
        m_committed = bytes / sizeof(T);
    }

    // Reserved without access, which costs neither memory nor commit charge. Where the address
    // space is limited (ulimit -v), a smaller range is taken: the array is full sooner.
    void ReserveRange(std::size_t count)
    {
        for (std::size_t values = m_limit; values >= count && values > 0; values /= 2) {
            const std::size_t bytes = PageRound(values * sizeof(T));
            void* range = mmap(
                nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (range != MAP_FAILED) {
                m_data = static_cast<T*>(range);
                m_reserved = bytes / sizeof(T);
                return;
            }
        }
        throw std::bad_alloc();
    }

    T* m_data = nullptr;
    std::size_t m_limit;
    std::size_t m_reserved = 0;  // values
    std::size_t m_committed = 0; // values, whole pages of them
};

} // namespace quillmere
