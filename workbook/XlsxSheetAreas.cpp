// The worksheet part's merged areas, read apart from its cells.
#include "workbook/XlsxSheet.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "workbook/MergedAreas.h"
#include "workbook/XmlEncoding.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr int kMaxRows = kXlsxMaxRows;
constexpr int kMaxColumns = kXlsxMaxColumns;

// Only the merged areas of a worksheet part, taken where the sheet handler takes them: outside the
// cells and outside the sheet data, up to the end of the first list of them.
class MergedAreasHandler final : public XmlHandler {
public:
    explicit MergedAreasHandler(const std::atomic<bool>& cancel)
        : m_cancel(cancel)
    { }
    void StartTag(std::string_view name, const XmlAttributes& attributes) override
    {
        const std::string_view local = LocalName(name);
        if (m_cancel.load(std::memory_order_relaxed))
            RequestStop();
        else if (m_inCell)
            return;
        else if (m_inSheetData)
            m_inCell = local == "c";
        else if (local == "sheetData") {
            m_inSheetData = true;
            m_sheetDataName.assign(name);
        } else if (local == "mergeCell")
            AddMergedArea(attributes, merges);
    }
    void EndElement(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        if (m_inCell)
            m_inCell = local != "c";
        else if (local == "sheetData")
            m_inSheetData = false;
        else if (local == "mergeCells")
            RequestStop();
    }
    void Text(std::string_view) override { }

    // The name of the sheet data as written while it is open and no cell is; else empty.
    std::string_view OpenSheetData() const
    {
        return m_inSheetData && !m_inCell ? std::string_view(m_sheetDataName) : std::string_view();
    }

    MergedAreaList merges { kMaxRows, kMaxColumns };

private:
    const std::atomic<bool>& m_cancel;
    std::string m_sheetDataName;
    bool m_inSheetData = false;
    bool m_inCell = false;
};

constexpr std::string_view kSheetData = "sheetData";

// Whether q starts a comment, CDATA section or instruction (markup in the cells that a scan by
// bytes could mistake), or the sheet data's name.
bool IsStop(const char* q, const char* end)
{
    if (q[0] == '<')
        return end - q >= 2 && (q[1] == '!' || q[1] == '?');
    return static_cast<std::size_t>(end - q) >= kSheetData.size()
        && std::memcmp(q, kSheetData.data(), kSheetData.size()) == 0;
}

#if defined(__SSE2__)
// Where "<!", "<?" or "sh" start among the 16 bytes at p; p[16] is read too.
__m128i PairsAt(const char* p)
{
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i markup = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('<')),
        _mm_or_si128(
            _mm_cmpeq_epi8(next, _mm_set1_epi8('!')), _mm_cmpeq_epi8(next, _mm_set1_epi8('?'))));
    const __m128i name = _mm_and_si128(
        _mm_cmpeq_epi8(here, _mm_set1_epi8('s')), _mm_cmpeq_epi8(next, _mm_set1_epi8('h')));
    return _mm_or_si128(markup, name);
}
#endif

// The first stop (see IsStop) that starts in [p, limit), or limit; bytes up to `end` may be read.
const char* NextStop(const char* p, const char* limit, const char* end)
{
#if defined(__SSE2__)
    // "<!", "<?" and "sh" by pairs of bytes, 16 at a time; only "sh" needs a second look. Where
    // none is near, 64 bytes take one test.
    for (; p < limit && end - p > 16; p += 16) {
        if (limit - p >= 64 && end - p > 64) {
            const __m128i found = _mm_or_si128(_mm_or_si128(PairsAt(p), PairsAt(p + 16)),
                _mm_or_si128(PairsAt(p + 32), PairsAt(p + 48)));
            if (_mm_movemask_epi8(found) == 0) {
                p += 48;
                continue;
            }
        }
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(PairsAt(p))); bits != 0;
             bits &= bits - 1) {
            const char* const q = p + __builtin_ctz(bits);
            if (q >= limit)
                return limit;
            if (IsStop(q, end))
                return q;
        }
    }
