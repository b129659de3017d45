#include "engine/SiteBuilder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "engine/PageWriter.h"
#include "engine/RunConversion.h"
#include "engine/Sitemap.h"
#include "tests/support/MemoryWorksheet.h"
#include "tests/support/SmallPriceList.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>; // file name -> content

Files FolderFiles(const fs::path& folder)
{
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), to);
    return text;
}

// The title column is also the only informative column: "#T" is a main title, "##T" a
// subsection title, anything else a data row. Fragments are markers, so a page of a section
// "Main" reads "MainT:Main| a| b|" (its title element, then its table) followed by what the
// site adds.
class SiteRunTest : public testing::Test {
protected:
    SiteRunTest()
    {
        params.ExcellSheetName = "Sheet1";
        params.OutHtmlDir = dir.path().string();
        params.Delimeter = " ";
        params.FirstRow = 1;
        params.InfCol = 1;
        params.InfColNumber = 1;
        params.InfCells = 1;
        params.MaxHtmlRow = 2;
        params.NotCuttedRowNum = 1;
        params.MaxDescriptionLength = 255;
        params.HtmlSTblTitle = "T:";
        params.HtmlETblTitle = "|";
        params.HtmlSTblCol = " ";
        params.HtmlETblRec = "|";
        params.HtmlAddressRec = "[a]";
    }

    void Fill(const std::vector<const char*>& rows)
    {
        int row = 1;
        for (std::string_view text : rows) {
            if (text.starts_with("##"))
                sheet.SetTitle(row++, 1, W(text.substr(2)), 10);
            else if (text.starts_with("#"))
                sheet.SetTitle(row++, 1, W(text.substr(1)), 14);
            else
                sheet.SetCell(row++, 1, W(text));
        }
    }

    ErrorCode Run()
    {
        RunObserver observer;
        observer.pageWritten = [this](std::string_view path) {
            placed.push_back(fs::path(path).filename().string());
        };
        return RunConversion(params, sheet, observer);
    }

    TempDir dir;
    MemoryWorksheet sheet;
    RunParameters params;
    std::vector<std::string> placed;
};

TEST_F(SiteRunTest, LinksThePagesOfASectionAndNoneOfASinglePage)
{
    params.PageLinks = true;
    Fill({ "#Main", "a", "b", "c", "d", "e", "f", "#Next", "x", "" });
    ASSERT_EQ(Run(), ErrorCode::Success);
    const Files expected = {
        { "Main_1.html",
            W("MainT:Main| a| b|<p><b>1</b> <a href=\"Main_2.html\">2</a> <a "
              "href=\"Main_3.html\">3</a> "
              "<a href=\"Main_2.html\">Следующая &rarr;</a></p>[a]") },
        { "Main_2.html",
            W("MainT:Main| c| d|<p><a href=\"Main_1.html\">&larr; Предыдущая</a> "
              "<a href=\"Main_1.html\">1</a> <b>2</b> <a href=\"Main_3.html\">3</a> "
              "<a href=\"Main_3.html\">Следующая &rarr;</a></p>[a]") },
        { "Main_3.html",
            W("MainT:Main| e| f|<p><a href=\"Main_2.html\">&larr; Предыдущая</a> "
              "<a href=\"Main_1.html\">1</a> <a href=\"Main_2.html\">2</a> <b>3</b></p>[a]") },
        { "Next_1.html", "NextT:Next| x|[a]" }, // one page: no line
    };
    EXPECT_EQ(FolderFiles(dir.path()), expected); // and no waiting file is left behind
    EXPECT_EQ(placed,
        (std::vector<std::string> { "Main_1.html", "Main_2.html", "Main_3.html", "Next_1.html" }));
}

TEST_F(SiteRunTest, LongSectionsWaitClosedAndLeaveNothingBehindOnFailure)
{
    // Far more pages than wait open: the later ones wait closed under temporary names.
    params.PageLinks = true;
    params.MaxHtmlRow = 1;
    std::vector<const char*> rows = { "#Long" };
    for (int i = 0; i < 40; ++i)
        rows.push_back("r");
    rows.push_back("");
    Fill(rows);
    ASSERT_EQ(Run(), ErrorCode::Success);
    const Files files = FolderFiles(dir.path());
    ASSERT_EQ(files.size(), 40u); // every page, and no waiting file
    const std::string& last = files.at("Long_40.html");
    EXPECT_EQ(last.rfind("LongT:Long| r|<p><a href=\"Long_39.html\">", 0), 0u) << last;
    EXPECT_NE(last.find("<a href=\"Long_17.html\">17</a> <a href=\"Long_18.html\">18</a>"),
        std::string::npos);
    EXPECT_TRUE(last.ends_with("<b>40</b></p>[a]")) << last;
    EXPECT_NE(files.at("Long_30.html").find("<b>30</b>"), std::string::npos);

    // The same section failing at its end: none of its pages, nothing half-made.
    for (const auto& [name, content] : files)
        fs::remove(dir.path() / name);
    sheet.FailOnRow(40);
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
}

