#include "engine/Cp1251.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

TEST(Cp1251, ConvertsTextsWhereverTheirAsciiStretchesStartAndEnd)
{
    // Each byte alone against the same bytes as one text appended after other text: ASCII
    // stretches and other characters at every place within and across eight-byte words, and
    // texts ending at every length.
    std::string pool;
    for (int i = 0; i < 600; ++i) {
        const unsigned value = static_cast<unsigned>(i) * 2654435761u >> 24;
        pool += static_cast<char>(i % 7 < 4 ? 0x20 + value % 0x5F : 0x80 + value % 0x80);
    }
    pool += std::string(40, 'a') + "\xC0\xFF\x98\xB9" + std::string(17, 'b');
    for (std::size_t first = 0; first < 24; ++first) {
        for (std::size_t length = 0; first + length <= pool.size(); length += 1 + length / 8) {
            const std::string_view text = std::string_view(pool).substr(first, length);
            std::string expected = "Пр";
            for (const char c : text)
                expected += Cp1251ToUtf8(std::string(1, c));
            std::string out = "Пр";
            AppendCp1251AsUtf8(out, text);
            ASSERT_EQ(out, expected) << "from " << first << ", " << length << " bytes";
        }
    }
    // A long text is converted in pieces, which must join without a seam.
    std::string longText;
    while (longText.size() < 70000)
        longText += pool;
    std::string expected;
    for (const char c : longText)
        expected += Cp1251ToUtf8(std::string(1, c));
    EXPECT_EQ(Cp1251ToUtf8(longText), expected);
}

TEST(Cp1251, ConvertsRussianTextManyLettersAtATime)
{
    // Letters of both halves of the alphabet with ASCII between them, in stretches of every
    // length, now and then another character of the upper half; each text against the same
    // bytes converted one at a time.
    std::string pool;
    for (int i = 0; i < 900; ++i) {
        const unsigned value = static_cast<unsigned>(i) * 2654435761u >> 20;
        if (value % 23 == 0)
            pool += static_cast<char>(0x80 + value % 0x40); // Ё, №, « and the like
        else if (value % 5 < 2)
            pool += static_cast<char>(0x20 + value % 0x5F);
        else
            pool += static_cast<char>(0xC0 + value % 0x40);
    }
    pool += std::string(40, '\xC0') + std::string(40, '\xFF') + std::string(33, '\xEF');
    for (std::size_t first = 0; first < 40; ++first) {
        for (std::size_t length = 0; first + length <= pool.size(); length += 1 + length / 4) {
            const std::string_view text = std::string_view(pool).substr(first, length);
            std::string expected;
            for (const char c : text)
                expected += Cp1251ToUtf8(std::string(1, c));
            std::string out;
            AppendCp1251AsUtf8(out, text);
            ASSERT_EQ(out, expected) << "from " << first << ", " << length << " bytes";
        }
    }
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
            "??ok" }, // malformed bytes never become references
        { "\xF4\x8F\xBF\xBFz\xF4\x8F\xBF\xBF", Unmappable::CharacterReference,
            "&#1114111;z&#1114111;" },                   // the longest reference there is
        { "\xD0", Unmappable::Question, "?" },           // a sequence cut short
        { "\xC0\xAF", Unmappable::Question, "??" },      // an overlong slash
        { "\xED\xA0\x80", Unmappable::Question, "???" }, // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8, c.mode), c.cp1251);
    }
}

TEST(Cp1251, ReferencesOutgrowingTheirTextKeepEveryCharacter)
{
    // Each four-byte character gives a nine-byte reference, so the text grows past its input.
    std::string utf8 = "Цена ";
    std::string expected = W("Цена ");
    for (int i = 0; i < 1000; ++i) {
        utf8 += "😀₽";
        expected += "&#128512;&#8381;";
    }
    EXPECT_EQ(Utf8ToCp1251(utf8, Unmappable::CharacterReference), expected);
}

TEST(Cp1251, ConvertsEveryCodePointAsItsOwnForm)
{
    // Each character alone and between ASCII runs long enough for the word-wide copy: the text's
    // conversion is the byte or the reference of the code point, whichever path takes it.
    const std::string ascii = "0123456789";
    // Every code point of the first plane, then a sample of the others (all references alike).
    for (char32_t cp = 0; cp < 0x110000; cp += cp < 0x10000 ? 1 : 251) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue; // no character: the UTF-8 of one is malformed
        char utf8[4];
        const std::string_view character(utf8, EncodeUtf8(cp, utf8));
        char form[kMaxCp1251Form];
        const std::string_view expected(form, EncodeCp1251(cp, form));
        const int byte = CodePointToCp1251(cp);
        const std::string question = byte >= 0 ? std::string(1, static_cast<char>(byte)) : "?";
        const std::string text = ascii + std::string(character) + ascii;
        ASSERT_EQ(Utf8ToCp1251(character, Unmappable::CharacterReference), expected)
            << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(Utf8ToCp1251(character, Unmappable::Question), question)
            << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(Utf8ToCp1251(text, Unmappable::CharacterReference),
            ascii + std::string(expected) + ascii)
            << static_cast<std::uint32_t>(cp);
    }
}

