/*
 * Runs tables of raw XML text through the functions that turn it into numbers, decoded text and
 * attribute values, and compares each result with a fixed answer. Numbers are also held against
 * the parse-then-print route, which serves as the reference. Text that is no number gives nullopt
 * or false, while a reference that cannot be resolved stays in the text as written. The tests
 * share no state, and the trace in each loop names the input that failed.
 */
#include "workbook/XmlValues.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "workbook/CellValues.h"

namespace quillmere {
namespace {

TEST(FormatXmlNumber, AgreesWithFormatNumber)
{
    // The copy of plain decimals must give what printing the parsed value gives.
    const char* texts[] = { "0", "-0", "7", "-12.75", "1234.5", "0.1", "0.30000000000000004",
        "100000000000000", "999999999999999", "1000000000000000", "123456789012345.6", "0.0001",
        "0.00001", "0.000123456789012345", "1.50", "007", "1e3", "1E-5", "+5", " 42 ", "3.", ".5",
        "1.0000000000000001", "-0.001" };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto value = ParseXmlDouble(text);
        ASSERT_TRUE(value.has_value());
        // Copying digits is right only where printing would give the same ones:
        // "1.0000000000000001" parses to exactly 1, so its own digits would be the wrong answer.
        EXPECT_EQ(FormatXmlNumber(text), FormatNumber(*value));
        std::string inPlace = text; // the readers' form must say the same
        EXPECT_TRUE(FormatXmlNumberInPlace(inPlace));
        EXPECT_EQ(inPlace, FormatNumber(*value));
    }
    EXPECT_EQ(FormatXmlNumber("12,5"), std::nullopt);
    EXPECT_EQ(FormatXmlNumber(""), std::nullopt);
    std::string notNumber = "12,5";
    EXPECT_FALSE(FormatXmlNumberInPlace(notNumber));
    // A refused text must be left as it was, not half rewritten.
    EXPECT_EQ(notNumber, "12,5");
}

TEST(DecodeXmlReferences, ResolvesKnownReferencesAndKeepsOtherAmpersands)
{
    struct Case {
        const char* text;
        const char* decoded;
    };
    // The first two references of the second row name one character: hexadecimal 416 is 4*256 + 16
    // + 6 = 1046.
    const Case cases[] = {
        { "a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'" },
        { "&#1046;&#x416;&#x1F600;", "ЖЖ\xF0\x9F\x98\x80" },
        { "&#0;&#xD800;&#x110000;", "&#0;&#xD800;&#x110000;" }, // no XML characters
        { "&nbsp; &#X41; &#; & &amp", "&nbsp; &#X41; &#; & &amp" },
        { "&#99999999999999999999;", "&#99999999999999999999;" }, // too big, never wraps round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeXmlReferences(c.text), c.decoded);
    }
}

TEST(ParseXmlInteger, ReadsPlainDigitsAndSchemaForms)
{
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    // 9223372036854775807 is the largest 64-bit signed value, so one more must give nullopt
    // instead of wrapping. Blanks are accepted around the digits, not between them.
    const Case cases[] = {
        { "7", 7 },
        { "007", 7 },
        { "123456789012345678", 123456789012345678LL }, // the longest taken digit by digit
        { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { " 12\t", 12 },
        { "+5", 5 },
        { "-5", -5 },
        { "", std::nullopt },
        { "12a", std::nullopt },
        { "1 2", std::nullopt },
        { "0x1F", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseXmlInteger(c.text), c.value);
    }
}

TEST(AttributeOr, GivesValueOrEmpty)
{
    // Names and values alternate, and a null pointer in a name's place ends the list.
    const char* attributes[] = { "r", "A1", "t", "", nullptr };
    EXPECT_EQ(AttributeOr(attributes, "r"), "A1");
    EXPECT_EQ(AttributeOr(attributes, "t"), "");
    // An absent attribute and an empty one look alike here; the null from FindAttribute tells them
    // apart.
    EXPECT_EQ(AttributeOr(attributes, "s"), "");
    EXPECT_EQ(FindAttribute(attributes, "s"), nullptr);
}

} // namespace
} // namespace quillmere
