// The shared string table of a BIFF8 book and the font rule of its rich strings.
#include "workbook/XlsSharedStrings.h"

#include <algorithm>

#include "workbook/BiffText.h"
#include "workbook/RichTextFont.h"

namespace quillmere {

namespace {
// Text is kept at most twice its stored bytes (a character the code page lacks takes four for
// its two); past this it is refused. Below kEscapedString, which marks the ends.
constexpr std::size_t kMaxSharedText = std::size_t { 1 } << 30;
// Often enough that the stream's pages go back about as fast as the table grows.
constexpr std::size_t kBytesBetweenReports = std::size_t { 1 } << 20;
} // namespace

void XlsSharedStrings::Read(RecordData& record, const XlsFonts& fonts, ReadRepairs& repairs,
    const std::function<void(std::size_t position)>& readUpTo)
{
    record.U32(); // the count of uses
    const std::uint32_t unique = record.U32();
    std::size_t reported = record.Position();
    std::string string;
    for (std::uint32_t i = 0; i < unique && !record.AtEnd(); ++i) {
        if (readUpTo && record.Position() - reported >= kBytesBetweenReports) {
            reported = record.Position();
            readUpTo(reported);
        }
        const std::size_t count = record.U16();
        const StringFlags flags = ReadStringFlags(record);
        // Read apart and then appended: grown as a string, the table would be copied as it
        // doubles, and once more than its size live at once.
        string.clear();
        const RecordData::CharsEnd end
            = record.ReadChars(count, flags.wide, string, CharsForm::Escaped);
        m_text.Append(string.data(), string.size());
        if (m_text.size() > kMaxSharedText)
            ThrowDamaged("таблица строк больше 1 ГиБ");
        const std::uint32_t stringEnd = static_cast<std::uint32_t>(m_text.size())
            | (string.find(kEscape) != std::string::npos ? kEscapedString : 0);
        if (end != RecordData::CharsEnd::Complete) {
            // The table breaks off inside this string: it ends there, and so does the table.
            m_ends.push_back(stringEnd);
            repairs.Note(Repair::BrokenSharedString);
            return;
        }
        if (flags.runCount > 0)
            ReadRuns(record, flags.runCount, count, fonts);
        record.Skip(flags.extension);
        m_ends.push_back(stringEnd);
    }
}

void XlsSharedStrings::ReadRuns(
    RecordData& record, std::size_t runCount, std::size_t charCount, const XlsFonts& fonts)
{
    m_readRuns.clear();
    for (std::size_t r = 0; r < runCount; ++r) {
        const std::uint16_t firstChar = record.U16();
        const std::uint16_t font = record.U16();
        m_readRuns.push_back({ firstChar, font });
    }
    RichText rich { static_cast<std::uint32_t>(m_ends.size()), 0 };
    bool unknownFont = false;
    const RichSummary summary = Summarize(
        m_readRuns.data(), runCount, static_cast<std::uint32_t>(charCount), fonts, unknownFont);
    if (!unknownFont) {
        rich.detail = Pack(summary);
    } else {
        // A font that may yet come: the rule waits for the globals' end or a cell that shows the
        // string. Runs like those of the string before are kept once for both.
        const Run counts { static_cast<std::uint16_t>(runCount),
            static_cast<std::uint16_t>(charCount) };
        if (!SameAsLastRuns(counts)) {
            m_lastRuns = static_cast<std::uint32_t>(m_runs.size());
            m_runs.push_back(counts);
            m_runs.Append(m_readRuns.data(), m_readRuns.size());
        }
        rich.detail = m_lastRuns;
    }
    m_rich.push_back(rich);
}

void XlsSharedStrings::FontsComplete(const XlsFonts& fonts)
{
    if (m_runs.size() == 0)
        return;
    MappedArray<Run> kept;
    // Strings that shared their runs follow one another: the last of them moved shares again.
    std::uint32_t movedFrom = kSummed;
    std::uint32_t movedTo = 0;
    for (RichText& rich : m_rich) {
        if (rich.detail & kSummed)
            continue;
        const Run counts = m_runs[rich.detail];
        bool unknownFont = false;
        const RichSummary summary = Summarize(
            m_runs.data() + rich.detail + 1, counts.firstChar, counts.font, fonts, unknownFont);
        if (!unknownFont) {
            rich.detail = Pack(summary);
            continue;
        }
        if (rich.detail != movedFrom) {
            movedFrom = rich.detail;
            movedTo = static_cast<std::uint32_t>(kept.size());
            kept.Append(m_runs.data() + rich.detail, std::size_t { counts.firstChar } + 1);
        }
        rich.detail = movedTo;
    }
    m_runs = std::move(kept);
    m_lastRuns = kSummed;
}

bool XlsSharedStrings::SameAsLastRuns(const Run& counts) const
{
    if (m_lastRuns >= m_runs.size())
        return false;
    const Run& last = m_runs[m_lastRuns];
    if (last.firstChar != counts.firstChar || last.font != counts.font)
        return false;
    for (std::size_t r = 0; r < m_readRuns.size(); ++r) {
        const Run& run = m_runs[m_lastRuns + 1 + r];
        if (run.firstChar != m_readRuns[r].firstChar || run.font != m_readRuns[r].font)
            return false;
    }
    return true;
}

std::int32_t XlsSharedStrings::RichIndex(std::size_t index) const
{
    const auto found = std::lower_bound(m_rich.begin(), m_rich.end(), index,
        [](const RichText& rich, std::size_t key) { return rich.string < key; });
    if (found == m_rich.end() || found->string != index)
        return -1;
    return static_cast<std::int32_t>(found - m_rich.begin());
}

CellFont XlsSharedStrings::RichFont(
    std::size_t index, std::uint32_t cellFont, const XlsFonts& fonts, ReadRepairs& repairs)
{
    const RichSummary summary = Summary(static_cast<std::size_t>(RichIndex(index)), fonts, repairs);
    const CellFont& plain = fonts.At(cellFont);
    const RichTextFont rule { summary.cellFontText, summary.runsBold,
        summary.firstFont < 0
            ? std::nullopt
            : std::optional(fonts.At(static_cast<std::uint32_t>(summary.firstFont)).size) };
    return rule.Of(plain);
}

XlsSharedStrings::RichSummary XlsSharedStrings::Summary(
    std::size_t richIndex, const XlsFonts& fonts, ReadRepairs& repairs)
{
    const RichText& rich = m_rich[richIndex];
    if (rich.detail & kSummed)
        return Unpack(rich.detail);
    if (m_summaries.size() != m_rich.size())
        m_summaries = MappedArray<RichSummary>(m_rich.size());
    RichSummary& summary = m_summaries[richIndex];
    if (summary.known)
        return summary;
    const Run counts = m_runs[rich.detail];
    bool unknownFont = false;
    summary = Summarize(
        m_runs.data() + rich.detail + 1, counts.firstChar, counts.font, fonts, unknownFont);
    if (unknownFont)
        repairs.Note(Repair::UnknownRunFont);
    summary.known = true;
    return summary;
}

XlsSharedStrings::RichSummary XlsSharedStrings::Summarize(const Run* runs, std::size_t runCount,
    std::uint32_t charCount, const XlsFonts& fonts, bool& unknownFont)
{
    RichSummary summary;
    summary.known = true;
    const auto endOf = [&](std::size_t r) {
        return r + 1 < runCount ? std::min<std::uint32_t>(runs[r + 1].firstChar, charCount)
                                : charCount;
    };
    summary.cellFontText
        = runCount == 0 || std::min<std::uint32_t>(runs[0].firstChar, charCount) > 0;
    bool coveredByRuns = false;
    for (std::size_t r = 0; r < runCount; ++r) {
        const Run& run = runs[r];
        if (endOf(r) <= run.firstChar)
            continue; // a run of no characters shows nothing
        if (!fonts.Has(run.font)) {
            // A font the book lacks: the run shows in the cell's font.
            unknownFont = true;
            summary.cellFontText = true;
            continue;
        }
        const CellFont& runFont = fonts.At(run.font);
        if (run.firstChar == 0)
            summary.firstFont = run.font;
        summary.runsBold = summary.runsBold && runFont.bold;
        coveredByRuns = true;
    }
    if (!coveredByRuns)
        summary.cellFontText = true; // runs that cover nothing leave the cell's font
    return summary;
}

std::uint32_t XlsSharedStrings::Pack(const RichSummary& summary)
{
    return kSummed | (summary.runsBold ? kRunsBold : 0) | (summary.cellFontText ? kCellFontText : 0)
        | (summary.firstFont >= 0 ? kHasFirstFont | static_cast<std::uint32_t>(summary.firstFont)
                                  : 0);
}

XlsSharedStrings::RichSummary XlsSharedStrings::Unpack(std::uint32_t detail)
{
    RichSummary summary;
    summary.known = true;
    summary.runsBold = (detail & kRunsBold) != 0;
    summary.cellFontText = (detail & kCellFontText) != 0;
    summary.firstFont = (detail & kHasFirstFont) ? static_cast<int>(detail & 0xFFFF) : -1;
    return summary;
}

} // namespace quillmere
