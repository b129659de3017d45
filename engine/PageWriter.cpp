#include "engine/PageWriter.h"

namespace quillmere {

PageWriter::PageWriter(std::size_t pendingBytes)
    : m_limit(pendingBytes)
    , m_thread([this] { Work(); })
{ }

PageWriter::~PageWriter()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void PageWriter::Submit(Job job, std::size_t bytes)
{
    std::unique_lock lock(m_lock);
    m_changed.wait(
        lock, [&] { return m_failure || m_pending == 0 || m_pending + bytes <= m_limit; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_queue.push_back({ std::move(job), bytes });
    m_pending += bytes;
    lock.unlock();
    m_changed.notify_all();
}

void PageWriter::Wait()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_running; });
}

void PageWriter::ThrowIfFailed()
{
    const std::lock_guard lock(m_lock);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void PageWriter::Work()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            next.job();
        } catch (...) {
            failure = std::current_exception();
        }
        next.job = nullptr; // what the job holds goes before the walk is told it may go on
        lock.lock();
        m_running = false;
        m_pending -= next.bytes;
        if (failure) {
            m_failure = failure;
            for (const Queued& dropped : m_queue)
                m_pending -= dropped.bytes;
            m_queue.clear();
        }
        m_changed.notify_all();
    }
}

} // namespace quillmere
