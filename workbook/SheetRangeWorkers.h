#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"

namespace quillmere {

// The ranges of a worksheet part read on several threads, and the threads that parse them.

// A range of the part and what its parse gave.
struct SheetRange {
    std::string bytes;
    std::vector<SheetStore::Rows> batches;
    ReadRepairs repairs;
    std::uint64_t cutTexts = 0;
    int lastEnded = 0;
    bool first = false; // the first range of the part, whose rows take the columns on
    bool fits = false;  // parsed whole, ending between rows as the head does
    bool done = false;  // under the workers' mutex
};

// A range's rows, kept until the range is handed on. Room and the stop are the reader's.
class RangeSink final : public SheetStore::RowSink {
public:
    RangeSink(SheetRange& range, SheetStore::RowSink& reader)
        : m_range(range)
        , m_reader(reader)
    { }
    void Take(SheetStore::Rows&& rows) override { m_range.batches.push_back(std::move(rows)); }
    bool Stopped() const override { return m_reader.Stopped(); }
    bool SpareRoom(SheetStore::Rows& room) override
    {
        return !m_ending && m_reader.SpareRoom(room);
    }
    // The last batch is next: room for more would be let go of unused.
    void Ending() { m_ending = true; }

private:
    SheetRange& m_range;
    SheetStore::RowSink& m_reader;
    bool m_ending = false;
};

// Threads that parse the ranges given to them, in the order given.
class RangeWorkers final {
public:
    RangeWorkers(int count, std::function<void(SheetRange&)> parse)
        : m_parse(std::move(parse))
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { Run(); });
    }
    // Waits for the ranges being parsed; those not started are left.
    ~RangeWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    RangeWorkers(const RangeWorkers&) = delete;
    RangeWorkers& operator=(const RangeWorkers&) = delete;

    void Add(SheetRange& range)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(&range);
        }
        m_work.notify_one();
    }
    bool Done(const SheetRange& range)
    {
        const std::lock_guard lock(m_mutex);
        return range.done;
    }
    void Wait(const SheetRange& range)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&range] { return range.done; });
    }

private:
    void Run()
    {
        for (;;) {
            SheetRange* range = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                range = m_jobs.front();
                m_jobs.pop_front();
            }
            m_parse(*range);
            {
                const std::lock_guard lock(m_mutex);
                range->done = true;
            }
            m_done.notify_all();
        }
    }

    std::function<void(SheetRange&)> m_parse;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<SheetRange*> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace quillmere
