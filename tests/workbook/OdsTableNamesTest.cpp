#include "workbook/OdsTableNames.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/StoredZip.h"
#include "workbook/ZipArchive.h"

namespace quillmere {
namespace {

std::vector<std::string> Scan(std::string_view xml, std::size_t piece)
{
    TableNameScanner scanner;
    for (std::size_t at = 0; at < xml.size(); at += piece)
        scanner.Feed(xml.substr(at, piece));
    return scanner.names;
}

TEST(TableNameScanner, FindsTheSheetsOnlyInAnyPieces)
{
    struct Case {
        const char* xml;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "<office:spreadsheet><table:table table:name=\"A\"><table:table-row/></table:table>"
          "<table:table table:style-name=\"ta1\" table:name='B &amp; C'/></office:spreadsheet>",
            { "A", "B & C" } },
        // a table inside a cell of another is not a sheet
        { "<table:table table:name=\"Outer\"><table:table-cell><table:table table:name=\"In\">"
          "</table:table></table:table-cell></table:table><table:table table:name=\"Next\"/>",
            { "Outer", "Next" } },
        // markup in comments, CDATA sections, text and quoted values is no markup
        { "<!-- <table:table table:name=\"X\"> --><![CDATA[<table:table table:name=\"Y\">]]>"
          "<text:p>&lt;table:table table:name=\"Z\"</text:p><a b=\"<table:table>\"/>"
          "<table:table table:name=\"Real\"/>",
            { "Real" } },
        // a '>' or the other quote inside a quoted value of another tag ends nothing
        { "<x a=\"1 > 0\" b='say \"<table:table table:name=\"No\">\"'><y c=\"'>'\"/></x>"
          "<table:table table:name=\"After\"/>",
            { "After" } },
        // only the attribute of that name counts, and a table without one has an empty name
        { "<table:table my-table:name=\"no\" table:name = \"&#1046;\"/><table:table/>",
            { "Ж", "" } },
        { "<table:tables table:name=\"no\"/><table:table-row table:name=\"no\"/>", {} },
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : { std::size_t { 1 }, std::size_t { 3 }, std::size_t { 17 },
                 std::string_view(c.xml).size() }) {
            SCOPED_TRACE(std::string(c.xml) + " in pieces of " + std::to_string(piece));
            EXPECT_EQ(Scan(c.xml, piece), c.names);
        }
    }
}

TEST(CountLineBreaks, CountsThemWhereverTheyStand)
{
    // Lengths around the 16-byte steps, breaks at the ends, in a run and spread out.
    for (std::size_t size = 0; size <= 40; ++size) {
        for (const std::size_t every :
            { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 16 }, std::size_t { 100 } }) {
            std::string text(size, 'x');
            for (std::size_t at = size % 3; at < size; at += every)
                text[at] = '\n';
            if (size > 0 && every == 100)
                text.back() = '\n';
            SCOPED_TRACE(std::to_string(size) + " every " + std::to_string(every));
            EXPECT_EQ(CountLineBreaks(text),
                static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
        }
    }
}

// The bytes of UTF-16 text, little-endian, after a byte order mark.
std::string Utf16Le(std::u16string_view text)
{
    std::string out = "\xFF\xFE";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// content.xml in another encoding gives the names in UTF-8, as the table handler reads them.
TEST(ScanTableNames, ReadsContentInAnyEncoding)
{
    const std::vector<std::string> names = { "Прайс", "B" };
    const std::pair<const char*, std::string> cases[] = {
        { "UTF-8", "<table:table table:name=\"Прайс\"/><table:table table:name=\"B\"/>" },
        { "UTF-16",
            Utf16Le(u"<?xml version='1.0' encoding='UTF-16'?><table:table table:name="
                    u"\"Прайс\"/><table:table table:name=\"B\"/>") },
        { "windows-1251",
            "<?xml version='1.0' encoding='windows-1251'?><table:table table:name=\"\xCF\xF0\xE0"
            "\xE9\xF1\"/><table:table table:name=\"B\"/>" },
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        const ZipArchive archive = ZipArchive::FromBytes(StoredZip({ { "content.xml", content } }));
        EXPECT_EQ(ScanTableNames(archive), names);
    }
}

} // namespace
} // namespace quillmere
