/*
 * Bounded queue between one producer thread and one reader, built on a ring of reused buffers. Run
 * waits for a free slot and Fill calls the source into it, while Next hands out filled slots as
 * views. The two counters, guarded by m_mutex, only grow, and a counter modulo the number of
 * chunks gives the slot.
 */
#include "workbook/ReadAhead.h"

#include <sched.h>

namespace quillmere {

ReadAhead::ReadAhead(Source source, std::size_t chunkBytes, std::size_t chunks)
    : m_source(std::move(source))
    , m_chunkBytes(chunkBytes)
    , m_sizes(chunks, 0)
{
    for (std::size_t i = 0; i < chunks; ++i)
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(chunkBytes));
    m_thread = std::thread([this] { Run(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_freed.notify_one();
    m_thread.join();
}

std::string_view ReadAhead::Next()
{
    std::unique_lock lock(m_mutex);
    // Only this step frees a slot, so the previous view stays intact until now.
    if (m_holding) {
        m_holding = false;
        ++m_taken;
        m_freed.notify_one();
    }
    m_filled.wait(lock, [this] { return m_written > m_taken || m_ended; });
    // Filled chunks come before the end or an error.
    if (m_written > m_taken) {
        m_holding = true;
        const std::size_t slot = m_taken % m_chunks.size();
        return std::string_view(m_chunks[slot].get(), m_sizes[slot]);
    }
    if (m_error)
        std::rethrow_exception(m_error);
    return {};
}

void ReadAhead::Run()
{
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(m_mutex);
            // The chunk handed out last stays untouched until the reader asks for the next.
            m_freed.wait(lock, [this] { return m_stop || m_written - m_taken < m_chunks.size(); });
            if (m_stop)
                return;
            slot = m_written % m_chunks.size();
        }
        if (!Fill(slot))
            return;
    }
}

bool ReadAhead::Fill(std::size_t slot)
{
    std::size_t got = 0;
    std::exception_ptr error;
    try {
        // Runs unlocked, so Next can hand out earlier chunks meanwhile; this slot stays out of its
        // reach until m_written grows.
        got = m_source(m_chunks[slot].get(), m_chunkBytes);
    } catch (...) {
        error = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        if (got > 0 && !error) {
            m_sizes[slot] = got;
            ++m_written;
        } else {
            m_error = error;
            m_ended = true;
        }
    }
    m_filled.notify_one();
    return got > 0 && !error;
}

bool ReadAhead::Pays()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return false;
    // On one core the thread could only take turns with the parser.
    return CPU_COUNT(&set) >= 2;
}

} // namespace quillmere