TEST(Cp1251, ConvertsLongMixedTextsAsCharacterByCharacter)
{
    // Runs of Russian letters and ASCII long enough for the wide paths, broken at every place by
    // the letters' neighbours (Ѐ to Џ, ѐ to џ: two bytes of the same leads, other bytes), other
    // characters and malformed bytes; the text then starts at each of many places, so that
    // every run meets the wide paths at every alignment. Each piece alone takes the narrow path.
    const char* const pieces[] = { "a", " ", "7", "А", "Я", "а", "п", "р", "я", "Ё", "ё", "Ѐ", "Џ",
        "ѐ", "џ", "Ґ", "«", "₽", "😀", "\xD0q", "\xBF", "\xD1\xC0" };
    for (const Unmappable mode : { Unmappable::Question, Unmappable::CharacterReference }) {
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> starts; // of the text and of the result
        std::string expected;
        std::uint32_t seed = 7;
        for (int i = 0; i < 4000; ++i) {
            seed = seed * 1103515245 + 12345;
            // Mostly letters, so that long runs of them come up.
            const std::size_t pick = (seed >> 16) % 8 < 5 ? 3 + (seed >> 8) % 6 : (seed >> 8) % 22;
            starts.emplace_back(text.size(), expected.size());
            text += pieces[pick];
            expected += Utf8ToCp1251(pieces[pick], mode);
        }
        for (std::size_t i = 0; i < 48; ++i) {
            SCOPED_TRACE(i);
            const auto [from, fromExpected] = starts[i];
            ASSERT_EQ(Utf8ToCp1251(std::string_view(text).substr(from), mode),
                expected.substr(fromExpected));
            // And short texts ending at as many places, for the paths that take their ends.
            for (std::size_t last = i + 1; last < i + 40; last += 3) {
                const auto [to, toExpected] = starts[last];
                ASSERT_EQ(Utf8ToCp1251(std::string_view(text).substr(from, to - from), mode),
                    expected.substr(fromExpected, toExpected - fromExpected))
                    << "to " << last;
            }
        }
    }
}

TEST(Cp1251, ConvertsIntoRoomAsIntoAWholeText)
{
    // References longer than their sequences, Russian letters, a malformed byte and a cut-short
    // sequence at the end: wherever the room ends, the pieces make the whole text, and a text
    // cut at the room's end is the start of the whole one, a reference's start included.
    const std::string utf8 = "Ц😀a₽\xFFб日\xD0";
    const std::string whole = Utf8ToCp1251(utf8, Unmappable::CharacterReference);
    for (std::size_t room = 1; room <= whole.size() + 1; ++room) {
        SCOPED_TRACE(room);
        std::string pieces;
        std::string_view rest = utf8;
        while (!rest.empty()) {
            std::string out(room, '\0');
            const auto [bytes, used] = Utf8ToCp1251(
                rest, out.data(), room, Unmappable::CharacterReference, AtRoomEnd::StopBefore);
            ASSERT_LE(bytes, room);
            ASSERT_TRUE(used > 0 || room < kMaxCp1251Form);
            if (used == 0)
                break; // a reference longer than the room: only a later call with more takes it
            pieces.append(out, 0, bytes);
            rest.remove_prefix(used);
        }
        if (rest.empty())
            EXPECT_EQ(pieces, whole);
        else
            EXPECT_EQ(pieces, whole.substr(0, pieces.size()));

        std::string cut(room, '\0');
        const auto [bytes, used] = Utf8ToCp1251(
            utf8, cut.data(), room, Unmappable::CharacterReference, AtRoomEnd::KeepStart);
        EXPECT_EQ(cut.substr(0, bytes), whole.substr(0, room));
        EXPECT_EQ(used == utf8.size(), room >= whole.size());
    }
}

TEST(Cp1251, AppendsTheByteOrTheReferenceOfACodePoint)
{
    struct Case {
        char32_t codePoint;
        const char* cp1251;
    };
    const Case cases[] = {
        { U'A', "A" }, { U'я', "\xFF" },
        { U'Ё', "\xA8" },                   // a letter outside the run of Russian letters
        { U'«', "\xAB" }, { 0x98, "\x98" }, // the byte the code page leaves undefined
        { U'₽', "&#8381;" }, { 0x10FFFF, "&#1114111;" },
        { 0xFFFD, "&#65533;" }, // a replacement character is a character like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp1251);
        std::string out = "x";
        AppendCp1251(out, c.codePoint);
        EXPECT_EQ(out, std::string("x") + c.cp1251);
    }
}

TEST(Cp1251, FoldsLatinAndCyrillicCase)
{
    EXPECT_EQ(FoldCase(W("ЁЛКА Sony ЯЩИК ЂЃЉЊЌЋЏЎЈҐЄЇІЅ")), W("ёлка sony ящик ђѓљњќћџўјґєїіѕ"));
    EXPECT_EQ(FoldCase(W("№ 1,5 «»")), W("№ 1,5 «»"));
}

TEST(Cp1251, AppendsUtf8OfEveryLength)
{
    struct Case {
        char32_t codePoint;
        const char* utf8;
    };
    const Case cases[] = {
        { U'A', "A" }, { U'Ё', "Ё" }, { U'€', "€" },
        { U'\U0001F600', "\xF0\x9F\x98\x80" }, // past the basic plane: four bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out = "x";
        AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, std::string("x") + c.utf8);
    }
}

TEST(Cp1251, GivesHexDigitValues)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    for (const char c : { 'g', 'G', '/', ':', '@', '`', ' ' }) {
        SCOPED_TRACE(c);
        EXPECT_EQ(HexDigitValue(c), -1);
    }
}

} // namespace
} // namespace quillmere
