#include "workbook/XlsSharedStrings.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/BiffBytes.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

// Fonts 0: 10 pt, 1: 14 pt bold, 2: 12 pt bold.
XlsFonts ThreeFonts()
{
    XlsFonts fonts;
    fonts.Add({ 10, false });
    fonts.Add({ 14, true });
    fonts.Add({ 12, true });
    return fonts;
}

using Runs = std::vector<std::pair<unsigned, unsigned>>; // first character, font

// The table of an SST record of `count` strings, read after `fonts`.
XlsSharedStrings ReadTable(
    unsigned count, const std::string& strings, ReadRepairs& repairs, const XlsFonts& fonts = {})
{
    const std::string stream = Record(0x00FC, U32(count) + U32(count) + strings);
    RecordWalker walker(stream, 0);
    RecordData record;
    walker.Next(record);
    XlsSharedStrings table;
    table.Read(record, fonts, repairs);
    return table;
}

// The table of one four-character string "abcd" with the given runs, read after `fonts`.
XlsSharedStrings RichTable(const Runs& runs, const XlsFonts& fonts = {})
{
    std::string string = U16(4) + '\x08' + U16(static_cast<unsigned>(runs.size())) + "abcd";
    for (const auto& [firstChar, font] : runs)
        string += U16(firstChar) + U16(font);
    ReadRepairs repairs;
    return ReadTable(1, string, repairs, fonts);
}

TEST(XlsSharedStrings, GivesRichStringsTheFontOfTheirText)
{
    struct Case {
        const char* what;
        Runs runs;
        unsigned cellFont;
        CellFont font;
    };
    const Case cases[] = {
        { "every run bold", { { 0, 1 }, { 2, 2 } }, 0, { 14, true } },
        { "one run plain", { { 0, 1 }, { 2, 0 } }, 0, { 14, false } },
        // The first two characters show in the cell's own font.
        { "text before the runs, plain cell", { { 2, 1 } }, 0, { 10, false } },
        { "text before the runs, bold cell", { { 2, 1 } }, 2, { 12, true } },
        { "a run of no characters", { { 0, 0 }, { 0, 1 } }, 0, { 14, true } },
        { "runs past the text", { { 5, 1 } }, 0, { 10, false } },
    };
    const XlsFonts fonts = ThreeFonts();
    // The rule is worked out as the table is read when its fonts came first, else once the
    // globals end, or (without that end) when a cell shows the string.
    enum class Fonts { First, AfterThenComplete, After };
    for (const Fonts when : { Fonts::First, Fonts::AfterThenComplete, Fonts::After }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", fonts " + std::to_string(static_cast<int>(when)));
            XlsSharedStrings strings
                = RichTable(c.runs, when == Fonts::First ? fonts : XlsFonts {});
            if (when == Fonts::AfterThenComplete)
                strings.FontsComplete(fonts);
            ASSERT_EQ(strings.Size(), 1u);
            std::string scratch;
            EXPECT_EQ(strings.Text(0, scratch), "abcd");
            ASSERT_TRUE(strings.IsRich(0));
            ReadRepairs repairs;
            EXPECT_EQ(strings.RichFont(0, c.cellFont, fonts, repairs), c.font);
            EXPECT_EQ(strings.RichFont(0, c.cellFont, fonts, repairs), c.font); // the kept summary
            EXPECT_FALSE(repairs.Any());
        }
    }
}

TEST(XlsSharedStrings, RunFontsTheBookLacksShowInTheCellsFont)
{
    const XlsFonts fonts = ThreeFonts();
    ReadRepairs repairs;
    // A missing font for the first two characters, a bold one for the rest: the cell's plain
    // font shows at the start, so the text is not all bold.
    XlsSharedStrings runFont = RichTable({ { 0, 7 }, { 2, 1 } }, fonts);
    EXPECT_EQ(runFont.RichFont(0, 0, fonts, repairs), (CellFont { 10, false }));
    EXPECT_EQ(runFont.RichFont(0, 2, fonts, repairs), (CellFont { 12, true }));
    EXPECT_EQ(repairs.Count(Repair::UnknownRunFont), 1u); // counted once per string
    // Read before the fonts: the string keeps its runs past the globals' end for the repair.
    XlsSharedStrings fontsAfter = RichTable({ { 0, 7 }, { 2, 1 } });
    fontsAfter.FontsComplete(fonts);
    EXPECT_EQ(fontsAfter.RichFont(0, 0, fonts, repairs), (CellFont { 10, false }));
    EXPECT_EQ(fontsAfter.RichFont(0, 2, fonts, repairs), (CellFont { 12, true }));
    EXPECT_EQ(repairs.Count(Repair::UnknownRunFont), 2u);
    // The cell's own font has no stand-in.
    XlsSharedStrings cellFont = RichTable({ { 0, 1 } });
    EXPECT_THROW(cellFont.RichFont(0, 9, fonts, repairs), WorksheetError);
}

