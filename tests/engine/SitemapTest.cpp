/*
 * Checks the sitemap from its parts upwards: which base address is accepted, how a page's address
 * is joined and escaped, the XML for a list of pages, and the split into several files. The split
 * is compared with what SitemapText gives for each slice of names, so it rests on the case that
 * spells that XML out. Dates are passed in as text, which keeps the expected strings fixed; just
 * the last case reads the clock.
 */
#include "engine/Sitemap.h"

#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(IsSitemapBaseUrl, TakesAbsoluteWebAddressesOnly)
{
    struct Case {
        const char* url;
        bool taken;
    };
    // The accepted rows also show that the scheme may be in capitals, that a port is allowed and
    // that the final slash may be missing.
    const Case cases[] = {
        { "https://www.example.com", true },
        { "http://example.com/price/", true },
        { "HTTPS://Example.COM:8443/a/b", true },
        { "https://example.com/прайс/", true }, // the path may hold Russian letters
        { "", false },
        { "www.example.com", false },           // no scheme
        { "ftp://example.com/", false },        // not a web address
        { "https://", false },                  // no host
        { "https:///price", false },            // no host
        { "https://exa mple.com/", false },     // a blank
        { "https://example.com/?p=1", false },  // a query cannot take a file name after it
        { "https://example.com/#top", false },  // nor can a fragment
        { "https://пример.рф/", false },        // a host beyond ASCII needs its ASCII form
        { "https://example.com:80x/", false },  // a port of digits only
        { "https://user@example.com/", false }, // no user part
        { "https://example.com/\"x\"", false }, // quotes would end an attribute
        { "javascript:alert(1)//", false },
    };
    for (const Case& c : cases) {
        // Names the address in a failure message, as the rows share one expectation.
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsSitemapBaseUrl(W(c.url)), c.taken);
    }
}

TEST(SitemapLocation, JoinsBaseAndNameWithOneSlash)
{
    EXPECT_EQ(SitemapLocation("https://example.com", "a_1.html"), "https://example.com/a_1.html");
    EXPECT_EQ(
        SitemapLocation("https://example.com/p/", "a_1.html"), "https://example.com/p/a_1.html");
    // Letters beyond ASCII become the percent-encoded bytes of their UTF-8 form, in the base as
    // well as in the name: "п" is D0 BF, so %D0%BF. The slash, underscore, dot and digits stay as
    // they are.
    EXPECT_EQ(SitemapLocation(W("https://example.com/прайс"), W("Стол_1.html")),
        "https://example.com/%D0%BF%D1%80%D0%B0%D0%B9%D1%81/%D0%A1%D1%82%D0%BE%D0%BB_1.html");
}

TEST(SitemapText, ListsEveryNameWithTheDate)
{
    const std::vector<std::string> leaves = { "index.html", "a&b_1.html" };
    // The two ampersands take different ways. The one in the base stays part of the address and is
    // escaped for XML as &amp;, while the one in the file name is percent-encoded as %26 and then
    // needs no XML escape.
    EXPECT_EQ(SitemapText("https://example.com/x&y/", leaves, "2026-12-20"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
        "<url><loc>https://example.com/x&amp;y/index.html</loc>"
        "<lastmod>2026-12-20</lastmod></url>\n"
        "<url><loc>https://example.com/x&amp;y/a%26b_1.html</loc>"
        "<lastmod>2026-12-20</lastmod></url>\n"
        "</urlset>\n");
}

TEST(SitemapFiles, SplitsAnOverlongListUnderAnIndex)
{
    const std::vector<std::string> leaves
        = { "index.html", "a_1.html", "a_2.html", "b_1.html", "c_1.html" };
    // Without a limit argument the five names fit in one file, which is then the plain sitemap and
    // not an index.
    const std::vector<SitemapFile> one = SitemapFiles("https://e.com", leaves, "2026-12-20");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "sitemap.xml");
    EXPECT_EQ(one[0].text, SitemapText("https://e.com", leaves, "2026-12-20"));

    // Two names to a file: five names make parts of 2, 2 and 1, and with the index in front that
    // is four files.
    const std::vector<SitemapFile> split = SitemapFiles("https://e.com", leaves, "2026-12-20", 2);
    ASSERT_EQ(split.size(), 4u);
    EXPECT_EQ(split[0].name, "sitemap.xml");
    // The index takes over the name sitemap.xml, so that address stays valid whether or not the
    // list is split.
    EXPECT_EQ(split[0].text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
        "<sitemap><loc>https://e.com/sitemap-1.xml</loc><lastmod>2026-12-20</lastmod></sitemap>\n"
        "<sitemap><loc>https://e.com/sitemap-2.xml</loc><lastmod>2026-12-20</lastmod></sitemap>\n"
        "<sitemap><loc>https://e.com/sitemap-3.xml</loc><lastmod>2026-12-20</lastmod></sitemap>\n"
        "</sitemapindex>\n");
    EXPECT_EQ(split[2].name, "sitemap-2.xml");
    // With the index at 0, part i starts at name (i - 1) * 2, so part 2 starts at a_2.html.
    EXPECT_EQ(
        split[2].text, SitemapText("https://e.com", std::span(leaves).subspan(2, 2), "2026-12-20"));
    // The count is 1 because one name remains; a subspan reaching past the end of the list would
    // be undefined.
    EXPECT_EQ(
        split[3].text, SitemapText("https://e.com", std::span(leaves).subspan(4, 1), "2026-12-20"));
}

TEST(IsSitemapFileName, KnowsTheNamesOfEveryPart)
{
    for (const char* name : { "sitemap.xml", "sitemap-1.xml", "sitemap-25.xml" })
        EXPECT_TRUE(IsSitemapFileName(name)) << name;
    // At least one digit must follow the hyphen, and capitals are not matched.
    for (const char* name : { "sitemap-.xml", "sitemap-a.xml", "Sitemap.xml", "index.html" })
        EXPECT_FALSE(IsSitemapFileName(name)) << name;
}

TEST(LocalDateToday, IsAnIsoDate)
{
    // regex_match must cover the whole string, so a time or a blank after the date fails. Just the
    // shape is checked, not whether the day exists.
    EXPECT_TRUE(std::regex_match(LocalDateToday(), std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]")));
}

} // namespace
} // namespace quillmere