#endif
    for (; p < limit; ++p) {
        if ((*p == '<' || *p == 's') && IsStop(p, end))
            return p;
    }
    return limit;
}

std::uint64_t CountLineFeeds(const char* p, const char* end)
{
    std::uint64_t lines = 0;
    while (
        (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

const char* FindName(const char* p, const char* end)
{
    return static_cast<const char*>(
        memmem(p, static_cast<std::size_t>(end - p), kSheetData.data(), kSheetData.size()));
}

// The merged areas of a UTF-8 part whose sheet data is passed over by bytes: everything before and
// after it goes through the tokenizer with all its checks. Where the cells hold a comment, CDATA
// section, instruction or a second use of the sheet data's name, a scan by bytes could be misled,
// and the part is left to the full parse. The cells need no check here: the sheet's own read
// checks every byte of them.
class CellSkippingRead final {
public:
    enum class Outcome { More, Done, NeedsFullParse };

    CellSkippingRead(std::string_view partName, const std::atomic<bool>& cancel)
        : m_handler(cancel)
        , m_parser(partName, m_handler)
    { }

    // Takes what it can of `bytes`; the rest (a few bytes) comes again at the front of the next.
    std::size_t Take(std::string_view bytes, bool last, Outcome& outcome)
    {
        std::size_t used = 0;
        outcome = Outcome::More;
        while (outcome == Outcome::More) {
            const Phase phase = m_phase;
            const char* const begin = bytes.data() + used;
            const char* const end = bytes.data() + bytes.size();
            const char* const to = phase == Phase::Before ? BeforeCells(begin, end, last, outcome)
                : phase == Phase::Cells                   ? InCells(begin, end, last, outcome)
                                                          : AfterCells(begin, end, outcome);
            used = static_cast<std::size_t>(to - bytes.data());
            if (phase == m_phase)
                break;
        }
        if (outcome == Outcome::More && last) {
            m_parser.Finish();
            outcome = Outcome::Done;
        }
        return used;
    }
    std::vector<MergedArea> Merges() { return m_handler.merges.Take(); }

private:
    enum class Phase { Before, Cells, After };
    // Bytes kept back for a name that may go on in the next bytes.
    static constexpr std::size_t kKeep = 16;
    // A start tag of the sheet data longer than this is left to the tokenizer.
    static constexpr std::size_t kMaxTagBytes = 64 << 10;

    bool Feed(const char* from, const char* to, Outcome& outcome)
    {
        if (m_parser.Feed(std::string_view(from, static_cast<std::size_t>(to - from))))
            return true;
        outcome = Outcome::Done;
        return false;
    }

    // Parses up to and through the start tag of the sheet data, which the handler confirms.
    const char* BeforeCells(const char* p, const char* end, bool last, Outcome& outcome)
    {
        for (;;) {
            const char* const at = FindName(p, end);
            const char* const close = at
                ? static_cast<const char*>(std::memchr(at, '>', static_cast<std::size_t>(end - at)))
                : nullptr;
            if (!close) {
                const char* keep = at ? at : end - std::min<std::size_t>(end - p, kKeep);
                if (last || end - keep > static_cast<std::ptrdiff_t>(kMaxTagBytes)) {
                    m_phase = last ? m_phase : Phase::After;
                    keep = end;
                }
                return Feed(p, keep, outcome) ? keep : end;
            }
            if (!Feed(p, close + 1, outcome))
                return end;
            p = close + 1;
            if (const std::string_view name = m_handler.OpenSheetData(); !name.empty()) {
                m_endTag = "</" + std::string(name);
                m_phase = Phase::Cells;
                return p;
            }
        }
    }

    // Passes over the cells up to the end tag of the sheet data.
    const char* InCells(const char* p, const char* end, bool last, Outcome& outcome)
    {
        const std::size_t before = m_endTag.size() - kSheetData.size(); // "</" and any prefix
        const char* const limit
            = last ? end : end - std::min<std::size_t>(end - p, kKeep + m_endTag.size());
        const char* const at = NextStop(p, limit, end);
        const char* const endTag
            = at != limit && at - p >= static_cast<std::ptrdiff_t>(before) ? at - before : nullptr;
        if (at == limit && !last) {
            // A name from `limit` on is found next time, with the bytes before it.
            const char* const to = limit - std::min<std::size_t>(limit - p, before);
            SkipLines(p, to);
            return to;
        }
        // The part ending in the cells, markup that could mislead the scan, the name in a cell
        // or a nested element of it: all for the full parse.
        if (at == limit || *at == '<' || !endTag
            || std::memcmp(endTag, m_endTag.data(), m_endTag.size()) != 0) {
            outcome = Outcome::NeedsFullParse;
            return end;
        }
        SkipLines(p, endTag);
        m_phase = Phase::After;
        return endTag;
    }

    // A message about what follows names the line it is on in the part.
    void SkipLines(const char* from, const char* to)
    {
        m_linesSkipped += CountLineFeeds(from, to);
        m_parser.CountLinesBefore(m_linesSkipped);
    }

    const char* AfterCells(const char* p, const char* end, Outcome& outcome)
    {
        Feed(p, end, outcome);
        return end;
    }

    MergedAreasHandler m_handler;
    XmlPartParser m_parser;
    Phase m_phase = Phase::Before;
    std::string m_endTag;
    std::uint64_t m_linesSkipped = 0;
};

} // namespace

std::optional<std::vector<MergedArea>> ReadXlsxMergedAreasPastCells(
    const ZipArchive& archive, std::string_view part, const std::atomic<bool>& cancel)
{
    constexpr std::size_t kReadBytes = 256 << 10;
    // The sheet's own read checks every byte of the part: this one needs no second CRC.
    ZipEntryReader entry = archive.OpenEntry(part, EntryCheck::SizesOnly);
    CellSkippingRead read(entry.Name(), cancel);
    std::string buffer(kReadBytes * 2, '\0');
    std::size_t held = 0; // bytes at the front of the buffer, kept from the read before
    bool first = true;
    for (;;) {
        if (buffer.size() - held < kReadBytes)
            buffer.resize(held + kReadBytes);
        const std::size_t got = entry.Read(buffer.data() + held, kReadBytes);
        const std::string_view bytes(buffer.data(), held + got);
        if (std::exchange(first, false)
            && SniffXmlEncoding(bytes, got < kReadBytes).kind != SniffedEncoding::Kind::Utf8)
            return std::nullopt;
        CellSkippingRead::Outcome outcome;
        const std::size_t used = read.Take(bytes, got == 0, outcome);
        if (outcome == CellSkippingRead::Outcome::NeedsFullParse)
            return std::nullopt;
        if (outcome == CellSkippingRead::Outcome::Done || cancel.load(std::memory_order_relaxed))
            return read.Merges();
        held = bytes.size() - used;
        std::memmove(buffer.data(), bytes.data() + used, held);
    }
}

void AddMergedArea(const XmlAttributes& attributes, MergedAreaList& merges)
{
    const std::string_view* const ref = attributes.Find("ref");
    const std::string_view reference = ref ? *ref : std::string_view();
    const std::size_t colon = reference.find(':');
    MergedArea area {};
    if (colon == std::string_view::npos
        || !ParseCellReference(reference.substr(0, colon), area.firstRow, area.firstColumn)
        || !ParseCellReference(reference.substr(colon + 1), area.lastRow, area.lastColumn))
        return;
    merges.Add(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
}

std::vector<MergedArea> ReadXlsxMergedAreas(const ZipArchive& archive, std::string_view part,
    const std::atomic<bool>& cancel, CellsRead cells)
{
    if (cells == CellsRead::SkipWherePlain) {
        if (auto merges = ReadXlsxMergedAreasPastCells(archive, part, cancel))
            return std::move(*merges);
    }
    MergedAreasHandler handler(cancel);
    ParseXmlEntry(archive, part, handler);
    return handler.merges.Take();
}

} // namespace quillmere