TEST_F(SiteRunTest, WritesSmallPriceListSiteByteForByte)
{
    sheet = MemoryWorksheet {};
    SetUpSmallPriceList(params, sheet, dir.path());
    params.IndexFileName = "index.html";
    params.IndexTitle = W("Прайс-лист");
    params.PageLinks = true;
    params.SitemapUrl = "https://www.example.com/price/";
    ASSERT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(placed.back(), "sitemap.xml");
    // The hand-worked sitemap stands for any run date.
    const fs::path sitemap = dir.path() / "sitemap.xml";
    const std::string dated = ReadFileBytes(sitemap);
    const std::string undated = ReplaceAll(dated, LocalDateToday(), "@LASTMOD@");
    EXPECT_NE(undated, dated);
    std::ofstream(sitemap, std::ios::binary | std::ios::trunc) << undated;
    ExpectSameFolder(TestData("site-small"), dir.path());
}

TEST_F(SiteRunTest, WritesUtf8WithItsOwnDeclaration)
{
    params.OutputCharset = "utf-8";
    params.TranslitHtmlFileName = true;
    params.IndexFileName = "index.html";
    params.IndexTitle = W("Оглавление");
    params.HtmlMetaContent = "<META CONTENT=\"text/html; charset=windows-1251\">";
    params.HtmlOtherMeta = "<meta charset='Windows-1251'>";
    params.TitleContent = "";
    Fill({ "#Цены", "Рубль &#8381; ёЁ", "" });
    ASSERT_EQ(Run(), ErrorCode::Success);
    const Files files = FolderFiles(dir.path());
    // Title element, the two declarations, keywords and description, the table.
    EXPECT_EQ(files.at("cenii_1.html"),
        "Цены<META CONTENT=\"text/html; charset=utf-8\"><meta charset='utf-8'>"
        "Рубль  &#8381;  Рубль  &#8381; T:Цены| Рубль &#8381; ёЁ|[a]");
    const std::string& index = files.at("index.html");
    EXPECT_EQ(index.rfind(
                  "Оглавление<META CONTENT=\"text/html; charset=utf-8\"><meta charset='utf-8'>", 0),
        0u)
        << index;
    EXPECT_NE(index.find("<a href=\"cenii_1.html\">Цены</a>"), std::string::npos) << index;
    EXPECT_EQ(params.HtmlMetaContent, "<META CONTENT=\"text/html; charset=windows-1251\">")
        << "the project's own fragments stay as the user wrote them";
}

