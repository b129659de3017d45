#include "engine/Cp1251.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(Cp1251, EveryByteRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, EncodesKnownBytes)
{
    // The bytes that the code page gives these characters, checked against an independent table.
    EXPECT_EQ(
        Utf8ToCp1251("Прайс №1 «ёЁ»"), "\xCF\xF0\xE0\xE9\xF1\x20\xB9\x31\x20\xAB\xB8\xA8\xBB");
    EXPECT_EQ(Cp1251ToUtf8("\x88\x96\x97\xA0"), "€–—\u00A0");
}

TEST(Cp1251, UnmappableCharacters)
{
    struct Case {
        const char* utf8;
        Unmappable mode;
        const char* cp1251;
    };
    const Case cases[] = {
        { "100 ₽", Unmappable::Question, "100 ?" },
        { "100 ₽", Unmappable::CharacterReference, "100 &#8381;" },
        { "日本", Unmappable::CharacterReference, "&#26085;&#26412;" },
        { "a😀b", Unmappable::CharacterReference, "a&#128512;b" },
        { "\xFF\xFEok", Unmappable::CharacterReference,
            "??ok" },                                    // malformed bytes never become references
        { "\xD0", Unmappable::Question, "?" },           // a sequence cut short
        { "\xC0\xAF", Unmappable::Question, "??" },      // an overlong slash
        { "\xED\xA0\x80", Unmappable::Question, "???" }, // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8, c.mode), c.cp1251);
    }
}

TEST(Cp1251, FoldsLatinAndCyrillicCase)
{
    EXPECT_EQ(FoldCase(W("ЁЛКА Sony ЯЩИК ЂЃЉЊЌЋЏЎЈҐЄЇІЅ")), W("ёлка sony ящик ђѓљњќћџўјґєїіѕ"));
    EXPECT_EQ(FoldCase(W("№ 1,5 «»")), W("№ 1,5 «»"));
}

} // namespace
} // namespace quillmere
