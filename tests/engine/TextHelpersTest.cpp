#include "engine/TextHelpers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Cp1251.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

std::vector<std::string> Cp1251(std::initializer_list<const char*> utf8)
{
    std::vector<std::string> texts;
    for (const char* text : utf8)
        texts.push_back(W(text));
    return texts;
}

TEST(Trim, RemovesBlanksAndControlCharactersOnly)
{
    EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(Trim("   "), "");
    // A non-breaking space and Cyrillic bytes are above 0x20 and stay.
    EXPECT_EQ(Trim(W("\u00A0Ягода ")), W("\u00A0Ягода"));
}

TEST(CleanTitle, DropsShortLeadingWords)
{
    struct Case {
        int minChars;
        const char* title;
        const char* cleaned;
    };
    const Case cases[] = {
        { 3, "А и Б Компьютеры и ноутбуки", "Компьютеры и ноутбуки" },
        { 3, "Кот Матроскин", "Матроскин" }, // a first word of exactly the limit goes too
        { 3, "Кот", "Кот" },                 // the last word always stays
        { 3, "  Ноутбуки  ", "Ноутбуки" },
        { 3, "Ab\tcd efgh", "Ab\tcd efgh" }, // only the space separates words
        { 0, "  А и Б  ", "А и Б" },
        { -1, " А и Б", "А и Б" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RunParameters params;
        params.MinCharInTitle = c.minChars;
        const std::string cleaned = CleanTitle(params, W(c.title));
        EXPECT_EQ(cleaned, W(c.cleaned));
        EXPECT_EQ(CleanTitle(params, cleaned), cleaned);
    }
}

TEST(StartPageKeyWords, TakesSeparatorEndedPiecesAndResets)
{
    struct Case {
        const char* keyWords;
        char delimeter;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        { "цены прайс ", ' ', Cp1251({ "цены ", "прайс " }) },
        { "цены прайс", ' ', Cp1251({ "цены " }) },
        { "мебель, стулья, столы", ',', Cp1251({ "мебель,", " стулья," }) },
        { "Цены цены ", ' ', Cp1251({ "Цены " }) }, // a duplicate regardless of case
        { "", ' ', {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyWords);
        RunParameters params;
        params.AdditionalKeyWords = W(c.keyWords);
        params.Delimeter = std::string(1, c.delimeter);
        KeyWordList KeyWords;
        AddTextKeyWords(KeyWords, W("прежнее слово"));
        StartPageKeyWords(params, KeyWords);
        EXPECT_EQ(KeyWords.Entries(), c.entries);
    }
}

TEST(AddTextKeyWords, CollectsSpaceEndedWordsOnce)
{
    struct Case {
        std::vector<const char*> texts; // added one after another
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        { { "Монитор" }, {} },
        { { "Монитор 19 дюймов" }, Cp1251({ "Монитор ", "19 " }) },
        { { "   " }, {} },
        { { "Кабель USB/2.0 1,8 м", "Кабель USB/2.0 1,8 м", "Кабель \"USB/2.0\" 1,8 м" },
            Cp1251({ "Кабель ", "USB2.0 ", "1,8 " }) },
        { { "Стол офисный угловой", "стол письменный" }, Cp1251({ "Стол ", "офисный " }) },
        { { " a  b c" }, Cp1251({ " ", "a ", "b " }) }, // leading and double spaces give one " "
        { { "ЁЛКА x", "ёлка y" }, Cp1251({ "ЁЛКА " }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.front());
        KeyWordList KeyWords;
        for (const char* text : c.texts)
            AddTextKeyWords(KeyWords, W(text));
        EXPECT_EQ(KeyWords.Entries(), c.entries);
    }
}

TEST(AddTextKeyWords, FindsAWordAgainWhereverItStandsInAText)
{
    // Words of every length around the steps of eight bytes, first alone, then after other
    // words and in other letter case: each stays one entry.
    for (std::size_t length = 1; length <= 26; ++length) {
        SCOPED_TRACE(length);
        const std::string word = std::string(length - 1, 'q') + "z ";
        std::string upper = word;
        for (char& c : upper)
            c = c == ' ' ? c : static_cast<char>(c - 'a' + 'A');
        std::string near = word;
        near[0] = 'p'; // differs in one letter only
        KeyWordList KeyWords;
        AddTextKeyWords(KeyWords, word);
        AddTextKeyWords(KeyWords, "ab " + upper + "\"/" + word + "tail");
        AddTextKeyWords(KeyWords, "x " + near);
        EXPECT_EQ(KeyWords.Entries(), (std::vector<std::string> { word, "ab ", "x ", near }));
    }
}

// The keywords of the texts as the rule says, word by word and slowly.
std::vector<std::string> KeyWordsByRule(const std::vector<std::string>& texts)
{
    std::vector<std::string> entries;
    std::vector<std::string> keys;
    for (const std::string& text : texts) {
        for (std::size_t begin = 0, space = text.find(' '); space != std::string::npos;
             begin = space + 1, space = text.find(' ', begin)) {
            const std::string entry = StripQuotesAndSlashes(text.substr(begin, space + 1 - begin));
            const std::string key = FoldCase(entry);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
                entries.push_back(entry);
            }
        }
    }
    return entries;
}

TEST(AddTextKeyWords, FoldsEveryByteAsFoldCaseDoesWhereverItStands)
{
    // Each byte value in a word long enough to be folded in pieces of sixteen, once near its
    // start and once near its end, with the same word in folded form and moved by eight bytes, so
    // that a byte is folded once in a piece and once alone.
    std::vector<std::string> texts;
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        for (const std::size_t at : { std::size_t { 3 }, std::size_t { 30 } }) {
            std::string word(36, 'k');
            word[at] = c;
            std::string folded = word;
            folded[at] = FoldCase(c);
            texts.push_back(word + " x");
            texts.push_back("yyyyyyy " + folded + " x");
        }
    }
    KeyWordList KeyWords;
    for (const std::string& text : texts)
        AddTextKeyWords(KeyWords, text);
    EXPECT_EQ(KeyWords.Entries(), KeyWordsByRule(texts));
}

TEST(AddTextKeyWords, FindsTheLastSpaceWhereverItStands)
{
    // One space at every place of texts of every length around the pieces of sixteen bytes the
    // search reads from the end.
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t space = 0; space < length; ++space) {
            std::string text(length, 'a');
            text[space] = ' ';
            KeyWordList KeyWords;
            AddTextKeyWords(KeyWords, "b" + text);
            ASSERT_EQ(
                KeyWords.Entries(), std::vector<std::string> { "b" + text.substr(0, space + 1) })
                << length << " " << space;
        }
    }
}

