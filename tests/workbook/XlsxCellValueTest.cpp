/*
 * Checks that pieces appended to a ValueText come back byte for byte, up to kMaxBytes, and that a
 * text of digits turns into a 32-bit index. The index is read by PlainStringIndex from a plain
 * text and by StringIndex from what a ValueText holds, and one table holds both to the same
 * answers. Append adds to what is there, so a reused value needs Clear before its next text.
 */
#include "workbook/XlsxCellValue.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(ValueText, KeepsEveryPieceWhateverItsLength)
{
    // Each length takes its own way of copying; pieces of all of them one after the other.
    std::string source;
    for (int i = 0; i < 200; ++i)
        source += static_cast<char>('a' + i % 26);
    ValueText value;
    std::string expected;
    for (std::size_t first = 0; first <= 20; ++first) {
        for (std::size_t length = 0; length <= 40; ++length) {
            value.Clear();
            value.Append(std::string_view(source).substr(100, first));
            // Starting at its own length gives neighbouring lengths different letters; the
            // furthest byte read is 79, well inside the 200.
            value.Append(std::string_view(source).substr(length, length));
            expected = source.substr(100, first) + source.substr(length, length);
            ASSERT_EQ(value.View(), expected) << first << " then " << length;
        }
    }
    value.Clear();
    for (int i = 0; i < 100; ++i)
        value.Append(source); // grown past its first room
    EXPECT_EQ(value.View().size(), 100 * source.size());
    // Byte 199 ends the first copy: 199 % 26 is 17, an 'r'. The next copy starts again at 'a'.
    EXPECT_EQ(value.View().substr(199, 2), "ra");
}

TEST(ValueText, KeepsNoMoreThanItsCap)
{
    ValueText value;
    // Three pieces pass the cap by one to three bytes, so the third is cut and the fourth finds no
    // room.
    const std::string piece(ValueText::kMaxBytes / 3 + 1, '7');
    for (int i = 0; i < 4; ++i)
        value.Append(piece);
    EXPECT_EQ(value.View().size(), ValueText::kMaxBytes);
}

TEST(PlainStringIndex, ReadsUpToTenDigitsWithinThirtyTwoBits)
{
    struct Case {
        const char* text;
        bool plain;
        std::uint32_t index;
    };
    // 4294967295 is the largest value that fits; one more still has ten digits but must be
    // refused, not wrap to 0.
    const Case cases[] = {
        { "0", true, 0 }, { "7", true, 7 }, { "0042", true, 42 },
        { "4294967295", true, 4294967295u }, { "4294967296", false, 0 }, { "9999999999", false, 0 },
        { "00000000001", false, 0 }, // eleven digits
        { "", false, 0 }, { " 1", false, 0 }, { "+1", false, 0 }, { "-1", false, 0 },
        { "1a", false, 0 }, { "/", false, 0 }, { ":", false, 0 }, // the bytes beside the digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t index = 12345;
        EXPECT_EQ(PlainStringIndex(c.text, index), c.plain);
        if (c.plain) {
            EXPECT_EQ(index, c.index);
        }
        // A value read as one word, with other bytes past it in the room.
        ValueText value;
        // Should these nines outlast Clear, a read that ignored the length would see "7" as
        // 79999999.
        value.Append("99999999999999");
        value.Clear();
        value.Append(c.text);
        index = 12345;
        EXPECT_EQ(value.StringIndex(index), c.plain);
        if (c.plain) {
            EXPECT_EQ(index, c.index);
        }
    }
    // Every length of one word, each byte at each place outside the digits.
    for (std::size_t length = 1; length <= 8; ++length) {
        // Digits from '1' up have no leading zero, so to_string gives the same text back.
        std::string digits;
        for (std::size_t i = 0; i < length; ++i)
            digits += static_cast<char>('1' + i);
        ValueText value;
        value.Append(digits);
        std::uint32_t index = 0;
        ASSERT_TRUE(value.StringIndex(index));
        EXPECT_EQ(std::to_string(index), digits);
        for (std::size_t place = 0; place < length; ++place) {
            for (int byte = 0; byte < 256; ++byte) {
                if (byte >= '0' && byte <= '9')
                    continue;
                std::string text = digits;
                // Byte 0 is tried too: the string keeps its length, so a NUL must be refused, not
                // end the number.
                text[place] = static_cast<char>(byte);
                value.Clear();
                value.Append(text);
                ASSERT_FALSE(value.StringIndex(index)) << length << " " << place << " " << byte;
            }
        }
    }
}

} // namespace
} // namespace quillmere
