/*
 * Checks that project INI files are read and written correctly, and that paths are resolved from a
 * project's folder. Most tests put bytes into a temporary folder, load or save a RunParameters
 * record there, and compare the record or the file with what is expected. Whole records are
 * compared through SettingsCatalogue, so a setting added to that table is covered without a change
 * here. Two sets of defaults meet: SetDefaultValues gives those of a new project, while
 * LoadProjectFile gives its own to keys that a file lacks. Cyrillic settings and paths pass
 * through W, since both are held in Windows-1251.
 */
#include "project/ProjectFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/RunConversion.h"
#include "project/PatchedIniFiles.h"
#include "project/SettingsCatalogue.h"
#include "tests/support/MemoryWorksheet.h"
#include "tests/support/SmallPriceList.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    // Binary mode keeps line breaks as given, which the tests of \r\n and \n depend on. The stream
    // is a temporary, so it is flushed and closed within this statement and a load may follow at
    // once.
    std::ofstream(file, std::ios::binary) << bytes;
}

fs::path DataFile(std::string_view name) { return TestData("ini") / name; }

// What a new project adds after the sections of before, in Windows-1251.
const std::string kNewSiteValues = W("[SiteValues]\r\nIndexFileName=index.html\r\n"
                                     "IndexTitle=Прайс-лист\r\nPageLinks=1\r\nSitemapUrl=\r\n"
                                     "OutputCharset=utf-8\r\n");

void ExpectSameSettings(const RunParameters& actual, const RunParameters& expected)
{
    // The member pointer in each entry picks the same field in both records, and the generic
    // lambda serves text, numbers and flags alike. EXPECT rather than ASSERT lets one run report
    // several differing settings, each traced by its key.
    for (const SettingEntry& entry : SettingsCatalogue()) {
        SCOPED_TRACE(std::string(entry.key));
        std::visit([&](auto field) { EXPECT_EQ(actual.*field, expected.*field); }, entry.field);
    }
}

// A record in which no setting has its default, with Cyrillic text and hard cases.
RunParameters UnusualSettings()
{
    RunParameters params;
    // Numbers go up in thousands from -3000 in catalogue order, so they all differ and include
    // negative values and zero: the fourth is 0 and the ninth 5000.
    std::int32_t next = -3;
    for (const SettingEntry& entry : SettingsCatalogue()) {
        if (auto* text = std::get_if<std::string RunParameters::*>(&entry.field))
            params.*(*text) = W("«Прайс» ") + std::string(entry.key) + W(" ёЁ=;[x]");
        else if (auto* number = std::get_if<std::int32_t RunParameters::*>(&entry.field))
            params.*(*number) = next++ * 1000;
        else if (auto* flag = std::get_if<bool RunParameters::*>(&entry.field))
            params.*(*flag) = entry.newProjectDefault.number == 0;
    }
    // These replace what the loop stored, so they must come after it. The loop's text in
    // OutputCharset names no charset and would load as windows-1251, which would break the round
    // trip.
    params.ExcellFileName = W("/srv/прайсы/Прайс лист.xlsx");
    params.Delimeter = ",";
    params.HtmlBannerCode = std::string(250000, 'b'); // read back whole
    params.OutputCharset = "utf-8";                   // a choice reads back only as one
    return params;
}

