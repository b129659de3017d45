#include "workbook/XlsxStrings.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/SmallPackages.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

std::string Numbered(std::uint32_t index) { return "s" + std::to_string(index); }

void AddNumbered(SharedStrings& strings, std::uint32_t index, const RichFont* font)
{
    const std::string text = Numbered(index);
    char* room = strings.NextText();
    std::memcpy(room, text.data(), text.size());
    strings.Add({ room, text.size() }, false, font);
}

RichFont SizedFont(double size)
{
    RichFont font;
    font.anyText = true;
    font.firstPlain = false;
    font.firstSize = size;
    return font;
}

TEST(SharedStrings, ReaderWaitsForStringsNotYetReadAndLearnsOfTheEnd)
{
    // More strings than one notified batch and a tail short of the next: the reader, ahead of
    // the filling thread, waits for strings again and again and for the last ones the end wakes.
    constexpr std::uint32_t count = 3 * 4096 + 100;
    // Rich strings alone and in runs of one font, which grow while the reader reads them.
    const RichFont fonts[] = { SizedFont(9), SizedFont(14) };
    const auto fontOf = [&](std::uint32_t i) -> const RichFont* {
        return i % 3 == 0 ? &fonts[0] : i % 50 < 20 ? &fonts[1] : nullptr;
    };
    SharedStrings strings;
    std::jthread filler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (std::uint32_t i = 0; i < count; ++i) {
            AddNumbered(strings, i, fontOf(i));
            if (i % 1000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        strings.Complete();
    });
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i >= strings.Published()) {
            ASSERT_GT(strings.WaitFor(i), i);
        }
        ASSERT_EQ(strings.View(i), Numbered(i));
        const RichFont* font = strings.RichFontOf(i);
        ASSERT_EQ(
            font ? font->firstSize : std::nullopt, fontOf(i) ? fontOf(i)->firstSize : std::nullopt)
            << i;
    }
    EXPECT_EQ(strings.WaitFor(count), count); // no more come: the wait ends all the same
}

// A string of `length` bytes, one letter for each string, cut or not.
struct Given {
    std::size_t length;
    bool cut = false;
};

std::string Expected(const Given& given, std::size_t index)
{
    return std::string(given.length, static_cast<char>('a' + index % 26)) + (given.cut ? " " : "");
}

