/*
 * Checks how the fonts of a rich string's runs and of its cell combine into the one font shown for
 * the cell.
 */
#include "workbook/RichTextFont.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(RichTextFont, IsBoldWhenAllOfTheTextIsAndTakesTheFirstCharactersSize)
{
    struct Case {
        const char* what;
        // In order: whether some text uses the cell's font, whether the runs are all bold, and the
        // first character's size, empty when the cell's size applies.
        RichTextFont runs;
        CellFont cell;
        CellFont shown;
    };
    const Case cases[] = {
        { "bold runs only", { false, true, 14.0 }, { 10, false }, { 14, true } },
        { "a regular run", { false, false, 14.0 }, { 10, true }, { 14, false } },
        { "bold runs and text in a bold cell font", { true, true, std::nullopt }, { 10, true },
            { 10, true } },
        // The text in the cell's font is regular, so the cell is.
        { "bold runs and text in a regular cell font", { true, true, 16.0 }, { 10, false },
            { 16, false } },
        { "no text at all", {}, { 12, true }, { 12, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.runs.Of(c.cell), c.shown);
    }
}

} // namespace
} // namespace quillmere
