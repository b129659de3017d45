/*
 * Checks how a page's declared charset changes from windows-1251 to utf-8. One function returns a
 * rewritten copy of a single fragment, another rewrites the HTML fragments of a parameter record
 * in place, and a third reads from the record whether UTF-8 output is asked for. The tests call
 * each on its own.
 */
#include "engine/OutputCharset.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(DeclareUtf8, RewritesEverySpellingOfTheOldDeclaration)
{
    struct Case {
        const char* fragment;
        const char* written;
    };
    // Only the charset's name is replaced: quotes, blanks around the equals sign and the case of
    // the word before it come out as they went in. The last two cases end before any name could
    // follow.
    const Case cases[] = {
        { R"(<META HTTP-EQUIV="Content-type" CONTENT="text/html; charset=windows-1251">)",
            R"(<META HTTP-EQUIV="Content-type" CONTENT="text/html; charset=utf-8">)" },
        { R"(<meta charset="Windows-1251">)", R"(<meta charset="utf-8">)" },
        { "<meta CHARSET = 'WINDOWS-1251'>", "<meta CHARSET = 'utf-8'>" },
        // Two declarations in one fragment, and text around them untouched.
        { "charset=windows-1251;charset=windows-1251", "charset=utf-8;charset=utf-8" },
        { "<meta charset=koi8-r>", "<meta charset=koi8-r>" },           // another code page stays
        { "charset=windows-12510", "charset=windows-12510" },           // a longer name is another
        { "windows-1251 in plain text", "windows-1251 in plain text" }, // only a declaration
        { "charset", "charset" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(DeclareUtf8(c.fragment), c.written);
    }
}

TEST(DeclareUtf8InFragments, TouchesHtmlFragmentsOnly)
{
    RunParameters params;
    params.HtmlMetaContent = "charset=windows-1251";
    // A script tag declares a charset too, so the rewriting must reach beyond the meta fragments.
    params.HtmlBannerCode = "<script charset=\"windows-1251\" src=\"b.js\"></script>";
    params.TitleContent = "charset=windows-1251"; // a text, not a fragment
    DeclareUtf8InFragments(params);
    EXPECT_EQ(params.HtmlMetaContent, "charset=utf-8");
    EXPECT_EQ(params.HtmlBannerCode, "<script charset=\"utf-8\" src=\"b.js\"></script>");
    EXPECT_EQ(params.TitleContent, "charset=windows-1251");
}

TEST(WritesUtf8, NamesUtf8InAnyCaseOnly)
{
    RunParameters params;
    EXPECT_FALSE(WritesUtf8(params)); // a record without the setting stays Windows-1251
    params.OutputCharset = "UTF-8";
    EXPECT_TRUE(WritesUtf8(params));
    params.OutputCharset = "windows-1251";
    EXPECT_FALSE(WritesUtf8(params));
}

} // namespace
} // namespace quillmere
