/*
 * Checks the table that ties each setting's key, section, record field and optional control
 * together, and the functions that rely on it. SetDefaultValues fills a record as for a new
 * project, and ShowValues then copies it into a ControlsModel, where the tests read it back as
 * text and check marks. The order of the table matters as well as its content, because it is
 * tested by position. Exact fragment lengths guard the default HTML against small edits.
 */
#include "project/SettingsCatalogue.h"

#include <set>

#include <gtest/gtest.h>

#include "project/ControlsModel.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(SettingsCatalogue, NamesEveryFieldOnceInFileOrder)
{
    const auto catalogue = SettingsCatalogue();
    ASSERT_EQ(catalogue.size(), 56u);
    std::set<std::string_view> keys;
    std::set<std::string_view> controls;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const SettingEntry& entry = catalogue[i];
        SCOPED_TRACE(std::string(entry.key));
        // insert reports false in second for a value already in the set, so a repeated key fails
        // under its own trace.
        EXPECT_TRUE(keys.insert(entry.key).second);
        if (!entry.control.empty()) {
            EXPECT_TRUE(controls.insert(entry.control).second);
        }
        // Positions 0 to 8 are the 9 Excel settings, 9 to 50 the 42 HTML ones and 51 to 55 the 5
        // site ones, 56 in all. A setting added or moved means changing these bounds and the
        // positions checked below.
        EXPECT_EQ(entry.section,
            i < 9 ? kExcelValuesSection : (i < 51 ? kHtmlValuesSection : kSiteValuesSection));
        // Addresses are compared, so FindSetting has to return the entry in the table itself, not
        // a copy of it.
        EXPECT_EQ(FindSetting(entry.key), &entry);
    }
    EXPECT_EQ(controls.size(), 50u); // six settings have no control
    EXPECT_EQ(catalogue.front().key, "ExcellFileName");
    EXPECT_EQ(catalogue[41].key, "Delimeter");
    EXPECT_EQ(catalogue[50].key, "AutoTblWidth");
    EXPECT_EQ(catalogue[51].key, "IndexFileName");
    EXPECT_EQ(catalogue.back().key, "OutputCharset");

    // Each entry writes its own field: give every field a distinct value through the table
    // and read it back by name.
    RunParameters params;
    // Numbers are handed out in catalogue order, so HeadRowNum, the seventh whole number, gets 7.
    // If two entries pointed to one field, the later value would replace the earlier one.
    std::int32_t next = 1;
    for (const SettingEntry& entry : catalogue) {
        if (auto* text = std::get_if<std::string RunParameters::*>(&entry.field))
            params.*(*text) = entry.key;
        else if (auto* number = std::get_if<std::int32_t RunParameters::*>(&entry.field))
            params.*(*number) = next++;
    }
    EXPECT_EQ(params.Delimeter, "Delimeter");
    EXPECT_EQ(params.HtmlSSectionWithAutoNum, "HtmlSSectionWithAutoNum");
    EXPECT_EQ(params.OutHtmlDir, "OutHtmlDir");
    EXPECT_EQ(params.FirstRow, 1);
    EXPECT_EQ(params.HeadRowNum, 7);
    EXPECT_EQ(params.MaxDescriptionLength, 8);
    EXPECT_EQ(params.MaxHtmlRow, 9);
}

// Control names do not always follow the keys: E_OutDirName shows OutHtmlDir and CB_Translit shows
// TranslitHtmlFileName. Numbers arrive as decimal text, the negative InfCells as -1.
TEST(SetDefaultValues, ShowsNewProjectInControls)
{
    RunParameters params;
    SetDefaultValues(params);
    ControlsModel controls;
    ShowValues(params, controls);

    const std::pair<const char*, const char*> texts[] = {
        { "E_FirstRow", "2" },
        { "E_InfCol", "1" },
        { "E_InfCells", "-1" },
        { "E_InfColNumber", "1" },
        { "E_ExcellSheetName", "Sheet1" },
        { "E_NotCuttedRowNum", "30" },
        { "E_MinCharInTitle", "1" },
        { "E_HeadRowNum", "1" },
        { "E_MaxDescriptionLength", "255" },
        { "E_OutDirName", "/tmp" },
        { "E_MaxHtmlRow", "100" },
        { "E_Delimeter", " " },
        { "E_ExcellFileName", "" },
        { "E_HtmlAddressRec", "" },
        { "E_HtmlFoot", "</html>" },
    };
    for (const auto& [control, text] : texts) {
        SCOPED_TRACE(control);
        EXPECT_EQ(controls.Text(control), text);
    }
    EXPECT_FALSE(controls.Checked("CB_AutoNumHtmlRow"));
    EXPECT_TRUE(controls.Checked("CB_Translit"));
    EXPECT_TRUE(controls.Checked("CB_AutoTblWidth"));
    // The 26 characters run up to and including the quote that opens CONTENT; what follows it is
    // not checked here.
    EXPECT_EQ(controls.Text("E_HtmlMetaUrl").substr(0, 26), "<META NAME=\"URL\" CONTENT=\"");
    // A new project is a site in UTF-8.
    EXPECT_EQ(controls.Text("E_IndexFileName"), "index.html");
    EXPECT_EQ(controls.Text("E_IndexTitle"), W("Прайс-лист"));
    EXPECT_TRUE(controls.Checked("CB_PageLinks"));
    EXPECT_EQ(controls.Text("E_SitemapUrl"), "");
    EXPECT_EQ(controls.Text("CMB_OutputCharset"), "utf-8");
}

