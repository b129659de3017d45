#include "workbook/SheetStream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace quillmere {

// The bounded hand-over between the reader thread and the run.
class StreamedSheet::Queue final : public SheetStore::RowSink {
public:
    struct Batch {
        SheetStore::Rows rows;
        ReadRepairs repairs;
    };

    Queue(std::size_t maxBytes, std::size_t spareRooms, std::function<ReadRepairs()> repairs)
        : m_maxBytes(maxBytes)
        , m_spareRooms(spareRooms)
        , m_repairs(std::move(repairs))
    { }

    void Take(SheetStore::Rows&& rows) override
    {
        std::unique_lock lock(m_mutex);
        m_readerWaits = !m_queue.empty() && m_bytes >= m_maxBytes;
        m_changed.notify_all();
        m_changed.wait(
            lock, [this] { return m_stopped || m_queue.empty() || m_bytes < m_maxBytes; });
        m_readerWaits = false;
        if (m_stopped)
            throw SheetStore::ReadStopped {};
        m_bytes += rows.Bytes();
        m_lastCellRow = std::max(m_lastCellRow, rows.LastCellRow());
        m_queue.push_back({ std::move(rows), m_repairs ? m_repairs() : ReadRepairs {} });
        m_changed.notify_all();
    }
    bool Stopped() const override { return m_stopFlag.load(std::memory_order_relaxed); }
    bool SpareRoom(SheetStore::Rows& room) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_spare.empty())
            return false;
        room = std::move(m_spare.back());
        m_spare.pop_back();
        return true;
    }
    // The room of a batch the window has taken, for the reader to fill again. Kept only while
    // the reader may still fill some: after its end it would be memory nobody uses.
    void GiveBack(SheetStore::Rows&& rows)
    {
        rows.Clear();
        const std::lock_guard lock(m_mutex);
        if (!m_ended && !m_stopped && m_spare.size() < m_spareRooms)
            m_spare.push_back(std::move(rows));
    }

    // The reader's last word: the end of the part, or its failure.
    void End(std::exception_ptr failure)
    {
        std::vector<SheetStore::Rows> spare; // let go of outside the lock
        const std::lock_guard lock(m_mutex);
        spare.swap(m_spare);
        m_failure = failure;
        m_ended = true;
        m_changed.notify_all();
    }
    void Stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_stopFlag = true;
        m_changed.notify_all();
    }

    // The next batch; nothing at the end of the part. Throws what the reader threw once the
    // batches before its failure are taken.
    std::optional<Batch> Next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_ended; });
        if (!m_queue.empty()) {
            Batch batch = std::move(m_queue.front());
            m_queue.pop_front();
            m_bytes -= batch.rows.Bytes();
            m_changed.notify_all();
            return batch;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        return std::nullopt;
    }

    // Waits until the reader has ended or waits for room; the last row of a cell handed over
    // when it has ended, else nothing.
    std::optional<int> LastCellRowIfEnded()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ended || m_readerWaits; });
        if (m_ended && !m_failure)
            return m_lastCellRow;
        return std::nullopt;
    }

private:
    const std::size_t m_maxBytes;
    const std::size_t m_spareRooms;
    const std::function<ReadRepairs()> m_repairs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    std::vector<SheetStore::Rows> m_spare;
    std::size_t m_bytes = 0;
    int m_lastCellRow = 0;
    bool m_readerWaits = false;
    bool m_ended = false;
    bool m_stopped = false;
    std::atomic<bool> m_stopFlag = false;
    std::exception_ptr m_failure;
};

StreamedSheet::StreamedSheet(
    int maxRows, int maxColumns, StreamLimits limits, SheetStreamParts parts)
    : m_window(maxRows, maxColumns)
    , m_queue(std::make_unique<Queue>(limits.queuedBytes, parts.spareRooms, parts.repairs))
    , m_parts(std::move(parts))
    , m_reader(std::make_unique<SheetStore>(maxRows, maxColumns))
    , m_streamed(true)
    , m_dropCells(limits.dropCells)
{
    m_reader->HandRowsOn(*m_queue, limits.batchRows);
    m_thread = std::thread([this] {
        std::exception_ptr failure;
        try {
            m_parts.read(*m_reader);
        } catch (const SheetStore::ReadStopped&) {
        } catch (...) {
            failure = std::current_exception();
        }
        m_queue->End(failure);
    });
}

StreamedSheet::StreamedSheet(SheetStore loaded)
    : m_window(std::move(loaded))
    , m_ready(true)
    , m_ended(true)
{ }

StreamedSheet::~StreamedSheet() { Stop(); }

std::uint64_t StreamedSheet::Stop()
{
    if (m_queue)
        m_queue->Stop();
    if (m_thread.joinable())
        m_thread.join();
    m_parts.state.reset(); // its own threads end here
    // The window's count holds the reader's as of the rows taken; the reader's own is whole now.
    if (!m_reader)
        return m_window.CutTexts();
    return m_window.CutTexts() - m_window.ReaderCutTexts() + m_reader->CutTexts();
}

void StreamedSheet::Ready()
{
    if (m_ready)
        return;
    if (m_parts.ready)
        m_parts.ready();
    m_ready = true;
}

bool StreamedSheet::TakeNext()
{
    if (m_ended)
        return false;
    Ready();
    std::optional<Queue::Batch> batch = m_queue->Next();
    if (!batch) {
        m_ended = true;
        return false;
    }
    static const std::vector<MergedArea> kNoMerges;
    m_window.TakeRows(
        std::move(batch->rows), m_parts.resolve, m_parts.merges ? *m_parts.merges : kNoMerges);
    m_queue->GiveBack(std::move(batch->rows));
    m_repairs = batch->repairs;
    return true;
}

const SheetStore& StreamedSheet::Through(int row)
{
    const int wanted = row >= 1 && row <= m_window.MaxRows() ? row : 0;
    while (m_window.RowsTaken() < wanted && TakeNext()) { }
    Ready();
    return m_window;
}

void StreamedSheet::KeepRows(int firstKept, int alsoKept)
{
    if (!m_streamed)
        return;
    m_alsoKept = alsoKept;
    m_window.DropRowsBefore(firstKept, alsoKept, m_dropCells);
}

int StreamedSheet::LastUsedRow()
{
    if (!m_streamed)
        return m_window.LastUsedRow();
    Ready();
    if (const std::optional<int> last = m_queue->LastCellRowIfEnded())
        return std::max(*last, m_window.LastUsedRow());
    return m_parts.statedLastRow ? m_parts.statedLastRow() : 0;
}

int StreamedSheet::EstimatedLastRow()
{
    if (m_parts.estimatedLastRow)
        m_estimatedLastRow = std::max(m_estimatedLastRow, m_parts.estimatedLastRow());
    return m_estimatedLastRow;
}

bool StreamedSheet::ReadToEnd(const std::function<bool()>& cancelled)
{
    if (!m_streamed)
        return true;
    // Taken like any rows, so that their shared strings are checked as well, and let go of.
    while (TakeNext()) {
        m_window.DropRowsBefore(m_window.RowsTaken() + 1, m_alsoKept, m_dropCells);
        if (cancelled && cancelled())
            return false;
    }
    return !m_parts.finish || m_parts.finish(cancelled);
}

} // namespace quillmere
