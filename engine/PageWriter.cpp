#include "engine/PageWriter.h"

#include <algorithm>
#include <atomic>

#include <sched.h>

namespace quillmere {
namespace {

std::exception_ptr Run(const PageWriter::Job& step)
{
    if (!step)
        return nullptr;
    try {
        step();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

PageWriter::PageWriter(std::size_t pendingBytes, int threads)
    : m_limit(pendingBytes)
{
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { Work(); });
}

PageWriter::~PageWriter()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_work.notify_all();
    m_turns.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void PageWriter::Submit(Job job, std::size_t bytes) { Submit(nullptr, std::move(job), bytes); }

void PageWriter::Submit(Job prepare, Job commit, std::size_t bytes)
{
    std::unique_lock lock(m_lock);
    if (!m_failure && m_pending > 0 && m_pending + bytes > m_limit) {
        // Once the queue is full, the caller waits until half of it is free again, so that it
        // is woken once for many pages instead of once a page.
        ++m_callersWaiting;
        m_room.wait(lock, [&] {
            return m_failure || m_pending == 0
                || (m_pending <= m_limit / 2 && m_pending + bytes <= m_limit);
        });
        --m_callersWaiting;
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_queue.push_back({ std::move(prepare), std::move(commit), bytes, m_nextTurn++ });
    m_pending += bytes;
    const bool wake = m_idle > 0;
    lock.unlock();
    if (wake)
        m_work.notify_one();
}

void PageWriter::Wait()
{
    std::unique_lock lock(m_lock);
    ++m_callersWaiting;
    m_room.wait(lock, [&] { return m_queue.empty() && m_running == 0; });
    --m_callersWaiting;
}

void PageWriter::ThrowIfFailed()
{
    const std::lock_guard lock(m_lock);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

namespace {
std::atomic<int> g_threadsSet = 0;
} // namespace

void PageWriter::SetThreadsThatPay(int threads) { g_threadsSet = threads; }

int PageWriter::ThreadsThatPay()
{
    if (const int set = g_threadsSet; set > 0)
        return set;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    // A run keeps a walk, a sheet parser and a strings parser busy; on fewer cores another
    // writer would only take turns with them. Each writer more costs a fifth more system time
    // for the same pages, so two are enough to keep pace with the walk.
    return CPU_COUNT(&set) >= 4 ? 2 : 1;
}

void PageWriter::Work()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        while (!m_stopping && m_queue.empty()) {
            ++m_idle;
            m_work.wait(lock);
            --m_idle;
        }
        if (m_stopping)
            return;
        Queued job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        std::exception_ptr failure = Run(job.prepare);
        lock.lock();
        if (!m_stopping && m_commitTurn != job.turn) {
            ++m_turnsWaiting;
            m_turns.wait(lock, [&] { return m_stopping || m_commitTurn == job.turn; });
            --m_turnsWaiting;
        }
        Finish(job, failure, lock);
    }
}

// Holding the lock, at the job's turn: commits it unless anything failed before, then lets the
// next turn come, and only then lets go of what the job holds, which may take the file system a
// while (an earlier run's page to remove).
void PageWriter::Finish(Queued& job, std::exception_ptr failure, std::unique_lock<std::mutex>& lock)
{
    const bool commit = !m_stopping && !m_failure && !failure;
    lock.unlock();
    if (commit)
        failure = Run(job.commit);
    lock.lock();
    if (failure && !m_failure) {
        m_failure = failure;
        for (const Queued& dropped : m_queue)
            m_pending -= dropped.bytes;
        m_queue.clear();
    }
    ++m_commitTurn;
    const bool nextTurn = m_turnsWaiting > 0;
    lock.unlock();
    if (nextTurn)
        m_turns.notify_all();
    // What the job holds goes before the walk is told it may go on.
    job.prepare = nullptr;
    job.commit = nullptr;
    lock.lock();
    m_pending -= job.bytes;
    --m_running;
    if (m_callersWaiting > 0 && (m_failure || m_pending <= m_limit / 2))
        m_room.notify_all();
}

} // namespace quillmere
