#include "workbook/XlsxStrings.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

std::string Numbered(std::uint32_t index) { return "s" + std::to_string(index); }

TEST(SharedStrings, ReaderWaitsForStringsNotYetReadAndLearnsOfTheEnd)
{
    // More strings than one notified batch and a tail short of the next: the reader, ahead of
    // the filling thread, waits for strings again and again and for the last ones the end wakes.
    constexpr std::uint32_t count = 3 * 4096 + 100;
    RichFont bold;
    bold.anyText = true;
    SharedStrings strings;
    std::jthread filler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string text = Numbered(i);
            char* room = strings.NextText();
            std::memcpy(room, text.data(), text.size());
            strings.Add({ room, text.size() }, false, i % 3 == 0 ? &bold : nullptr);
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
        ASSERT_EQ(strings.RichFontOf(i) != nullptr, i % 3 == 0) << i;
    }
    EXPECT_EQ(strings.WaitFor(count), count); // no more come: the wait ends all the same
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
            item.Start("t", nullptr);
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
