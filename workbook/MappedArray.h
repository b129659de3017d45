#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace quillmere {

// Whether this build runs under ThreadSanitizer (gcc and clang say so differently).
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kBuiltForThreadChecker = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kBuiltForThreadChecker = true;
#else
inline constexpr bool kBuiltForThreadChecker = false;
#endif
#else
inline constexpr bool kBuiltForThreadChecker = false;
#endif

// A growable array of plain values in anonymous memory of its own. Growing remaps the pages
// instead of copying them, so an array of a hundred megabytes never lives twice, and
// ShrinkToFit gives the unused tail back in place. Values start as zero bytes. Throws
// std::bad_alloc when the system has no more memory to give.
template <class T> class MappedArray final {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    MappedArray() = default;
    // `size` zero values; a page of them takes memory only once it is written.
    explicit MappedArray(std::size_t size)
    {
        if (size > 0)
            Reserve(size);
        m_size = size;
    }
    MappedArray(MappedArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    { }
    MappedArray& operator=(MappedArray&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    ~MappedArray()
    {
        if (m_data)
            munmap(m_data, m_capacity * sizeof(T));
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }

    void push_back(const T& value)
    {
        if (m_size == m_capacity)
            Reserve(m_size + 1);
        m_data[m_size++] = value;
    }
    void Append(const T* values, std::size_t count)
    {
        if (count > m_capacity - m_size)
            Reserve(m_size + count);
        if (count > 0)
            std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }
    // Only ever shrinks.
    void resize(std::size_t size)
    {
        assert(size <= m_size);
        m_size = size;
    }
    void ShrinkToFit()
    {
        const std::size_t keep = PageRound(m_size);
        if (keep >= m_capacity)
            return;
        if (keep == 0) {
            munmap(m_data, m_capacity * sizeof(T));
            m_data = nullptr;
        } else {
            munmap(reinterpret_cast<char*>(m_data) + keep * sizeof(T),
                (m_capacity - keep) * sizeof(T));
        }
        m_capacity = keep;
    }

private:
    // A count of values whose bytes fill whole pages.
    static std::size_t PageRound(std::size_t count)
    {
        constexpr std::size_t kPage = 4096;
        static_assert(kPage % sizeof(T) == 0, "a value must not straddle pages");
        return (count * sizeof(T) + kPage - 1) / kPage * kPage / sizeof(T);
    }

    // Out of line: the adds that pass it on the way are many and must stay small.
    [[gnu::noinline]] void Reserve(std::size_t wanted)
    {
        const std::size_t capacity = PageRound(std::max(wanted, m_capacity * 2));
        if (capacity > (std::size_t { 1 } << 40) / sizeof(T))
            throw std::bad_alloc();
        void* grown = m_data ? Remap(m_data, m_capacity * sizeof(T), capacity * sizeof(T))
                             : MapZeroed(capacity * sizeof(T));
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T*>(grown);
        m_capacity = capacity;
    }

    static void* MapZeroed(std::size_t bytes)
    {
        return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }

    static void* Remap(void* data, std::size_t bytes, std::size_t grownBytes)
    {
        if constexpr (kBuiltForThreadChecker) {
            // The thread checker sees mmap and munmap but not mremap: a range a move gives up
            // would keep the accesses of the thread that used it, and another thread's array
            // placed there later would seem to race with them. So it gets a copy instead.
            void* grown = MapZeroed(grownBytes);
            if (grown != MAP_FAILED) {
                std::memcpy(grown, data, bytes);
                munmap(data, bytes);
            }
            return grown;
        }
        return mremap(data, bytes, grownBytes, MREMAP_MAYMOVE);
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace quillmere
