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

TEST(PageHref, GivesTheNameOnDiskPercentEncoded)
{
    EXPECT_EQ(PageHref("mebel-2_1.html"), "mebel-2_1.html");
    EXPECT_EQ(PageHref(W("Мебель & #1_1.html")),
        "%D0%9C%D0%B5%D0%B1%D0%B5%D0%BB%D1%8C%20%26%20%231_1.html");
}

} // namespace
} // namespace quillmere