TEST(SharedStrings, FindsEachStringsTextAcrossGroupsAndLongStrings)
{
    // Strings are kept in groups of 32; a group whose text passes 64 KiB keeps its ends apart
    // from the string that passes it on. A reader reads every string of the group so far each
    // time one more comes, so that it reads them as the group changes.
    constexpr std::size_t cap = SheetStore::kMaxCellText;
    const auto repeated
        = [](std::size_t count, Given given) { return std::vector<Given>(count, given); };
    const auto joined = [](std::initializer_list<std::vector<Given>> parts) {
        std::vector<Given> all;
        for (const std::vector<Given>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<Given> strings;
    };
    const Case cases[] = {
        { "none", {} },
        { "one empty", { { 0 } } },
        { "empty strings over three groups", repeated(70, { 0 }) },
        { "a group's last and the next's first",
            joined({ repeated(31, { 3 }), { { 5 }, { 7 } } }) },
        { "a group just short of wide",
            joined({ repeated(31, { 2114 }), { { 65534 - 31 * 2114 } } }) },
        { "a group's last string makes it wide",
            joined({ repeated(31, { 2114 }), { { 65535 - 31 * 2114 }, { 1 } } }) },
        { "a long first string", joined({ { { 70000 } }, repeated(40, { 4 }) }) },
        { "a long string inside a group",
            joined({ repeated(5, { 9 }), { { 65536 } }, repeated(30, { 2 }) }) },
        { "long strings in two groups",
            joined({ repeated(3, { 1 }), { { 100000 } }, repeated(40, { 0 }),
                { { 80000 }, { 6 } } }) },
        { "a string cut at the cap", joined({ { { 8 }, { cap, true } }, repeated(33, { 5 }) }) },
        { "cut strings one after the other", repeated(3, { cap, true }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t count = static_cast<std::uint32_t>(c.strings.size());
        SharedStrings strings;
        std::jthread filler([&] {
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::string text = Expected(c.strings[i], i);
                const std::size_t kept = text.size() - (c.strings[i].cut ? 1 : 0);
                char* room = strings.NextText();
                std::memcpy(room, text.data(), kept);
                strings.Add({ room, kept }, c.strings[i].cut, nullptr);
            }
            strings.Complete();
        });
        std::string all;
        for (std::uint32_t i = 0; i < count; ++i) {
            while (i >= strings.Published())
                std::this_thread::yield();
            for (std::uint32_t j = i / 32 * 32; j <= i; ++j)
                ASSERT_EQ(strings.View(j), Expected(c.strings[j], j)) << j << " after " << i;
            all += Expected(c.strings[i], i);
        }
        filler.join();
        EXPECT_EQ(strings.AllText(), all);
        for (std::uint32_t i = 0; i < count; ++i) {
            const SheetStore::TextRef text = strings.At(i);
            ASSERT_EQ(all.substr(text.offset, text.length), Expected(c.strings[i], i)) << i;
        }
    }
}

TEST(StringsReader, StopsWhenCancelledWhileItIsWaitedFor)
{
    // A strings part far longer than its sheet: after the sheet's last row a run waits for it,
    // and Cancel must end that wait instead of reading the part to its end.
    constexpr std::uint32_t count = 400000;
    std::string part = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (std::uint32_t i = 0; i < count; ++i)
        part += "<si><t>" + Numbered(i) + "</t></si>";
    part += "</sst>";
    const ZipArchive archive = ZipArchive::FromBytes(XlsxPackage("", part, ""));
    for (const bool cancel : { false, true }) {
        SharedStrings strings;
        StringsReader reader;
        reader.Start(archive.Reopen(), "xl/strings.xml", strings);
        EXPECT_EQ(reader.Finish([&] { return cancel; }), !cancel);
        if (cancel) {
            EXPECT_LT(strings.Published(), count);
        } else {
            EXPECT_EQ(strings.Published(), count);
        }
    }
}

TEST(SharedStrings, GivesRichStringsAloneAndInRunsTheirFont)
{
    // Each row lists the strings' fonts: '.' plain, a digit a font size.
    const char* cases[] = {
        "1",
        ".1",
        "11",
        "111.1",
        "1111122222",
        "1.1.1",
        "121212",
        "11.11",
        ".112211.",
        "12221",
    };
    for (const char* fonts : cases) {
        SCOPED_TRACE(fonts);
        SharedStrings strings;
        const std::string sizes = fonts;
        std::vector<RichFont> given;
        given.reserve(sizes.size());
        for (std::uint32_t i = 0; i < sizes.size(); ++i) {
            given.push_back(SizedFont(sizes[i] - '0'));
            AddNumbered(strings, i, sizes[i] == '.' ? nullptr : &given.back());
        }
        strings.Complete();
        for (std::uint32_t i = 0; i < sizes.size(); ++i) {
            const RichFont* font = strings.RichFontOf(i);
            if (sizes[i] == '.')
                EXPECT_EQ(font, nullptr) << i;
            else
                EXPECT_EQ(font ? font->firstSize : std::nullopt, sizes[i] - '0') << i;
        }
        EXPECT_EQ(strings.RichFontOf(static_cast<std::uint32_t>(sizes.size())), nullptr);
    }
}

TEST(StringCollector, CutsAtTheCapInsideACharacterReference)
{
    // The text is cut to the cap's bytes wherever it falls, a reference's start kept, and the
    // cut noted however the text goes on; a text that just fills the cap is not cut.
    constexpr std::size_t cap = SheetStore::kMaxCellText;
    const std::string start(cap - 3, 'x');
    struct Case {
        std::string utf8;
        std::string text;
        bool cut;
    };
    const Case cases[] = {
        { start + "😀", start + "&#1", true },
        { start + "😀tail", start + "&#1", true },
        { start + "абв", start + W("абв"), false },
        { start + "абвг", start + W("абв"), true },
    };
    std::string buffer(cap, '\0');
    for (const bool into : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.utf8.substr(cap - 3) + (into ? " into a buffer" : ""));
            StringCollector item;
            item.Reset(into ? buffer.data() : nullptr);
            item.Start("t", XmlAttributes {});
            item.Append(c.utf8);
            item.End("t");
            item.Finish();
            EXPECT_EQ(item.Text(), c.text);
            EXPECT_EQ(item.Cut(), c.cut);
        }
    }
}

} // namespace
} // namespace quillmere
