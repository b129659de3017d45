#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quillmere {

// Runs the file work of a run's pages on a thread of its own, one job after another in the order
// given, so the walk builds the next page while the file system takes the last one. What waits
// is bounded in bytes, so memory holds a few pages, not the site. The first job that throws stops
// the work: the jobs queued after it are dropped, and its failure is thrown again to the caller.
class PageWriter final {
public:
    using Job = std::function<void()>;

    // The bytes that may wait before Submit blocks.
    static constexpr std::size_t kPendingBytes = std::size_t { 8 } << 20;

    explicit PageWriter(std::size_t pendingBytes = kPendingBytes);
    // Drops what still waits and ends the thread; a job that runs is finished first.
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Queues a job carrying about `bytes` of text, waiting while the queue holds more than the
    // limit (a larger job waits until the queue is empty). Throws the failure of an earlier job
    // instead of queuing.
    void Submit(Job job, std::size_t bytes);
    // Waits until every job queued has run or been dropped after a failure.
    void Wait();
    // Throws the failure of a job, if one failed.
    void ThrowIfFailed();

private:
    struct Queued {
        Job job;
        std::size_t bytes = 0;
    };
    void Work();

    const std::size_t m_limit;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Queued> m_queue;
    std::size_t m_pending = 0; // bytes queued or running
    bool m_running = false;    // a job is out of the queue and not finished
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread; // last, so it starts once the rest is there
};

} // namespace quillmere