// The record starts with a new project's values, such as FirstRow 2, so the zeros expected below
// can only come from the load. [HtmlValues] holds an unknown key because a file with no key in
// that section is refused as BadIniFormat.
TEST(LoadProjectFile, GivesLoadDefaultsForMissingKeys)
{
    TempDir dir;
    const fs::path file = dir.path() / "unknown-keys.ini";
    WriteBytes(file, "[ExcelValues]\r\nSomething=1\r\n[HtmlValues]\r\nOther=2\r\n");
    RunParameters params;
    SetDefaultValues(params);
    params.SHtmlTitle = "changed";
    ASSERT_EQ(LoadProjectFile(file.string(), params), ErrorCode::Success);

    EXPECT_EQ(params.ExcellFileName, "");
    EXPECT_EQ(params.ExcellSheetName, "");
    const std::pair<const char*, std::int32_t> numbers[] = {
        { "FirstRow", 0 },
        { "InfCol", 0 },
        { "InfCells", 0 },
        { "InfColNumber", 0 },
        { "HeadRowNum", 0 },
        { "NotCuttedRowNum", 30 },
        { "MinCharInTitle", 1 },
        { "MaxHtmlRow", 100 },
        { "MaxDescriptionLength", 255 },
    };
    // Each key listed must be in the catalogue and belong to a whole-number setting, since the
    // result of FindSetting is dereferenced and std::get throws for a field of another type.
    for (const auto& [key, value] : numbers) {
        SCOPED_TRACE(key);
        EXPECT_EQ(params.*std::get<std::int32_t RunParameters::*>(FindSetting(key)->field), value);
    }
    // The load default is the folder beside the program, unlike the /tmp that a new project gets.
    EXPECT_EQ(params.OutHtmlDir, PagesFolderBesideExecutable());
    EXPECT_EQ(params.Delimeter, " ");
    EXPECT_EQ(params.SHtmlTitle, "<title>");
    EXPECT_EQ(params.HtmlSTblTitle,
        "<tr align=center><div align=\"center\"><b><u><font color=\"#0000cc\">");
    EXPECT_FALSE(params.AutoNumHtmlRow);
    EXPECT_TRUE(params.TranslitHtmlFileName);
    EXPECT_TRUE(params.AutoTblWidth);
    // A file from before the site settings makes loose pages in Windows-1251, as it always did.
    EXPECT_EQ(params.IndexFileName, "");
    EXPECT_EQ(params.IndexTitle, W("Прайс-лист"));
    EXPECT_FALSE(params.PageLinks);
    EXPECT_EQ(params.SitemapUrl, "");
    EXPECT_EQ(params.OutputCharset, "windows-1251");
}

TEST(LoadProjectFile, FileWithoutSiteValuesConvertsToTheSameBytesAsBefore)
{
    TempDir dir;
    const fs::path file = dir.path() / "older.ini";
    WriteBytes(file, "[ExcelValues]\r\nFirstRow=2\r\n[HtmlValues]\r\nMaxHtmlRow=3\r\n");
    RunParameters loaded;
    SetDefaultValues(loaded); // a new project's site settings, all on, before the load
    ASSERT_EQ(LoadProjectFile(file.string(), loaded), ErrorCode::Success);

    const fs::path pages = dir.path() / "pages";
    fs::create_directory(pages);
    RunParameters params;
    MemoryWorksheet sheet;
    SetUpSmallPriceList(params, sheet, pages);
    // Only the site settings move from the loaded record; the FirstRow and MaxHtmlRow of the file
    // play no part in the conversion. The copy has to follow SetUpSmallPriceList, so that the
    // loaded values are the ones RunConversion sees.
    for (const SettingEntry& entry : SettingsCatalogue())
        if (entry.section == kSiteValuesSection)
            std::visit([&](auto field) { params.*field = loaded.*field; }, entry.field);
    ASSERT_EQ(RunConversion(params, sheet), ErrorCode::Success);
    ExpectSameFolder(TestData("engine-small"), pages); // no index, sitemap or links
}

// Section and charset names match without regard to case: [sitevalues] is found, and UTF-8 is
// stored in its one lower-case spelling, utf-8.
TEST(LoadProjectFile, ReadsSiteValuesAndTheCharsetAsAChoice)
{
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        { "utf-8", "utf-8" }, { "UTF-8", "utf-8" }, { "Windows-1251", "windows-1251" },
        { "koi8-r", "windows-1251" }, // names no choice: the load default, like a bad number
    };
    TempDir dir;
    const fs::path file = dir.path() / "site.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        WriteBytes(file,
            std::string("[ExcelValues]\r\nFirstRow=2\r\n[HtmlValues]\r\nMaxHtmlRow=5\r\n"
                        "[sitevalues]\r\nIndexFileName=start.html\r\nPageLinks=1\r\n"
                        "SitemapUrl=https://example.com/\r\nOutputCharset=")
                + c.written + "\r\n");
        // A new record for each case keeps the charset read in an earlier one from passing as this
        // result.
        RunParameters params;
        ASSERT_EQ(LoadProjectFile(file.string(), params), ErrorCode::Success);
        EXPECT_EQ(params.IndexFileName, "start.html");
        EXPECT_TRUE(params.PageLinks);
        EXPECT_EQ(params.SitemapUrl, "https://example.com/");
        EXPECT_EQ(params.OutputCharset, c.read);
    }
}

