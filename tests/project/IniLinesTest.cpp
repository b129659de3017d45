/*
 * Checks the in-memory model of an ini file: Parse splits a text into lines, Value and
 * SectionExists look things up, SetValue changes or adds a line, and Text joins the lines again.
 * Lookups are forgiving about letter case and blanks, while writing back leaves the lines nobody
 * set as they were, apart from their line ends. No file is touched here.
 */
#include "project/IniLines.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(IniLines, ReadsValuesByTheFileRules)
{
    const IniLines ini = IniLines::Parse(W("; a comment\r\n"
                                           "Orphan=before any section\r\n"
                                           "[ExcelValues]\r\n"
                                           "FirstRow=3\n" // LF alone ends a line too
                                           "  Spaced Key  =  \t padded value \t \r\n"
                                           "Url=a=b=c\r\n"
                                           "Double=\"quoted\"\r\n"
                                           "Single=  'quoted'  \r\n"
                                           "Mixed=\"quoted'\r\n"
                                           "Inner=say \"hi\"\r\n"
                                           "Lone=\"\r\n"
                                           "Twice=\"\"x\"\"\r\n"
                                           "Имя=Значение\r\n"
                                           "FirstRow=4\r\n"
                                           "[ excelvalues ]\r\n"
                                           "Later=ignored\r\n"));
    // One lookup in the text above; the expected value is what remains after the outer blanks and
    // one matching pair of quotes are removed.
    struct Case {
        const char* section;
        const char* key;
        const char* value; // nullptr: missing
    };
    const Case cases[] = {
        { "ExcelValues", "FirstRow", "3" }, // the first of two counts
        { "EXCELVALUES", "firstrow", "3" }, // names match in any case
        { "ExcelValues", "Spaced Key", "padded value" },
        { "ExcelValues", "Url", "a=b=c" }, // the first "=" ends the name
        { "ExcelValues", "Double", "quoted" },
        { "ExcelValues", "Single", "quoted" },
        { "ExcelValues", "Mixed", "\"quoted'" }, // quotes must match
        { "ExcelValues", "Inner", "say \"hi\"" },
        { "ExcelValues", "Lone", "\"" },
        { "ExcelValues", "Twice", "\"x\"" },  // only one pair goes
        { "ExcelValues", "имя", "Значение" }, // Cyrillic names fold too
        { "ExcelValues", "Orphan", nullptr },
        { "ExcelValues", "Later", nullptr }, // a repeated section is not read
        { "HtmlValues", "FirstRow", nullptr },
        { "ExcelValues", "; a comment", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const auto value = ini.Value(W(c.section), W(c.key));
        // A missing key must give no value at all, which differs from a key with an empty value.
        // In the other branch value_or turns an unexpected miss into a readable failure.
        if (c.value == nullptr)
            EXPECT_FALSE(value.has_value());
        else
            EXPECT_EQ(value.value_or("<missing>"), W(c.value));
    }
}

TEST(IniLines, CountsSectionOnlyWithKey)
{
    // "[Empty]" holds a comment, a line without a name and a blank line, none of which counts as a
    // key. "[NoBracket" lacks its closing bracket and still opens a section.
    const IniLines ini = IniLines::Parse("[Empty]\r\n; nothing\r\n=no name\r\n\r\n"
                                         "[Full]\r\nk=\r\n[NoBracket\r\nk=1\r\n");
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_TRUE(ini.SectionExists("full"));
    EXPECT_TRUE(ini.SectionExists("NoBracket"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    // "k=" is present with an empty value; a missing key would not compare equal to "".
    EXPECT_EQ(ini.Value("Full", "k"), "");
}

TEST(IniLines, UpdatesKeysInPlaceAndKeepsForeignLines)
{
    IniLines ini = IniLines::Parse("; kept comment\n"
                                   "[Other]\n"
                                   "FirstRow=99\n"
                                   "[excelvalues]\n"
                                   "firstrow = 1\n"
                                   "Unknown=keep me\n"
                                   "\n"
                                   "; trailing comment\n"
                                   "[Tail]\n"
                                   "x=1");
    // The section is found although it is written "[excelvalues]", and the old line is replaced
    // where it stands, taking the caller's spelling of the key. The key of the same name under
    // "[Other]" keeps its 99.
    ini.SetValue("ExcelValues", "FirstRow", "5");
    ini.SetValue("ExcelValues", "InfCol", "2");
    // The section does not exist yet, so it goes to the end of the text. The last line, "x=1", has
    // no line end and must get one first, or the new header would be glued to it.
    ini.SetValue("HtmlValues", "HtmlTop", "<html>");
    ini.SetValue("HtmlValues", "HtmlFoot", "</html>");
    // Lines read with LF alone come out with CR LF.
    EXPECT_EQ(ini.Text(),
        "; kept comment\r\n"
        "[Other]\r\n"
        "FirstRow=99\r\n"
        "[excelvalues]\r\n"
        "FirstRow=5\r\n"
        "Unknown=keep me\r\n"
        "InfCol=2\r\n" // after the section's last key
        "\r\n"
        "; trailing comment\r\n"
        "[Tail]\r\n"
        "x=1\r\n"
        "[HtmlValues]\r\n"
        "HtmlTop=<html>\r\n"
        "HtmlFoot=</html>\r\n");
}

TEST(IniLines, WritesOnlyFirstLineOfValue)
{
    // A break in a value would otherwise smuggle lines, even a section, into the file.
    IniLines ini;
    ini.SetValue("HtmlValues", "OutHtmlDir", "/tmp/a\r\n[ExcelValues]\r\nFirstRow=7");
    // The value starts with a break, so nothing is left of it, but the key is still written.
    ini.SetValue("HtmlValues", "Delimeter", "\n");
    EXPECT_EQ(ini.Text(), "[HtmlValues]\r\nOutHtmlDir=/tmp/a\r\nDelimeter=\r\n");
    EXPECT_FALSE(ini.SectionExists("ExcelValues"));
}

TEST(IniLines, KeepsBytesOfEveryLine)
{
    // The zero byte is added as a string of length one, because inside a literal it would end the
    // text early.
    const std::string text = W("[Раздел]\r\nКлюч=«ёлка»\t\r\n") + "\x01\xFF binary\r\n"
        + std::string(1, '\0') + "\r\n";
    IniLines ini = IniLines::Parse(text);
    EXPECT_EQ(ini.Text(), text);
    // The tab after the value is kept by Text but trimmed by Value.
    EXPECT_EQ(ini.Value(W("РАЗДЕЛ"), W("ключ")), W("«ёлка»"));
    EXPECT_EQ(IniLines::Parse("").Text(), "");
    // A CR alone ends a line as well, so "a" and "b" become two lines.
    EXPECT_EQ(IniLines::Parse("a\rb\n").Text(), "a\r\nb\r\n");
}

} // namespace
} // namespace quillmere