// A number, two texts and a flag start with other values. The banner's default is empty, so an
// empty default must also replace what an older project left.
TEST(SetDefaultValues, ReplacesEverySettingOfAnOlderProject)
{
    RunParameters params;
    params.MinCharInTitle = 5;
    params.SHtmlTitle = "<title class=x>";
    params.AutoNumHtmlRow = true;
    params.HtmlBannerCode = "banner";
    SetDefaultValues(params);
    EXPECT_EQ(params.MinCharInTitle, 1);
    EXPECT_EQ(params.SHtmlTitle, "<title>");
    EXPECT_FALSE(params.AutoNumHtmlRow);
    EXPECT_EQ(params.HtmlBannerCode, "");
}

TEST(SetDefaultValues, KeepsHtmlFragmentsExactly)
{
    // Lengths as the fragments are known by; a lost quote or blank changes them.
    const std::pair<const char*, std::size_t> lengths[] = {
        { "HtmlTop", 68 },
        { "HtmlFoot", 7 },
        { "SHtmlHeader", 6 },
        { "EHtmlHeader", 7 },
        { "SHtmlTitle", 7 },
        { "EHtmlTitle", 8 },
        { "HtmlMetaContent", 74 },
        { "HtmlOtherMeta", 41 },
        { "SHtmlMetaKeyWords", 32 },
        { "EHtmlMetaKeyWords", 2 },
        { "SHtmlMetaDescription", 34 },
        { "EHtmlMetaDescription", 2 },
        { "SHtmlBody", 6 },
        { "EHtmlBody", 7 },
        { "SHtmlTbl", 54 },
        { "EHtmlTbl", 8 },
        { "HtmlSTblTitle", 65 },
        { "HtmlSSectionWithAutoNum", 45 },
        { "HtmlETblTitle", 27 },
        { "HtmlSTblRec", 4 },
        { "HtmlETblRec", 5 },
        { "HtmlSTblCol", 4 },
        { "HtmlETblCol", 5 },
        { "HtmlSSection", 30 },
        { "HtmlMSection", 28 },
        { "HtmlESection", 24 },
        { "HtmlSHeaderTblCol", 44 },
        { "HtmlEHeaderTblCol", 22 },
    };
    RunParameters params;
    SetDefaultValues(params);
    for (const auto& [key, length] : lengths) {
        SCOPED_TRACE(key);
        const SettingEntry* entry = FindSetting(key);
        // ASSERT stops the test before the next line would dereference a null entry for a key that
        // is not in the table.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((params.*std::get<std::string RunParameters::*>(entry->field)).size(), length);
    }
    // This final blank is one of the 32 characters counted above; without it the length would be
    // 31.
    EXPECT_EQ(params.SHtmlMetaKeyWords.back(), ' ');
    EXPECT_EQ(params.HtmlETblTitle, "</font></u></b></div> </tr>");
    EXPECT_EQ(params.HtmlMSection, "\"><div align=\"center\"><b><u>");
}

TEST(ShowValues, LeavesSettingsWithoutControlUnshown)
{
    RunParameters params;
    SetDefaultValues(params);
    // Written as a subtraction because 2147483648 alone does not fit a 32-bit int. It is the
    // lowest value the field can hold, so its conversion to text is tested at the limit.
    params.InfCells = -2147483647 - 1;
    params.OutHtmlDir = W("/srv/Прайс");
    ControlsModel controls;
    // No setting is tied to this control, so ShowValues must leave its text alone.
    controls.SetText("E_PhoneWithoutHtml", "123");
    ShowValues(params, controls);
    EXPECT_EQ(controls.Text("E_InfCells"), "-2147483648");
    EXPECT_EQ(controls.Text("E_OutDirName"), W("/srv/Прайс"));
    EXPECT_EQ(controls.Text("E_PhoneWithoutHtml"), "123");
    // SHtmlTitle has a default but no control, so neither its key nor the key with the usual
    // prefix may turn up as one. Text gives an empty string for a control that was not set.
    EXPECT_EQ(controls.Text("SHtmlTitle"), "");
    EXPECT_EQ(controls.Text("E_SHtmlTitle"), "");
}

TEST(PagesFolderBesideExecutable, NamesFolderOfRunningProgram)
{
    const std::string folder = PagesFolderBesideExecutable();
    // On Linux this link leads to the running program, here the test itself. Only the name is
    // compared, so the folder need not exist.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(folder, W((exe.parent_path() / "HtmlPages").string()));
}

} // namespace
} // namespace quillmere