// A missing path and a folder both give IniFileNotFound. A file that can be opened but has no key
// under [HtmlValues] gives BadIniFormat, and a comment line there does not count as a key.
TEST(LoadProjectFile, RefusesWhatIsNoProjectFile)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: nothing at the path; "/": a folder
        ErrorCode expected;
    };
    const Case cases[] = {
        { "missing.ini", nullptr, ErrorCode::IniFileNotFound },
        { "folder.ini", "/", ErrorCode::IniFileNotFound },
        { "empty.ini", "", ErrorCode::BadIniFormat },
        { "no-html.ini", "[ExcelValues]\r\nFirstRow=2\r\n", ErrorCode::BadIniFormat },
        { "empty-html.ini", "[ExcelValues]\r\nFirstRow=2\r\n[HtmlValues]\r\n; none\r\n",
            ErrorCode::BadIniFormat },
        { "book.xlsx", "PK\x03\x04\x14\0\0\0[Content_Types].xml\xff\xfe", ErrorCode::BadIniFormat },
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / c.name;
        // The folder mark is tested first, as the next branch would write it into a file as text.
        // An empty string is not a null pointer, so empty.ini does exist, with no bytes in it.
        if (c.content && std::string_view(c.content) == "/")
            fs::create_directory(file);
        else if (c.content)
            WriteBytes(file, c.content);
        RunParameters params;
        SetDefaultValues(params);
        // 77 is neither the new project's 2 nor the load default 0, so a failing load that touched
        // the field would show.
        params.FirstRow = 77;
        EXPECT_EQ(LoadProjectFile(file.string(), params), c.expected);
        EXPECT_EQ(params.FirstRow, 77); // unchanged on failure
        EXPECT_EQ(params.ExcellSheetName, "Sheet1");
    }
}

// Sections and keys are found in another case and with bare \n breaks. Numbers may be hexadecimal:
// $1F is 1 * 16 + 15, or 31. Blanks around a value are dropped and then one pair of enclosing
// quotes, single or double, so the quotes inside the title tag stay.
TEST(LoadProjectFile, ReadsValuesByTheFileRules)
{
    TempDir dir;
    const fs::path file = dir.path() / "Прайс.ini";
    const std::string banner(150000, 'x');
    WriteBytes(file,
        W("[excelvalues]\n"
          "firstrow=0x10\n"
          "InfCol=abc\n"
          "HEADROWNUM=$1F\n"
          "ExcellSheetName= \"Лист 1\" \n"
          "[HtmlValues]\n"
          "AutoTblWidth=\n"
          "TranslitHtmlFileName=2\n"
          "AutoNumHtmlRow=yes\n"
          "Delimeter= \n"
          "SHtmlTitle='<title lang=\"ru\">'\n"
          "HtmlBannerCode=")
            + banner + "\n");
    RunParameters params;
    SetDefaultValues(params);
    // The loader takes the Cyrillic file name in Windows-1251, hence W here, while WriteBytes
    // opened the file by the path itself.
    ASSERT_EQ(LoadProjectFile(W(file.string()), params), ErrorCode::Success);
    EXPECT_EQ(params.FirstRow, 16);
    EXPECT_EQ(params.InfCol, 0); // unreadable: the load default
    EXPECT_EQ(params.HeadRowNum, 31);
    EXPECT_EQ(params.ExcellSheetName, W("Лист 1"));
    // A file without these three keys gives the same values, so a failure here means that the
    // empty value, the 2 or the word was taken for the opposite.
    EXPECT_TRUE(params.AutoTblWidth);
    EXPECT_TRUE(params.TranslitHtmlFileName);
    EXPECT_FALSE(params.AutoNumHtmlRow);
    // A key that is present with nothing in it gives empty text, not the single blank that a
    // missing key gives.
    EXPECT_EQ(params.Delimeter, ""); // a lone blank is trimmed away
    EXPECT_EQ(params.SHtmlTitle, "<title lang=\"ru\">");
    EXPECT_EQ(params.HtmlBannerCode, banner); // no length cut
}

TEST(WriteProjectFile, WritesNewProjectInCatalogueOrder)
{
    TempDir dir;
    const fs::path file = dir.path() / "new.ini";
    RunParameters params;
    SetDefaultValues(params);
    WriteProjectFile(file.string(), params);
    // The expected bytes are the stored file followed by the site section, so the order of
    // sections and keys counts, and so does each line break.
    EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(DataFile("NewProject.ini")) + kNewSiteValues);

    RunParameters loaded;
    ASSERT_EQ(LoadProjectFile(file.string(), loaded), ErrorCode::Success);
    // Two values lose their final blank on the way back: the keywords fragment shrinks from 32
    // characters to 31, and the one-blank separator becomes empty.
    EXPECT_EQ(loaded.SHtmlMetaKeyWords, "<meta name=\"keywords\" content=\"");
    EXPECT_EQ(loaded.Delimeter, "");
    // With these two put back, the comparison covers the other 54 of the 56 settings.
    loaded.SHtmlMetaKeyWords = params.SHtmlMetaKeyWords;
    loaded.Delimeter = params.Delimeter;
    ExpectSameSettings(loaded, params);
}

