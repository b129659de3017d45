// A worksheet part cut into ranges at row starts, the ranges parsed on threads of their own, and
// each range's rows handed on only once it is shown to join the range before it.
#include "workbook/XlsxSheetRanges.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "workbook/SheetRangeWorkers.h"
#include "workbook/XlsxRowStarts.h"
#include "workbook/XlsxSheet.h"
#include "workbook/XmlEncoding.h"
#include "workbook/XmlParts.h"

namespace quillmere {

namespace {

// The bytes before the first row are parsed again before every range: they must stay few, and a
// head past kSmallHeadBytes makes the ranges at least kHeadShare times its size. A part is cut
// into no more than about kManyRanges ranges: the ranges grow with what has been read.
constexpr std::size_t kMaxHeadBytes = std::size_t { 256 } << 10;
constexpr std::size_t kSmallHeadBytes = std::size_t { 1 } << 10;
constexpr std::size_t kHeadShare = 4;
constexpr std::size_t kManyRanges = 4096;
// A range that meets no numbered row to end before within this many bytes (and this many times
// its size) goes to the read on one thread: it would hold too much, and one token of it could
// pass the tokenizer's limit, which is checked where the pieces fed happen to end.
constexpr std::size_t kMinRangeLimit = std::size_t { 1 } << 20;
constexpr std::size_t kRangeLimitFactor = 4;
// Ranges parsed or being parsed at a time beyond one per worker (so that a worker that is done
// finds its next range waiting).
constexpr std::size_t kInFlightBeyondWorkers = 0;
// Checked rows held back beyond this (rows numbered so that the ones checked never get a batch
// past them) go to the read on one thread instead.
constexpr std::size_t kMaxHeldBytes = std::size_t { 8 } << 20;

// Feeds the bytes in pieces that end before a '<', so that no token is left unfinished between
// two of them: the tokenizer tries a token it holds unfinished again only once enough bytes have
// come, and a range must end with every byte parsed.
bool FeedAtTags(XlsxSheetParser& parser, std::string_view bytes)
{
    constexpr std::size_t kPieceBytes = std::size_t { 128 } << 10;
    while (bytes.size() > kPieceBytes) {
        std::size_t cut = bytes.rfind('<', kPieceBytes);
        if (cut == std::string_view::npos || cut == 0)
            cut = kPieceBytes;
        if (!parser.Feed(bytes.substr(0, cut)))
            return false;
        bytes.remove_prefix(cut);
    }
    return parser.Feed(bytes);
}

// The rows of a read from the part's start passed on through the reader's store, those passed on
// before left out.
class PassingSink final : public SheetStore::RowSink {
public:
    explicit PassingSink(SheetStore& store)
        : m_store(store)
    { }
    void Take(SheetStore::Rows&& rows) override
    {
        m_store.PassOn(std::move(rows), 0, SheetStore::Overlap::LeaveOut);
    }
    bool Stopped() const override { return m_store.Sink()->Stopped(); }
    bool SpareRoom(SheetStore::Rows& room) override { return m_store.Sink()->SpareRoom(room); }

private:
    SheetStore& m_store;
};

class RangedRead final {
public:
    RangedRead(const ZipArchive& archive, std::string_view part, SheetStore& store,
        const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs,
        const SheetRanges& ranges)
        : m_archive(archive)
        , m_part(part)
        , m_store(store)
        , m_formats(formats)
        , m_date1904(date1904)
        , m_repairs(repairs)
        , m_repairsBefore(repairs)
        , m_rangeBytes(std::max<std::size_t>(ranges.rangeBytes, 1))
        , m_workerCount(std::max(ranges.workers, 1))
        , m_probeStore(store.MaxRows(), store.MaxColumns())
    { }

    void Run();

private:
    enum class Mode { Head, Ranges, Again };

    bool Take(std::string_view bytes);
    bool TakeHead(std::string_view bytes);
    // Whether ranges can start after `head`: the probe parse of it ends between rows, in UTF-8,
    // with nothing stored or mended that every range would store or mend again.
    bool StartRanges(std::string_view head);
    bool TakeRanges(std::string_view bytes);
    // The size to cut the next range at.
    std::size_t RangeBytes() const;
    // Starts the parse of the first `size` bytes of m_current as the next range.
    bool Submit(std::size_t size);
    enum class Wait { None, Front, All };
    // Checks the ranges parsed (waiting for the first or all of them), and hands on those far
    // enough behind, or with `last` every range; false when one does not fit.
    bool HandOver(Wait wait, bool last = false);
    // Whether the range's rows follow those checked before it.
    bool Check(SheetRange& range);
    std::unique_ptr<SheetRange> NewRange();
    // Parses a range here, or with `last` the rest of the part, and finishes it.
    void ParseRange(SheetRange& range, bool last);
    // The rest of the part after the ranges, read here; false when it does not fit.
    bool ReadLast();
    void ReadAgain();

