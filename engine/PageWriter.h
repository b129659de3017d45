#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere {

// Runs the file work of a run's pages on threads of their own, so the walk builds the next page
// while the file system takes the last ones. A job has two steps: its preparation (writing a
// page's bytes into a file without a name) may run beside the preparation of other jobs, and its
// commit (giving the file its name) runs in the order the jobs were given, after every earlier
// job's commit. So pages appear and are told in order, and what follows a failure is never put
// in place. What waits is bounded in bytes, so memory holds a few pages, not the site. The first
// job that fails stops the work, a failed preparation counting at its job's turn: the jobs after
// it are dropped, their prepared files going with them, and its failure is thrown again to the
// caller.
class PageWriter final {
public:
    using Job = std::function<void()>;

    // The bytes that may wait before Submit blocks.
    static constexpr std::size_t kPendingBytes = std::size_t { 8 } << 20;

    // `threads` (at least one) prepare jobs side by side.
    explicit PageWriter(std::size_t pendingBytes = kPendingBytes, int threads = 1);
    // Drops what still waits and ends the threads; a step that runs is finished first, and a job
    // prepared but not committed is dropped.
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Queues a job carrying about `bytes` of text, waiting while the queue holds more than the
    // limit (a larger job waits until the queue is empty). Throws the failure of an earlier job
    // instead of queuing. This one has its whole work in its commit.
    void Submit(Job job, std::size_t bytes);
    // The same for a job in two steps; both run on the same thread, and what they share lives
    // as long as the job (the commit is destroyed right after the preparation when dropped).
    void Submit(Job prepare, Job commit, std::size_t bytes);
    // Waits until every job queued has run or been dropped after a failure.
    void Wait();
    // Throws the failure of a job, if one failed.
    void ThrowIfFailed();

    // How many threads pay for this process: more than one where it may use enough cores that
    // the walk and the readers keep theirs.
    static int ThreadsThatPay();
    // For tests, which run on any machine: a count that ThreadsThatPay gives instead, 0 for none.
    static void SetThreadsThatPay(int threads);

private:
    struct Queued {
        Job prepare;
        Job commit;
        std::size_t bytes = 0;
        std::uint64_t turn = 0;
    };
    void Work();
    void Finish(Queued& job, std::exception_ptr failure, std::unique_lock<std::mutex>& lock);

    const std::size_t m_limit;
    std::mutex m_lock;
    std::condition_variable m_work;  // a job was queued, or the writer stops
    std::condition_variable m_room;  // what is pending fell, or a job failed
    std::condition_variable m_turns; // a commit ended
    int m_idle = 0;                  // threads waiting for a job
    int m_callersWaiting = 0;        // in Submit or Wait
    int m_turnsWaiting = 0;          // threads waiting for their job's turn
    std::deque<Queued> m_queue;
    std::size_t m_pending = 0;      // bytes queued or running
    int m_running = 0;              // jobs out of the queue and not finished
    std::uint64_t m_nextTurn = 0;   // the turn the next queued job gets
    std::uint64_t m_commitTurn = 0; // the turn whose commit may run now
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads; // last, so they start once the rest is there
};

} // namespace quillmere
