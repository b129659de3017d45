#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"

namespace quillmere {

// How a sheet goes from its reader thread to the run: batches of at least `batchRows` rows, and
// the reader waits while `queuedBytes` of them are handed over and not yet taken; the run's
// window gives the cells of rows let go of back once there are `dropCells` of them and more than
// it keeps. Memory stays flat in the number of rows: the batches on their way plus the rows the
// run may still read.
struct StreamLimits {
    int batchRows = 4096;
    std::size_t queuedBytes = std::size_t { 4 } << 20;
    std::size_t dropCells = std::size_t { 1 } << 14;
};

// What a format reader gives for its sheet to stream.
struct SheetStreamParts {
    // Runs on the reader thread: fills the store, which hands its rows on, and finishes it.
    std::function<void(SheetStore& store)> read;
    // Run on the run's thread: `ready` before the first rows are taken (the merged areas must be
    // in by then), `finish` once the last ones are; their failures are the sheet's. `finish`
    // asks the cancel check it is given while it waits, and says false when that stopped it.
    std::function<void()> ready;
    std::function<bool(const std::function<bool()>& cancelled)> finish;
    SheetStore::PendingText resolve;
    // Filled by `ready`; the window clears them in every batch.
    const std::vector<MergedArea>* merges = nullptr;
    // What the parts above use; let go of after the reader thread has ended.
    std::shared_ptr<void> state;
    // The last row the part says it uses, for a progress figure; 0 when it does not say.
    std::function<int()> statedLastRow;
    // For a part that does not say: an estimate of it from how far the reader has come, for a
    // progress figure; 0 while there is none. Asked on the run's thread while the reader works,
    // it never waits.
    std::function<int()> estimatedLastRow;
    // What the reader has mended so far; asked on the reader thread as each batch is handed on.
    std::function<ReadRepairs()> repairs;
    // The rooms of batches the run has taken kept for the reader to fill again: fresh memory
    // costs a fault a page. For a reader that fills one batch at a time, one in use while the
    // window takes another is the steady state when the run is the slower end, and a second
    // covers the turns when it is not; a reader that fills several at once needs more.
    std::size_t spareRooms = 2;
};

// One sheet read ahead of the run on a thread of its own, or one loaded whole. Rows come as the
// run asks for them: a row the reader has not reached yet is waited for, rows behind the run are
// let go of once it says it reads them no more. A failure of the reader reaches the run at the
// first row it did not give, or at ReadToEnd. Destroying it stops the reader and waits for it.
// The methods are called from one thread.
class StreamedSheet final {
public:
    StreamedSheet(int maxRows, int maxColumns, StreamLimits limits, SheetStreamParts parts);
    // A sheet loaded whole: nothing is read ahead or let go of.
    explicit StreamedSheet(SheetStore loaded);
    ~StreamedSheet();
    StreamedSheet(const StreamedSheet&) = delete;
    StreamedSheet& operator=(const StreamedSheet&) = delete;

    // The store with every row up to `row` in; for a row outside the edge nothing is waited for,
    // and the store's queries refuse it.
    const SheetStore& Through(int row);
    // See WorksheetAccess::KeepRows.
    void KeepRows(int firstKept, int alsoKept);
    // The last row that holds a cell when the whole part fits the hand-over; else what the part
    // says; else 0.
    int LastUsedRow();
    // The estimate of the parts (see SheetStreamParts::estimatedLastRow), never less than it gave
    // before; 0 for a part that gives none. Never waits.
    int EstimatedLastRow();
    // Reads the rest of the part, keeping nothing of it, and throws what the reader threw.
    // `cancelled`, when given, is asked between batches; once it says true the read stops there
    // and false is returned.
    bool ReadToEnd(const std::function<bool()>& cancelled = {});
    // Stops the reader and waits for it; returns the texts cut by both ends. Nothing else may be
    // called afterwards.
    std::uint64_t Stop();
    // What the reader had mended in the rows taken so far, and the texts cut in them.
    const ReadRepairs& RepairsSoFar() const { return m_repairs; }
    std::uint64_t CutTextsSoFar() const { return m_window.CutTexts(); }

private:
    class Queue;

    // Takes the next batch into the window; false at the end of the part.
    bool TakeNext();
    void Ready();

    SheetStore m_window;
    std::unique_ptr<Queue> m_queue;
    SheetStreamParts m_parts;
    std::unique_ptr<SheetStore> m_reader; // touched by the reader thread only, until it ends
    std::thread m_thread;
    bool m_ready = false;
    bool m_ended = false;
    bool m_streamed = false;
    int m_alsoKept = 0;
    int m_estimatedLastRow = 0;
    std::size_t m_dropCells = 0;
    ReadRepairs m_repairs;
};

} // namespace quillmere