    const ZipArchive& m_archive;
    const std::string m_part;
    SheetStore& m_store;
    const std::vector<CellFormat>& m_formats;
    const bool m_date1904;
    ReadRepairs& m_repairs;
    const ReadRepairs m_repairsBefore;
    const std::size_t m_rangeBytes;
    const int m_workerCount;

    std::string m_partName; // as the entry names it, for messages
    Mode m_mode = Mode::Head;
    std::string m_head; // the bytes before the first row, once the ranges start
    SheetStore m_probeStore;
    ReadRepairs m_probeRepairs;
    std::unique_ptr<XlsxSheetParser> m_probe; // of the head: where every range starts
    std::string m_current;                    // the range being gathered
    std::size_t m_searchFrom = 0;
    std::size_t m_bytesTaken = 0; // since the head
    std::uint64_t m_cutTextsBefore = 0;
    bool m_anyRange = false;
    // The ranges at the front of m_inFlight that are checked, the row after theirs, the last
    // row they ended, and the bytes of their rows.
    std::size_t m_checked = 0;
    int m_checkedNext = 1;
    int m_checkedEnded = 0;
    std::size_t m_heldBytes = 0;
    std::deque<std::unique_ptr<SheetRange>> m_inFlight;
    std::unique_ptr<RangeWorkers> m_workers; // before the ranges they parse when destroyed
};

void RangedRead::Run()
{
    try {
        ZipEntryReader reader = m_archive.OpenEntry(m_part);
        m_partName = reader.Name();
        if (ReadEntryChunks(reader, [this](std::string_view bytes) { return Take(bytes); })
            && m_mode == Mode::Ranges && HandOver(Wait::All) && ReadLast())
            return;
    } catch (const SheetStore::ReadStopped&) {
        throw;
    } catch (...) {
        // Whether this is damage, and the words and line that tell it, is for the read on one
        // thread to find.
    }
    ReadAgain();
}

bool RangedRead::Take(std::string_view bytes)
{
    const bool more = m_mode == Mode::Head ? TakeHead(bytes)
        : m_mode == Mode::Ranges           ? TakeRanges(bytes)
                                           : false;
    if (!more)
        m_mode = Mode::Again;
    return more;
}

bool RangedRead::TakeHead(std::string_view bytes)
{
    m_head.append(bytes);
    const RowStart start = FindRowStart(m_head, m_searchFrom, false);
    if (start.kind != RowStart::Kind::Found) {
        m_searchFrom = start.at;
        return m_head.size() <= kMaxHeadBytes;
    }
    if (start.at > kMaxHeadBytes || !StartRanges(std::string_view(m_head).substr(0, start.at)))
        return false;
    m_current.assign(m_head, start.at);
    m_head.resize(start.at);
    m_searchFrom = 0;
    m_mode = Mode::Ranges;
    return TakeRanges({});
}

bool RangedRead::StartRanges(std::string_view head)
{
    if (SniffXmlEncoding(m_head, false).kind != SniffedEncoding::Kind::Utf8)
        return false;
    try {
        m_probe = std::make_unique<XlsxSheetParser>(
            m_partName, m_probeStore, m_formats, m_date1904, m_probeRepairs);
        if (!m_probe->Feed(head))
            return false;
    } catch (...) {
        return false; // the read on one thread meets it too
    }
    return m_probe->BetweenRowsAs(*m_probe) && m_probeStore.CellCount() == 0
        && !m_probeRepairs.Any();
}

bool RangedRead::TakeRanges(std::string_view bytes)
{
    m_current.append(bytes);
    m_bytesTaken += bytes.size();
    const std::size_t rangeBytes = RangeBytes();
    while (m_current.size() > rangeBytes) {
        const RowStart start = FindRowStart(m_current, std::max(m_searchFrom, rangeBytes), true);
        if (start.kind != RowStart::Kind::Found) {
            m_searchFrom = start.at;
            break;
        }
        if (!Submit(start.at))
            return false;
    }
    if (m_current.size() > std::max(kMinRangeLimit, kRangeLimitFactor * rangeBytes))
        return false;
    return HandOver(Wait::None);
}

std::size_t RangedRead::RangeBytes() const
{
    // Every range parses the head once more and costs a store and a hand-over: neither may grow
    // faster than the part.
    std::size_t bytes = m_rangeBytes;
    if (m_head.size() > kSmallHeadBytes)
        bytes = std::max(bytes, kHeadShare * m_head.size());
    return std::max(bytes, m_bytesTaken / kManyRanges);
}

bool RangedRead::Submit(std::size_t size)
{
    if (m_inFlight.size() - m_checked
            >= static_cast<std::size_t>(m_workerCount) + kInFlightBeyondWorkers
        && !HandOver(Wait::Front))
        return false;
    auto range = NewRange();
    // A copy of its own size: the bytes gathered run a whole inflated chunk past the cut, and a
    // range holding that room until it is handed on would hold megabytes across the ranges.
    range->bytes.assign(m_current, 0, size);
    m_current.erase(0, size);
    m_searchFrom = 0;
    if (!m_workers)
        m_workers = std::make_unique<RangeWorkers>(
            m_workerCount, [this](SheetRange& parsed) { ParseRange(parsed, false); });
    m_workers->Add(*range);
    m_inFlight.push_back(std::move(range));
    return true;
}

std::unique_ptr<SheetRange> RangedRead::NewRange()
{
    auto range = std::make_unique<SheetRange>();
    range->first = !m_anyRange;
    m_anyRange = true;
    return range;
}

bool RangedRead::ReadLast()
{
    m_workers.reset();
    auto last = NewRange();
    last->bytes = std::move(m_current);
    ParseRange(*last, true);
    m_inFlight.push_back(std::move(last));
    return HandOver(Wait::All, true);
}

bool RangedRead::HandOver(Wait wait, bool last)
{
    for (; m_checked < m_inFlight.size(); ++m_checked) {
        SheetRange& range = *m_inFlight[m_checked];
        if (m_workers) { // else every range is parsed
            if (wait == Wait::None && !m_workers->Done(range))
                break;
            m_workers->Wait(range);
        }
        if (!Check(range))
            return false;
        if (wait == Wait::Front)
            wait = Wait::None;
    }
    // Every range before the last one is let go of only once the rows checked have gone a
    // batch past it: the read on one thread, should it have to start again, could otherwise
    // find rows out of order within a batch it has not handed on yet, mend them where these
    // rows are gone already, and read otherwise than they were handed on.
    while (m_checked > 0) {
        SheetRange& range = *m_inFlight.front();
        const int lastRow = range.batches.empty() ? 0 : range.batches.back().LastRow();
        if (!last && m_checkedEnded - lastRow < m_store.BatchRows()) {
            if (m_heldBytes > kMaxHeldBytes)
                return false;
            break;
        }
        m_repairs.Add(range.repairs); // before its rows: each batch carries the repairs up to it
        for (SheetStore::Rows& rows : range.batches) {
            m_heldBytes -= rows.Bytes();
            if (!m_store.PassOn(std::move(rows), m_cutTextsBefore, SheetStore::Overlap::Refuse))
                return false;
        }
        m_cutTextsBefore += range.cutTexts;
        m_inFlight.pop_front();
        --m_checked;
    }
    return true;
}

bool RangedRead::Check(SheetRange& range)
{
    if (!range.fits) {
        if (m_store.Sink()->Stopped())
            throw SheetStore::ReadStopped {};
        return false;
    }
    for (const SheetStore::Rows& rows : range.batches) {
        const int filled = rows.FirstFilledRow();
        if (filled != 0 && filled < m_checkedNext)
            return false; // rows out of order across the ranges
        m_checkedNext = std::max(m_checkedNext, rows.LastRow() + 1);
        m_heldBytes += rows.Bytes();
    }
    m_checkedEnded = std::max(m_checkedEnded, range.lastEnded);
    // Its rows are parsed: the range may wait a batch longer to be handed on, but not its bytes.
    // (Assigning an empty string would keep the room.)
    std::string().swap(range.bytes);
    return true;
}

void RangedRead::ParseRange(SheetRange& range, bool last)
{
    try {
        SheetStore store(m_store.MaxRows(), m_store.MaxColumns());
        RangeSink sink(range, *m_store.Sink());
        store.HandRowsOn(sink, m_store.BatchRows()); // the batches the run would get

        store.RefuseEndedRows();
        XlsxSheetParser parser(m_partName, store, m_formats, m_date1904, range.repairs);
        if (!parser.Feed(m_head))
            return;
        if (!range.first)
            store.ColumnsHandedOnAlready();
        if (last) {
            if (FeedAtTags(parser, range.bytes))
                parser.Finish();
            sink.Ending();
            store.Finish();
        } else {
            if (!FeedAtTags(parser, range.bytes) || !parser.BetweenRowsAs(*m_probe))
                return;
            sink.Ending();
            store.HandOnAdded();
        }
        range.lastEnded = store.LastEndedRow();
        range.cutTexts = store.CutTexts();
        range.fits = true;
    } catch (...) {
        // As for the whole part: the read on one thread tells.
    }
}

void RangedRead::ReadAgain()
{
    m_workers.reset();
    m_inFlight.clear();
    m_repairs = m_repairsBefore;
    SheetStore again(m_store.MaxRows(), m_store.MaxColumns());
    PassingSink sink(m_store);
    again.HandRowsOn(sink, m_store.BatchRows());
    ReadXlsxSheet(m_archive, m_part, again, m_formats, m_date1904, m_repairs);
    again.Finish();
}

} // namespace

void ReadXlsxSheetInRanges(const ZipArchive& archive, std::string_view part, SheetStore& store,
    const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs,
    const SheetRanges& ranges)
{
    if (!store.HandsRowsOn()) {
        ReadXlsxSheet(archive, part, store, formats, date1904, repairs);
        return;
    }
    RangedRead(archive, part, store, formats, date1904, repairs, ranges).Run();
}

} // namespace quillmere
