// The shared string table of a BIFF8 book (SST) and what its rich strings say of their font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "workbook/BiffRecords.h"
#include "workbook/MappedArray.h"
#include "workbook/ReadRepairs.h"
#include "workbook/XlsFonts.h"

namespace quillmere {

class XlsSharedStrings final {
public:
    // The strings of an SST record and its continuations, appended. A record cut inside a string
    // ends that string and the table there, as a repair. Throws WorksheetError for text past
    // 1 GiB. `readUpTo`, when given, hears now and then how far into the stream the reading
    // has come, so that what lies behind can be let go.
    void Read(RecordData& record, ReadRepairs& repairs,
        const std::function<void(std::size_t position)>& readUpTo = {});

    std::size_t Size() const { return m_ends.size(); }
    // `index` < Size(); Windows-1251 with character references.
    std::string_view Text(std::size_t index) const
    {
        const std::uint32_t begin = index > 0 ? m_ends[index - 1] : 0;
        return std::string_view(m_text.data() + begin, m_ends[index] - begin);
    }
    bool IsRich(std::size_t index) const { return RichIndex(index) >= 0; }
    // The font of a cell that shows rich string `index` (IsRich) in the book's font `cellFont`:
    // bold when all of the text is bold, the size of its first character. A run that names a
    // font the book lacks shows in the cell's font, as a repair; throws WorksheetError when the
    // cell's own font is missing.
    CellFont RichFont(
        std::size_t index, std::uint32_t cellFont, const XlsFonts& fonts, ReadRepairs& repairs);

private:
    // The font runs of a rich string: a run sets the font from its character on. Its runs in
    // m_runs end where the next rich string's start, with one more whose firstChar is the
    // string's count of characters, where the last run ends.
    struct RichText {
        std::uint32_t string = 0; // its index
        std::uint32_t firstRun = 0;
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
    void ReadRuns(RecordData& record, std::size_t runCount, std::size_t charCount);
    // The index into m_rich of a string's runs, or -1 for a plain string.
    std::int32_t RichIndex(std::size_t index) const;
    // Worked out once per rich string and kept.
    const RichSummary& Summary(std::size_t richIndex, const XlsFonts& fonts, ReadRepairs& repairs);

    // Four bytes a string besides its text, and 12 more a rich one besides its runs, in memory
    // grown without copies: a table of millions of empty or rich strings stays small.
    MappedArray<char> m_text;
    MappedArray<std::uint32_t> m_ends; // where each string's text ends: string i starts at i - 1's
    MappedArray<RichText> m_rich;      // by string index, ascending
    MappedArray<Run> m_runs;
    // By rich string, filled as cells use them; only the pages of those take memory.
    MappedArray<RichSummary> m_summaries;
};

} // namespace quillmere