TEST_F(SiteRunTest, SectionNamedLikeTheIndexTakesTheSuffix)
{
    params.IndexFileName = "index_2.html";
    Fill({ "#index", "a", "b", "c", "d", "" });
    ASSERT_EQ(Run(), ErrorCode::Success);
    const Files files = FolderFiles(dir.path());
    EXPECT_EQ(files.count("index-2_1.html"), 1u);
    EXPECT_EQ(files.count("index-2_2.html"), 1u);
    ASSERT_EQ(files.count("index_2.html"), 1u);
    EXPECT_NE(files.at("index_2.html").find("<a href=\"index-2_2.html\">2</a>"), std::string::npos);
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(SiteRunTest, FailedRunKeepsEarlierIndexAndSitemapAndNoWaitingPage)
{
    params.IndexFileName = "index.html";
    params.SitemapUrl = "https://example.com/";
    params.PageLinks = true;
    std::ofstream(dir.path() / "index.html") << "earlier index";
    std::ofstream(dir.path() / "sitemap.xml") << "earlier sitemap";
    std::ofstream(dir.path() / "Next_1.html") << "earlier page";
    Fill({ "#Main", "a", "#Next", "x", "y", "z", "w", "" });
    sheet.FailOnRow(6); // inside the second page of Next, which waits for its links
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
    const Files expected = {
        { "Main_1.html", "MainT:Main| a|[a]" },
        { "Next_1.html", "earlier page" },
        { "index.html", "earlier index" },
        { "sitemap.xml", "earlier sitemap" },
    };
    EXPECT_EQ(FolderFiles(dir.path()), expected);
}

TEST_F(SiteRunTest, IndexThatCannotBePutInPlaceFailsTheRunWithoutASitemap)
{
    params.IndexFileName = "index.html";
    params.SitemapUrl = "https://example.com/";
    fs::create_directory(dir.path() / "index.html"); // a folder is in the way
    Fill({ "#Main", "a", "" });
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
    EXPECT_TRUE(fs::is_directory(dir.path() / "index.html"));
    EXPECT_FALSE(fs::exists(dir.path() / "sitemap.xml"));
    // The page and the folder, nothing half-made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

// Files of this process may grow to `bytes` and no further: a write past it fails as on a full
// disk, whichever thread writes.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        const rlimit limit { bytes, m_before.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before {};
};

// Pages prepared side by side by several writers come out as one writer makes them, in the same
// order, and a failure leaves the same files: short and long sections, pages that wait in
// memory and pages that pass what it holds, loose pages and an index.
TEST_F(SiteRunTest, SeveralWritersMakeWhatOneMakes)
{
    params.IndexFileName = "index.html";
    params.SitemapUrl = "https://example.com/";
    params.OutputCharset = "utf-8";
    params.MaxHtmlRow = 1;
    std::string large; // the third such page passes what a section holds
    for (int i = 0; i < 120000; ++i)
        large += "ж";
    std::vector<const char*> rows;
    for (int section = 0; section < 30; ++section) {
        rows.push_back(section % 3 == 0 ? "#Один" : "#Два");
        for (int page = 0; page < section % 4 + 1; ++page)
            rows.push_back("ж");
    }
    rows.push_back("#Длинный");
    for (int page = 0; page < 40; ++page)
        rows.push_back(page % 5 == 1 ? large.c_str() : "ю");
    rows.push_back("");
    struct Outcome {
        Files files;
        std::vector<std::string> placed;
        ErrorCode result;
    };
    const auto runWith = [&](int writers, bool links, int failingRow, rlim_t fileLimit) {
        PageWriter::SetThreadsThatPay(writers);
        TempDir out;
        params.OutHtmlDir = out.path().string();
        params.PageLinks = links;
        sheet = MemoryWorksheet {};
        Fill(rows);
        sheet.FailOnRow(failingRow);
        placed.clear();
        Outcome outcome;
        if (fileLimit > 0) {
            const FileSizeLimit limit(fileLimit);
            outcome.result = Run();
        } else {
            outcome.result = Run();
        }
        PageWriter::SetThreadsThatPay(0);
        outcome.files = FolderFiles(out.path());
        outcome.placed = placed;
        return outcome;
    };
    for (const bool links : { true, false }) {
        struct Case {
            int failingRow;
            rlim_t fileLimit; // 0: none
        };
        // Rows in a short section, among the long one's first pages, and among its later ones;
        // then a large page that cannot be written.
        for (const Case c : { Case { 0, 0 }, { 70, 0 }, { 112, 0 }, { 140, 0 }, { 0, 200000 } }) {
            SCOPED_TRACE(testing::Message() << "links " << links << ", failing row " << c.failingRow
                                            << ", file limit " << c.fileLimit);
            const Outcome one = runWith(1, links, c.failingRow, c.fileLimit);
            EXPECT_EQ(one.result,
                c.failingRow == 0 && c.fileLimit == 0 ? ErrorCode::Success
                                                      : ErrorCode::HtmlGenerationFailed);
            EXPECT_GT(one.files.size(), 10u) << one.files.size();
            const Outcome three = runWith(3, links, c.failingRow, c.fileLimit);
            EXPECT_EQ(three.result, one.result);
            EXPECT_EQ(three.placed, one.placed);
            EXPECT_TRUE(three.files == one.files);
        }
    }
}

TEST_F(SiteRunTest, PageThatCannotBeWrittenEndsTheRunWithWholePagesOnly)
{
    params.IndexFileName = "index.html";
    params.SitemapUrl = "https://example.com/";
    const std::string big(20000, 'x'); // a page past the limit below
    const std::vector<const char*> rows
        = { "#Main", "a", "b", "c", big.c_str(), "#Next", "x", "y", "z", "w", "v", "" };
    for (const bool links : { false, true }) {
        SCOPED_TRACE(links ? "pages wait for their links" : "loose pages");
        TempDir out;
        params.OutHtmlDir = out.path().string();
        params.PageLinks = links;
        std::ofstream(out.path() / "index.html") << "earlier index";
        std::ofstream(out.path() / "sitemap.xml") << "earlier sitemap";
        std::ofstream(out.path() / "Main_2.html") << "earlier page";
        sheet = MemoryWorksheet {};
        Fill(rows);
        std::string reason;
        RunObserver observer;
        observer.failed = [&reason](std::string_view text) { reason = text; };
        ErrorCode result = ErrorCode::Success;
        {
            const FileSizeLimit limit(8192);
            result = RunConversion(params, sheet, observer);
        }
        EXPECT_EQ(result, ErrorCode::HtmlGenerationFailed);
        EXPECT_NE(reason.find("Main_2.html"), std::string::npos) << reason;
        Files expected = {
            { "Main_2.html", "earlier page" },
            { "index.html", "earlier index" },
            { "sitemap.xml", "earlier sitemap" },
        };
        if (!links) // finished before the failure; with links it still waited for its section
            expected["Main_1.html"] = "MainT:Main| a| b|[a]";
        EXPECT_EQ(FolderFiles(out.path()), expected);
    }
}

} // namespace
} // namespace quillmere