TEST(AddTextKeyWords, FindsTheLastOfTwoSpacesAmongBytesNextToASpace)
{
    // Short texts are searched a word at a time: two spaces at every pair of places, the other
    // bytes ones whose code lies next to a space's or past 0x7F, so that a test that is not exact
    // for every byte finds a space where there is none.
    const std::string others = "!\x1f\xa0\xa1\x21\x60";
    for (std::size_t length = 2; length <= 17; ++length) {
        for (std::size_t first = 0; first < length; ++first) {
            for (std::size_t second = first + 1; second < length; ++second) {
                std::string text;
                for (std::size_t i = 0; i < length; ++i)
                    text += others[(i + first) % others.size()];
                text[first] = ' ';
                text[second] = ' ';
                KeyWordList KeyWords;
                KeyWords.AddSpaceEndedWords(text);
                ASSERT_EQ(KeyWords.Entries(), KeyWordsByRule({ text }))
                    << length << " " << first << " " << second;
            }
        }
    }
}

TEST(AddTextKeyWords, TakesATextSeenBeforeTheListWasClearedAgain)
{
    KeyWordList KeyWords;
    AddTextKeyWords(KeyWords, W("Стол офисный 12"));
    AddTextKeyWords(KeyWords, W("Стол офисный 13")); // the same words before another number
    KeyWords.Clear();
    AddTextKeyWords(KeyWords, W("Стол офисный 12"));
    AddTextKeyWords(KeyWords, W("СТОЛ офисный угловой 7"));
    EXPECT_EQ(KeyWords.Entries(), Cp1251({ "Стол ", "офисный ", "угловой " }));
}

