/*
 * Checks the line of links that joins the pages of one section. PageLinksLine builds it from the
 * list of file names and a page index counted from 0, SectionLinks gives the same kind of line for
 * one page after another of a stored list, and PageHref turns a file name into the address used in
 * both.
 */
#include "engine/PageLinks.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(PageLinksLine, LinksNeighboursAndEveryOtherPage)
{
    const std::vector<std::string> three = { "mebel_1.html", "mebel_2.html", "mebel_3.html" };
    struct Case {
        std::size_t current;
        const char* line;
    };
    // The first page has no link back and the last none forward. The current page stands as bold
    // text instead of a link, so index 1 gives a bold 2.
    const Case cases[] = {
        { 0,
            R"(<p><b>1</b> <a href="mebel_2.html">2</a> <a href="mebel_3.html">3</a> )"
            R"(<a href="mebel_2.html">Следующая &rarr;</a></p>)" },
        { 1,
            R"(<p><a href="mebel_1.html">&larr; Предыдущая</a> <a href="mebel_1.html">1</a> )"
            R"(<b>2</b> <a href="mebel_3.html">3</a> <a href="mebel_3.html">Следующая &rarr;</a></p>)" },
        { 2,
            R"(<p><a href="mebel_2.html">&larr; Предыдущая</a> <a href="mebel_1.html">1</a> )"
            R"(<a href="mebel_2.html">2</a> <b>3</b></p>)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(PageLinksLine(three, c.current), W(c.line));
    }
    const std::vector<std::string> one = { "tehnika_1.html" };
    EXPECT_EQ(PageLinksLine(one, 0), ""); // a section of one page has no line
}

// One section's lines share the pages' addresses; each line is still the page's own.
TEST(SectionLinks, GivesEachPageItsLine)
{
    std::vector<std::string> leaves;
    for (int page = 1; page <= 12; ++page)
        leaves.push_back(W("мебель_") + std::to_string(page) + ".html");
    const SectionLinks links(leaves);
    const std::string href11 = "%D0%BC%D0%B5%D0%B1%D0%B5%D0%BB%D1%8C_11.html";
    // Index 9 is the tenth page, so its next link must lead to page 11. Twelve pages also bring in
    // numbers of two digits.
    const std::string line = links.Line(9);
    EXPECT_NE(line.find("<b>10</b> <a href=\"" + href11 + "\">11</a>"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("<a href=\"" + href11 + "\">" + W("Следующая &rarr;") + "</a></p>"))
        << line;
    EXPECT_EQ(links.Line(12), ""); // past the section's pages
    EXPECT_EQ(SectionLinks(std::vector<std::string> { "tehnika_1.html" }).Line(0), "");
}

TEST(PageHref, GivesTheNameOnDiskPercentEncoded)
{
    EXPECT_EQ(PageHref("mebel-2_1.html"), "mebel-2_1.html");
    // The name is converted to UTF-8 before encoding, so М becomes %D0%9C. Left bare, the # would
    // start a fragment and cut the address short.
    EXPECT_EQ(PageHref(W("Мебель & #1_1.html")),
        "%D0%9C%D0%B5%D0%B1%D0%B5%D0%BB%D1%8C%20%26%20%231_1.html");
}

} // namespace
} // namespace quillmere
