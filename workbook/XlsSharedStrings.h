// The shared string table of a BIFF8 book (SST) and what its rich strings say of their font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/BiffRecords.h"
#include "workbook/MappedArray.h"
#include "workbook/ReadRepairs.h"
#include "workbook/XlsFonts.h"

namespace quillmere {

class XlsSharedStrings final {
public:
    // The strings of an SST record and its continuations, appended. A record cut inside a string
    // ends that string and the table there, as a repair. Throws WorksheetError for text past
    // 1 GiB. `fonts` are those read so far: a rich string whose runs name only those has its
    // font rule worked out at once and keeps no runs (fonts are only ever added). `readUpTo`,
    // when given, hears now and then how far into the stream the reading has come, so that what
    // lies behind can be let go.
    void Read(RecordData& record, const XlsFonts& fonts, ReadRepairs& repairs,
        const std::function<void(std::size_t position)>& readUpTo = {});
    // Every font of the book is in `fonts` (the globals have ended): the rich strings that kept
    // their runs for a font yet to come have their rule worked out and let go of them. Only
    // those whose runs name a font the book lacks keep theirs, so that the repair is still told
    // once a cell shows them.
    void FontsComplete(const XlsFonts& fonts);

    std::size_t Size() const { return m_ends.size(); }
    // `index` < Size(); Windows-1251 with character references. A string with characters the
    // code page lacks is kept shorter and made in `scratch`, which the view then shows.
    std::string_view Text(std::size_t index, std::string& scratch) const
    {
        const std::uint32_t begin = index > 0 ? m_ends[index - 1] & ~kEscapedString : 0;
        const std::uint32_t end = m_ends[index];
        const std::string_view kept(m_text.data() + begin, (end & ~kEscapedString) - begin);
        if (!(end & kEscapedString))
            return kept;
        scratch.clear();
        AppendUnescaped(kept, scratch);
        return scratch;
    }
    bool IsRich(std::size_t index) const { return RichIndex(index) >= 0; }
    // The font of a cell that shows rich string `index` (IsRich) in the book's font `cellFont`:
    // bold when all of the text is bold, the size of its first character. A run that names a
    // font the book lacks shows in the cell's font, as a repair; throws WorksheetError when the
    // cell's own font is missing.
    CellFont RichFont(
        std::size_t index, std::uint32_t cellFont, const XlsFonts& fonts, ReadRepairs& repairs);

private:
    // A rich string: its font rule worked out (kSummed and the summary's bits), or its font runs
    // in m_runs from `detail` on: a first entry that holds the counts of runs and characters,
    // then the runs, each setting the font from its character on.
    struct RichText {
        std::uint32_t string = 0; // its index
        std::uint32_t detail = 0;
    };
    struct Run {
        std::uint16_t firstChar;
        std::uint16_t font;
    };

    // What a rich string's runs say of its font, the same for every cell that shows it. Zero
    // bytes are a summary not yet worked out.
    struct RichSummary {
        bool known = false;
        bool runsBold = true;      // every run that covers characters is bold
        bool cellFontText = false; // characters before the first run show in the cell's font
        int firstFont = -1;        // the font of the first character, or -1 for the cell's
    };

    // The runs of the string about to be added.
    void ReadRuns(
        RecordData& record, std::size_t runCount, std::size_t charCount, const XlsFonts& fonts);
    // Whether the runs just read (m_readRuns, with `counts` first) are those at m_lastRuns.
    bool SameAsLastRuns(const Run& counts) const;
    // The index into m_rich of a string's runs, or -1 for a plain string.
    std::int32_t RichIndex(std::size_t index) const;
    // Worked out once per rich string and kept.
    RichSummary Summary(std::size_t richIndex, const XlsFonts& fonts, ReadRepairs& repairs);
    // The rule of `runCount` runs over `charCount` characters; `unknownFont` is set when a run
    // that covers characters names a font `fonts` lacks.
    static RichSummary Summarize(const Run* runs, std::size_t runCount, std::uint32_t charCount,
        const XlsFonts& fonts, bool& unknownFont);
    // A summary as RichText::detail and back; font indexes take 16 bits.
    static constexpr std::uint32_t kSummed = 1u << 31;
    static constexpr std::uint32_t kRunsBold = 1u << 30;
    static constexpr std::uint32_t kCellFontText = 1u << 29;
    static constexpr std::uint32_t kHasFirstFont = 1u << 28;
    static std::uint32_t Pack(const RichSummary& summary);
    static RichSummary Unpack(std::uint32_t detail);

    // Four bytes a string besides its text, and eight more a rich one (with its runs, until
    // the globals end, when its fonts come later; runs like those of the string before are kept
    // once), in memory grown without copies: a table of millions of empty or rich strings stays
    // small.
    MappedArray<char> m_text;
    // Where each string's text ends (string i starts at i - 1's), with kEscapedString set when
    // it holds escaped characters (CharsForm::Escaped): four bytes for what a reference writes in
    // up to ten.
    static constexpr std::uint32_t kEscapedString = 1u << 31;
    MappedArray<std::uint32_t> m_ends;
    MappedArray<RichText> m_rich; // by string index, ascending
    MappedArray<Run> m_runs;
    // By rich string, filled as cells use those that kept their runs; only the pages of those
    // take memory.
    MappedArray<RichSummary> m_summaries;
    std::vector<Run> m_readRuns;        // the runs of the string being read
    std::uint32_t m_lastRuns = kSummed; // where the runs kept last start in m_runs, if any
};

} // namespace quillmere