TEST(AddTextKeyWords, GivesEachPageItsOwnWordsWhateverEarlierPagesHeld)
{
    // Pages that repeat each other's texts, in other letter cases, with quotes and slashes, and
    // pages of so many distinct texts that what the list remembers across pages is forgotten,
    // once between pages and once in the middle of one.
    const std::vector<std::string> vocabulary
        = { "Стол ", "СТОЛ ", "\"Мастер\" ", "a/b ", "стул ", "x", "Кресло ", "\"/ " };
    std::vector<std::vector<std::string>> pages;
    for (int page = 0; page < 12; ++page) {
        std::vector<std::string> texts;
        const int distinct = page == 5 ? 12000 : page == 8 ? 3000 : 0;
        for (int i = 0; i < 40 + distinct; ++i) {
            std::string text;
            for (int word = 0; word < 1 + (i + page) % 4; ++word)
                text += vocabulary[static_cast<std::size_t>((i * 3 + word * 5 + page) % 8)];
            if (i >= 40)
                text += "w" + std::to_string(page) + "-" + std::to_string(i) + " ";
            texts.push_back(W(text + "7"));
        }
        pages.push_back(texts);
    }
    KeyWordList KeyWords;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        KeyWords.Clear();
        for (const std::string& text : pages[page])
            AddTextKeyWords(KeyWords, text);
        ASSERT_EQ(KeyWords.Entries(), KeyWordsByRule(pages[page])) << page;
    }
}

TEST(AddTextKeyWords, TakesEveryWordOfAPageOfManyDistinctTexts)
{
    // More distinct texts than the list remembers whole: each text is added twice, the second
    // time in capitals, and every word stays one entry in the order first found.
    KeyWordList KeyWords;
    std::vector<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string word = "w" + std::to_string(i) + " ";
        std::string upper = word;
        upper[0] = 'W';
        AddTextKeyWords(KeyWords, word + "x");
        AddTextKeyWords(KeyWords, upper + "y");
        AddTextKeyWords(KeyWords, word + "z");
        expected.push_back(word);
    }
    EXPECT_EQ(KeyWords.Entries(), expected);
}

TEST(MakeDescription, StopsAfterFirstAdditionPastLimit)
{
    struct Case {
        const char* additional;
        int limit;
        std::vector<const char*> words;
        const char* description;
    };
    const Case cases[] = {
        { "Прайс", 10, { "стол ", "стул ", "шкаф " }, "Прайс стол " },
        { "Прайс", 100, { "стол ", "стул " }, "Прайс стол  стул " },
        { "Длинное описание", 3, {}, "Длинное описание" }, // never shortened
        { "", 100, { "стол " }, " стол " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        RunParameters params;
        params.Delimeter = " ";
        params.AdditionalDescription = W(c.additional);
        params.MaxDescriptionLength = c.limit;
        KeyWordList KeyWords;
        for (const char* word : c.words)
            KeyWords.AddDistinct(W(word));
        EXPECT_EQ(MakeDescription(params, KeyWords), W(c.description));
    }
}

TEST(JoinKeyWords, PutsOneSeparatorBetweenEntries)
{
    RunParameters params;
    params.Delimeter = " ";
    KeyWordList KeyWords;
    EXPECT_EQ(JoinKeyWords(params, KeyWords), "");
    KeyWords.AddDistinct("a ");
    EXPECT_EQ(JoinKeyWords(params, KeyWords), "a ");
    KeyWords.AddDistinct("b ");
    EXPECT_EQ(JoinKeyWords(params, KeyWords), "a  b ");
    params.Delimeter = ",";
    EXPECT_EQ(JoinKeyWords(params, KeyWords), "a ,b ");
}

TEST(JoinPageLines, ConcatenatesInOrder)
{
    PageLineList PageLines;
    EXPECT_EQ(JoinPageLines(PageLines), "");
    PageLines.Append("<tr>");
    PageLines.Append("");
    PageLines.Append("</tr>");
    EXPECT_EQ(JoinPageLines(PageLines), "<tr></tr>");
    EXPECT_EQ(PageLines.Count(), 3u);
}

TEST(StripQuotesAndSlashes, KeepsBackslashes)
{
    EXPECT_EQ(StripQuotesAndSlashes("C:/a \"b\"\\c'"), "C:a b\\c'");
}

TEST(AddWidthAttribute, InsertsBeforeFirstBracketUnlessWidthPresent)
{
    struct Case {
        const char* fragment;
        const char* result;
    };
    const Case cases[] = {
        { "<td><div align=\"center\"><b><font color=gray>",
            "<td width=25%><div align=\"center\"><b><font color=gray>" },
        { "<td>", "<td width=25%>" }, { "abc", " width=25%abc" },
        { "<td width=20>", "<td width=20>" },
        { "<td WIDTH=20>", "<td WIDTH=20 width=25%>" }, // the test for "width" is case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(AddWidthAttribute(c.fragment, 9, 36), c.result);
    }
    EXPECT_THROW(AddWidthAttribute("<td width=20>", 0, 0), std::domain_error);
}

} // namespace
} // namespace quillmere
