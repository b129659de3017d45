/*
 * Compares the text of the index page with strings worked out by hand, without a sheet or a
 * folder. MarkerParams gives each HTML fragment a short marker, and a case hands these parameters
 * and a list of sections to IndexPageText. Since one case compares the whole page, a part that
 * moves, repeats or drops out fails it.
 */
#include "engine/SiteIndex.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

// Fragments reduced to markers, so the order of the parts shows.
RunParameters MarkerParams()
{
    RunParameters params;
    params.HtmlTop = "[top]";
    params.SHtmlHeader = "[head]";
    params.SHtmlTitle = "<title>";
    params.EHtmlTitle = "</title>";
    params.HtmlMetaContent = "[content]";
    params.HtmlOtherMeta = "[other]";
    params.HtmlMetaUrl = "[url]";
    params.SHtmlMetaKeyWords = "[kw:";
    params.EHtmlMetaKeyWords = "]";
    params.SHtmlMetaDescription = "[d:";
    params.EHtmlMetaDescription = "]";
    params.EHtmlHeader = "[/head]";
    params.SHtmlBody = "[body]\n";
    params.HtmlAddressRec = "[address]";
    params.HtmlReturnLink = "[return]"; // the index is where it leads, so not on the index
    params.HtmlBannerCode = "[banner]";
    params.EHtmlBody = "[/body]";
    params.HtmlFoot = "[foot]";
    // Stands between keywords, each of which carries its own trailing blank, hence "Офисная
    // ,мебель ". The additional keywords already end in a comma, so the page shows two after
    // "прайс".
    params.Delimeter = ",";
    params.AdditionalKeyWords = W("прайс,");
    params.AdditionalDescription = W("Цены");
    // The expected description has 51 characters, so this limit leaves it whole.
    params.MaxDescriptionLength = 255;
    params.IndexTitle = W("Прайс-лист");
    return params;
}

TEST(IndexPageText, ListsSectionsTheirPagesAndSubsections)
{
    // The number beside a subsection is a zero-based index into its section's pages: "Шкафы" with
    // 1 links to ofisnaya_mebel_2.html. A section of one page gets no numbered links after its
    // name.
    const std::vector<SiteSection> sections = {
        { W("Офисная мебель"), { "ofisnaya_mebel_1.html", "ofisnaya_mebel_2.html" },
            { { W("Столы"), 0 }, { W("Шкафы"), 1 } } },
        { W("Техника"), { "tehnika_1.html" }, {} },
    };
    const std::string expected = W("[top][head]<title>Прайс-лист</title>[content][other][url]"
                                   "[kw:прайс,,Офисная ,мебель ,Столы ,Шкафы ,Техника ]"
                                   "[d:Цены,прайс,,Офисная ,мебель ,Столы ,Шкафы ,Техника ]"
                                   "[/head][body]\n"
                                   "<h1>Прайс-лист</h1>\n"
                                   "<ul>\n"
                                   "<li><a href=\"ofisnaya_mebel_1.html\">Офисная мебель</a>"
                                   " <a href=\"ofisnaya_mebel_1.html\">1</a>"
                                   " <a href=\"ofisnaya_mebel_2.html\">2</a>\n"
                                   "<ul>\n"
                                   "<li><a href=\"ofisnaya_mebel_1.html\">Столы</a></li>\n"
                                   "<li><a href=\"ofisnaya_mebel_2.html\">Шкафы</a></li>\n"
                                   "</ul></li>\n"
                                   "<li><a href=\"tehnika_1.html\">Техника</a></li>\n"
                                   "</ul>\n"
                                   "[address][banner][/body][foot]");
    EXPECT_EQ(IndexPageText(MarkerParams(), sections), expected);
}

TEST(IndexPageText, EmptyRunGivesAnEmptyList)
{
    RunParameters params = MarkerParams();
    params.IndexTitle.clear(); // and no heading without a title
    // Without sections the outer list tags still appear, right after the body marker and right
    // before the address.
    const std::string text = IndexPageText(params, {});
    EXPECT_NE(text.find("[body]\n<ul>\n</ul>\n[address]"), std::string::npos) << text;
}

} // namespace
} // namespace quillmere