TEST(XlsSharedStrings, RulesWorkedOutAtTheGlobalsEndAreThoseACellWorksOut)
{
    // Rich strings read before their fonts, some naming fonts the book lacks, some with the
    // runs of the one before, among plain ones: those that keep their runs must still find
    // their own.
    const std::vector<Runs> rich = { { { 0, 1 }, { 2, 2 } }, { { 0, 1 }, { 2, 2 } },
        { { 0, 7 }, { 2, 1 } }, { { 0, 7 }, { 2, 1 } }, { { 2, 0 } }, { { 1, 9 }, { 3, 2 } },
        { { 0, 2 } }, { { 0, 2 } } };
    // In the plain cell font 0.
    const std::vector<CellFont> shown = { { 14, true }, { 14, true }, { 10, false }, { 10, false },
        { 10, false }, { 10, false }, { 12, true }, { 12, true } };
    std::string strings;
    for (const Runs& runs : rich) {
        strings += U16(4) + '\x08' + U16(static_cast<unsigned>(runs.size())) + "abcd";
        for (const auto& [firstChar, font] : runs)
            strings += U16(firstChar) + U16(font);
        strings += U16(2) + '\0' + "pl";
    }
    const XlsFonts fonts = ThreeFonts();
    ReadRepairs repairs;
    XlsSharedStrings late = ReadTable(static_cast<unsigned>(2 * rich.size()), strings, repairs);
    XlsSharedStrings completed
        = ReadTable(static_cast<unsigned>(2 * rich.size()), strings, repairs);
    completed.FontsComplete(fonts);
    ReadRepairs lateRepairs, completedRepairs;
    for (std::size_t i = 0; i < 2 * rich.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(completed.IsRich(i), i % 2 == 0);
        if (i % 2 != 0)
            continue;
        EXPECT_EQ(late.RichFont(i, 0, fonts, lateRepairs), shown[i / 2]);
        for (const unsigned cellFont : { 0u, 1u })
            EXPECT_EQ(completed.RichFont(i, cellFont, fonts, completedRepairs),
                late.RichFont(i, cellFont, fonts, lateRepairs));
    }
    EXPECT_EQ(completedRepairs.Count(Repair::UnknownRunFont), 3u);
    EXPECT_EQ(lateRepairs.Count(Repair::UnknownRunFont), 3u);
}

TEST(XlsSharedStrings, TableBrokenInsideAStringKeepsWhatWasRead)
{
    struct Case {
        const char* what;
        std::string strings; // after the counts
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        // "ab" whole, then four UTF-16 characters of which one and a half are there.
        { "mid-character", U16(2) + '\0' + "ab" + U16(4) + '\x01' + std::string("c\0d", 3),
            { "ab", "c" } },
        { "mid-string", U16(2) + '\0' + "ab" + U16(5) + '\0' + "xyz", { "ab", "xyz" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadRepairs repairs;
        const XlsSharedStrings strings = ReadTable(3, c.strings, repairs);
        ASSERT_EQ(strings.Size(), c.texts.size());
        std::string scratch;
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(strings.Text(i, scratch), c.texts[i]);
        EXPECT_EQ(repairs.Count(Repair::BrokenSharedString), 1u);
    }
}

TEST(XlsSharedStrings, ShowsCharactersTheCodePageLacksAsReferences)
{
    // Kept shorter than their references, among them U+0098, whose byte marks them; a table
    // cut off mid-string keeps the characters read whole.
    const std::string strings = U16(5) + '\x01' + U16('a') + U16(0x4E2D) + U16(0x0098) + U16(0x20BD)
        + U16(0x0416) + U16(2) + '\0' + "\x98x" + U16(3) + '\0' + "abc" + U16(4) + '\x01'
        + U16(0xD83D) + U16(0xDE00) + U16(0x4E2D);
    ReadRepairs repairs;
    const XlsSharedStrings table = ReadTable(4, strings, repairs);
    const std::vector<std::string> texts
        = { "a&#20013;\x98&#8381;" + W("Ж"), "\x98x", "abc", "&#128512;&#20013;" };
    ASSERT_EQ(table.Size(), texts.size());
    std::string scratch;
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(table.Text(i, scratch), texts[i]) << i;
    EXPECT_EQ(repairs.Count(Repair::BrokenSharedString), 1u);
}

TEST(XlsFonts, CopiesTheFontAfterTheSkippedIndexFour)
{
    XlsFonts fonts;
    for (int i = 0; i < 5; ++i)
        fonts.Add({ 10.0 + i, false });
    ASSERT_EQ(fonts.Size(), 6u);
    EXPECT_EQ(fonts.At(3).size, 13);
    EXPECT_EQ(fonts.At(4).size, 14); // what a writer that forgot the gap means by 4
    EXPECT_EQ(fonts.At(5).size, 14);
    EXPECT_THROW(fonts.At(6), WorksheetError);
}

} // namespace
} // namespace quillmere