TEST(WriteProjectFile, RoundTripsEverySetting)
{
    TempDir dir;
    const fs::path file = dir.path() / "Проект.ini";
    // None of these texts starts or ends with a blank or a plain quote, so they must come back
    // byte for byte, even with =, ; and [ inside.
    const RunParameters params = UnusualSettings();
    WriteProjectFile(W(file.string()), params);
    RunParameters loaded;
    ASSERT_EQ(LoadProjectFile(W(file.string()), loaded), ErrorCode::Success);
    ExpectSameSettings(loaded, params);
}

TEST(WriteProjectFile, KeepsForeignLinesAndKeyPlaces)
{
    TempDir dir;
    const fs::path file = dir.path() / "foreign.ini";
    // Saving changes the file in place, so the test works on a copy and leaves the stored one as
    // it is.
    fs::copy_file(DataFile("Foreign.ini"), file);
    RunParameters params;
    SetDefaultValues(params);
    params.ExcellFileName = "/data/book.xlsx";
    params.FirstRow = 5;
    WriteProjectFile(file.string(), params);
    EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(DataFile("ForeignSaved.ini")) + kNewSiteValues);
}

// The load gives the five missing site keys their load defaults, and the save writes them out even
// where they are empty or off. They go below FutureKey, inside the section that is already there,
// in catalogue order.
TEST(WriteProjectFile, KeepsUnknownSiteKeysAndWritesOffValuesOfAnOlderFile)
{
    TempDir dir;
    const fs::path file = dir.path() / "older.ini";
    WriteBytes(file,
        "[ExcelValues]\r\nFirstRow=2\r\n[HtmlValues]\r\nMaxHtmlRow=5\r\n"
        "[SiteValues]\r\nFutureKey=kept\r\n");
    RunParameters params;
    ASSERT_EQ(LoadProjectFile(file.string(), params), ErrorCode::Success);
    WriteProjectFile(file.string(), params);
    const std::string saved = ReadFileBytes(file);
    // One search string spans the section from its heading to its last key, so another order or a
    // line in between fails the test.
    EXPECT_NE(
        saved.find("[SiteValues]\r\nFutureKey=kept\r\nIndexFileName=\r\nIndexTitle="
            + W("Прайс-лист") + "\r\nPageLinks=0\r\nSitemapUrl=\r\nOutputCharset=windows-1251\r\n"),
        std::string::npos)
        << saved;
}

TEST(WriteProjectFile, ReportsFailureAndKeepsOldFile)
{
    TempDir dir;
    // A plain file stands where the path needs a folder, so the write fails whatever rights the
    // user has.
    const fs::path plainFile = dir.path() / "plain";
    WriteBytes(plainFile, "x");
    RunParameters params;
    SetDefaultValues(params);
    const std::string bad = W((plainFile / "Проект.ini").string());
    try {
        WriteProjectFile(bad, params);
        FAIL() << "no error";
    } catch (const IniWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
            W("Не удалось записать файл ") + bad + W(": часть пути не является папкой"));
    }
    EXPECT_EQ(ReadFileBytes(plainFile), "x");
}

// A relative path is joined to the folder of the project file and then simplified:
// /home/u/prices/../out/pages becomes /home/u/out/pages. An empty path stays empty instead of
// turning into the project's folder.
TEST(ProjectRelativePath, TakesRelativePathsFromTheProjectsFolder)
{
    const struct {
        const char* path;
        const char* project;
        const char* expected;
    } cases[] = {
        { "book.xlsx", "/home/u/prices/shop.ini", "/home/u/prices/book.xlsx" },
        { "../out/pages", "/home/u/prices/shop.ini", "/home/u/out/pages" },
        { "sub/Прайс.xls", "prices/shop.ini", "prices/sub/Прайс.xls" }, // a relative project
        { "/data/book.xlsx", "/home/u/shop.ini", "/data/book.xlsx" },   // absolute: as it is
        { "book.xlsx", "", "book.xlsx" }, // no project file: the current folder's
        { "", "/home/u/shop.ini", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProjectRelativePath(W(c.path), W(c.project)), W(c.expected));
    }
}

} // namespace
} // namespace quillmere
