/*
 * Checks how typed text becomes settings: ParseInteger for numbers, SplitMemoLines and
 * JoinMemoLines for text of several lines, and ValidateParameters for the whole form. The last
 * reads a ControlsModel, copies the values into a RunParameters record as it goes, and returns a
 * result with the page, focus and field to show the user. Its tests start from a form that is
 * valid and change a few controls, so the outcome can be traced to those. They also pin down the
 * order of the checks and what the record holds when one of them fails.
 */
#include "project/Validation.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "project/SettingsCatalogue.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// A number out of range is refused, not wrapped: $80000000 is 2147483648, one above the largest
// 32-bit value, and would otherwise turn negative. Blanks may lead but not follow, and a tab is
// not taken as a blank.
TEST(ParseInteger, AcceptsWholeDecimalAndHexNumbersOnly)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        { "0", 0 },
        { "42", 42 },
        { "-1", -1 },
        { "+7", 7 },
        { "   12", 12 }, // leading spaces are allowed
        { "007", 7 },
        { "$1F", 31 },
        { "x1f", 31 },
        { "X10", 16 },
        { "0x10", 16 },
        { "0X7FFFFFFF", 2147483647 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt },
        { "$80000000", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "", std::nullopt },
        { " ", std::nullopt },
        { "-", std::nullopt },
        { "$", std::nullopt },
        { "0x", std::nullopt },
        { "-$10", std::nullopt }, // a sign goes with decimal digits only
        { "12 ", std::nullopt },  // nothing may follow the number
        { "12\r\n", std::nullopt },
        { "\t12", std::nullopt },
        { "1.5", std::nullopt },
        { "1a", std::nullopt },
        { "1e3", std::nullopt },
        { "$G", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInteger(c.text), c.value);
    }
}

// Each line has its runs of blanks cut to one before the lines are joined. The second case splits
// into two lines, and the blank that begins the second is all that keeps the year apart from the
// word before it. Without such a blank the parts run together, as in the meta case.
TEST(JoinMemoLines, SqueezesEachLineAndJoinsWithNothing)
{
    struct Case {
        const char* text; // a control's whole text, UTF-8 here
        const char* joined;
    };
    const Case cases[] = {
        { "", "" },
        { "Прайс  лист\n 2024", "Прайс лист 2024" },
        { "<meta name=\"author\"\r\ncontent=\"x\">", "<meta name=\"author\"content=\"x\">" },
        { "a\rb\n\nc\r\n", "abc" },           // every kind of break, an empty line, a final break
        { "  two   three  ", " two three " }, // one blank stays at either end
        { "tab\t\tstays", "tab\t\tstays" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JoinMemoLines(SplitMemoLines(W(c.text))), W(c.joined));
    }
    // \r\n counts as one break and the \r after it as another, which leaves an empty line between
    // a and b. The break at the end adds no line.
    EXPECT_EQ(SplitMemoLines("a\r\n\rb\n"), (std::vector<std::string> { "a", "", "b" }));
}

// Gives each test its own folder, record and form in which every check passes, so a test only has
// to type in what it wants to go wrong.
class ValidateParametersTest : public ::testing::Test {
protected:
    ValidateParametersTest()
    {
        // One character is enough: validation succeeds with this file, so it does not depend on
        // the content being a real workbook.
        std::ofstream(m_dir.path() / "book.xlsx") << "x";
        // Has a workbook's name but is a folder, to show that a path which merely exists is not
        // accepted.
        fs::create_directory(m_dir.path() / "folder.xlsx");
        // The order matters: ShowValues copies the defaults into the form, including an empty
        // workbook name, so the real path has to be typed in afterwards. The record itself keeps
        // the empty name until ValidateParameters copies the form back.
        SetDefaultValues(m_params);
        ShowValues(m_params, m_controls);
        m_controls.SetText("E_ExcellFileName", Workbook());
    }
    std::string Workbook() const { return (m_dir.path() / "book.xlsx").string(); }

    TempDir m_dir;
    RunParameters m_params;
    ControlsModel m_controls;
};

// Cases with two mistakes show which check wins. An incomplete field comes before a long
// separator, and a long separator or a missing workbook before a bad sitemap address. For
// incomplete fields the focus is E_FirstRow whichever of them is wrong; the field member tells
// them apart.
TEST_F(ValidateParametersTest, ChecksInOrderAndNamesPageAndFocus)
{
    const std::string prj(kPrjPropertiesPage);
    const std::string common(kCommonParametersPage);
    const std::string book = Workbook();
    const std::string missing = (m_dir.path() / "missing.xlsx").string();
    // The texts are typed over the valid form. Page and focus are empty on success, but also when
    // only the heading row is missing, so an empty page does not mean that the form is valid.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> texts;
        ErrorCode result;
        std::string page;
        std::string focus;
    };
    // HeadingRowMissing needs InfCells -1 together with HeadRowNum -1; either one alone passes.
    // Numbers must have nothing after them, while a workbook name may have blanks, tabs and breaks
    // around it but not inside.
    const Case cases[] = {
        { "all valid", {}, ErrorCode::Success, "", "" },
        { "empty first row", { { "E_FirstRow", "" } }, ErrorCode::FieldsIncomplete, common,
            "E_FirstRow" },
        { "bad heading row", { { "E_HeadRowNum", "1a" } }, ErrorCode::FieldsIncomplete, common,
            "E_FirstRow" },
        { "empty description length", { { "E_MaxDescriptionLength", "" } },
            ErrorCode::FieldsIncomplete, common, "E_FirstRow" },
        { "break after number", { { "E_InfCol", "1\r\n" } }, ErrorCode::FieldsIncomplete, common,
            "E_FirstRow" },
        { "negative title minimum", { { "E_MinCharInTitle", "-5" } }, ErrorCode::Success, "", "" },
        { "hex number", { { "E_MaxHtmlRow", "$10" } }, ErrorCode::Success, "", "" },
        { "missing workbook", { { "E_ExcellFileName", missing } }, ErrorCode::WorkbookNotFound, prj,
            "E_ExcellFileName" },
        { "empty workbook name", { { "E_ExcellFileName", "" } }, ErrorCode::WorkbookNotFound, prj,
            "E_ExcellFileName" },
        { "folder as workbook", { { "E_ExcellFileName", (m_dir.path() / "folder.xlsx").string() } },
            ErrorCode::WorkbookNotFound, prj, "E_ExcellFileName" },
        { "workbook name trimmed", { { "E_ExcellFileName", " \r\n" + book + "\t\n" } },
            ErrorCode::Success, "", "" },
        { "break inside workbook name",
            { { "E_ExcellFileName", book.substr(0, 4) + "\n" + book.substr(4) } },
            ErrorCode::WorkbookNotFound, prj, "E_ExcellFileName" },
        // The final heading-row test replaces the result but keeps the page and focus.
        { "missing workbook, no heading row",
            { { "E_ExcellFileName", missing }, { "E_InfCells", "-1" }, { "E_HeadRowNum", "-1" } },
            ErrorCode::HeadingRowMissing, prj, "E_ExcellFileName" },
        { "no heading row", { { "E_InfCells", "-1" }, { "E_HeadRowNum", "-1" } },
            ErrorCode::HeadingRowMissing, "", "" },
        { "counted columns, heading row 0", { { "E_InfCells", "-1" }, { "E_HeadRowNum", "0" } },
            ErrorCode::Success, "", "" },
        { "no count, heading row -1", { { "E_InfCells", "0" }, { "E_HeadRowNum", "-1" } },
            ErrorCode::Success, "", "" },
        { "bad number before heading test",
            { { "E_FirstRow", "x" }, { "E_InfCells", "-1" }, { "E_HeadRowNum", "-1" } },
            ErrorCode::FieldsIncomplete, common, "E_FirstRow" },
        { "one-character separator", { { "E_Delimeter", "," } }, ErrorCode::Success, "", "" },
        { "empty separator", { { "E_Delimeter", "" } }, ErrorCode::Success, "", "" },
        { "two-character separator", { { "E_Delimeter", ", " } }, ErrorCode::DelimiterTooLong,
            common, "E_Delimeter" },
        { "separator with missing sheet", { { "E_Delimeter", ";;" }, { "E_ExcellSheetName", "" } },
            ErrorCode::FieldsIncomplete, common, "E_FirstRow" },
        { "blank output folder", { { "E_OutDirName", " " } }, ErrorCode::Success, "", "" },
        { "empty output folder", { { "E_OutDirName", "" } }, ErrorCode::FieldsIncomplete, common,
            "E_FirstRow" },
        { "blank sheet name", { { "E_ExcellSheetName", " \t " } }, ErrorCode::FieldsIncomplete,
            common, "E_FirstRow" },
        { "zero page rows", { { "E_MaxHtmlRow", "0" } }, ErrorCode::FieldsIncomplete, common,
            "E_FirstRow" },
        { "negative tail rows", { { "E_NotCuttedRowNum", "-1" } }, ErrorCode::FieldsIncomplete,
            common, "E_FirstRow" },
        { "sitemap address", { { "E_SitemapUrl", " https://example.com/price/ \n" } },
            ErrorCode::Success, "", "" },
        { "sitemap address without scheme", { { "E_SitemapUrl", "www.example.com" } },
            ErrorCode::SitemapUrlInvalid, common, "E_SitemapUrl" },
        { "sitemap address with a query", { { "E_SitemapUrl", "https://example.com/?a=1" } },
            ErrorCode::SitemapUrlInvalid, common, "E_SitemapUrl" },
        // The other settings are tested first.
        { "bad address, long separator", { { "E_SitemapUrl", "example" }, { "E_Delimeter", ";;" } },
            ErrorCode::DelimiterTooLong, common, "E_Delimeter" },
        { "bad address, missing workbook",
            { { "E_SitemapUrl", "example" }, { "E_ExcellFileName", missing } },
            ErrorCode::WorkbookNotFound, prj, "E_ExcellFileName" },
        { "no index", { { "E_IndexFileName", "" } }, ErrorCode::Success, "", "" },
        { "index in a subfolder", { { "E_IndexFileName", "site/index.html" } },
            ErrorCode::IndexFileNameInvalid, common, "E_IndexFileName" },
        { "index named like the sitemap", { { "E_IndexFileName", "sitemap.xml" } },
            ErrorCode::IndexFileNameInvalid, common, "E_IndexFileName" },
        { "index named like a sitemap part", { { "E_IndexFileName", "sitemap-2.xml" } },
            ErrorCode::IndexFileNameInvalid, common, "E_IndexFileName" },
        { "index as the folder itself", { { "E_IndexFileName", ".." } },
            ErrorCode::IndexFileNameInvalid, common, "E_IndexFileName" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Form and record are copied for each case, since ValidateParameters writes into the
        // record and a mistake typed for one case must not reach the next.
        ControlsModel controls = m_controls;
        for (const auto& [control, text] : c.texts)
            controls.SetText(control, text);
        RunParameters params = m_params;
        const ValidationOutcome outcome = ValidateParameters(controls, params);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.page, c.page);
        EXPECT_EQ(outcome.focus, c.focus);
    }
}

// Unlike focus, field names the control that is really wrong: with 1a as the heading row, focus is
// E_FirstRow but field is E_HeadRowNum.
TEST_F(ValidateParametersTest, NamesTheFieldThatFailed)
{
    // Each entry holds a control, the text typed into it and the field expected. The 0 for
    // E_NotCuttedRowNum shows that zero is refused there, not just negative numbers.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        { { "E_HeadRowNum", "1a" }, "E_HeadRowNum" }, { { "E_OutDirName", "" }, "E_OutDirName" },
        { { "E_NotCuttedRowNum", "0" }, "E_NotCuttedRowNum" },
        { { "E_ExcellSheetName", " " }, "E_ExcellSheetName" },
        { { "E_Delimeter", ";;" }, "E_Delimeter" },
        { { "E_ExcellFileName", "" }, "E_ExcellFileName" },
        { { "E_FirstRow", "3" }, "" }, // valid: no field
    };
    for (const auto& [typed, field] : cases) {
        SCOPED_TRACE(typed.first);
        ControlsModel controls = m_controls;
        controls.SetText(typed.first, typed.second);
        RunParameters params = m_params;
        EXPECT_EQ(ValidateParameters(controls, params).field, field);
    }
}

// Values are stored while they are checked, so a failure leaves a record that is part new and part
// old. A caller that needs the earlier settings has to keep a copy, as this test does with
// m_params.
TEST_F(ValidateParametersTest, StopsAtBadNumberWithRecordPartlyRefreshed)
{
    // The numbers stand in the order in which they are read, which is not the catalogue's:
    // E_MaxHtmlRow comes fifth here but is the last whole number there. The bad one is eighth, so
    // seven are stored before it.
    const char* const newValues[][2] = {
        { "E_FirstRow", "11" },
        { "E_InfCol", "12" },
        { "E_InfCells", "13" },
        { "E_InfColNumber", "14" },
        { "E_MaxHtmlRow", "15" },
        { "E_MinCharInTitle", "16" },
        { "E_NotCuttedRowNum", "17" },
        { "E_HeadRowNum", "1a" },
        { "E_MaxDescriptionLength", "19" },
    };
    for (const auto& [control, text] : newValues)
        m_controls.SetText(control, text);
    m_controls.SetText("E_ExcellSheetName", "Other");
    m_controls.SetText("E_HtmlTop", "<top>");
    m_controls.SetChecked("CB_Translit", false);

    RunParameters params = m_params;
    ASSERT_EQ(ValidateParameters(m_controls, params).result, ErrorCode::FieldsIncomplete);
    // The workbook name was empty in the record before the call, so it is stored ahead of the
    // numbers.
    EXPECT_EQ(params.ExcellFileName, Workbook());
    EXPECT_EQ(params.FirstRow, 11);
    EXPECT_EQ(params.InfCol, 12);
    EXPECT_EQ(params.InfCells, 13);
    EXPECT_EQ(params.InfColNumber, 14);
    EXPECT_EQ(params.MaxHtmlRow, 15);
    EXPECT_EQ(params.MinCharInTitle, 16);
    EXPECT_EQ(params.NotCuttedRowNum, 17);
    // The bad number leaves its field as it was, and the good 19 after it is not reached.
    EXPECT_EQ(params.HeadRowNum, m_params.HeadRowNum);
    EXPECT_EQ(params.MaxDescriptionLength, m_params.MaxDescriptionLength);
    // Sheet name, HTML text and check boxes are copied after the numbers, so the new values typed
    // for them are not taken over.
    EXPECT_EQ(params.ExcellSheetName, "Sheet1");
    EXPECT_EQ(params.HtmlTop, m_params.HtmlTop);
    EXPECT_TRUE(params.TranslitHtmlFileName);
}

// There are four ways to copy text: unchanged for the output folder, trimmed for the sheet name,
// squeezed and joined line by line for titles and HTML, and a blank in place of an empty
// separator.
TEST_F(ValidateParametersTest, CopiesEveryControlItsOwnWay)
{
    m_controls.SetText("E_OutDirName", W(" /srv/Прайс \n"));
    m_controls.SetText("E_ExcellSheetName", W("\t Лист  1 \r\n"));
    m_controls.SetText("E_Delimeter", "");
    m_controls.SetText("E_TitleContent", W("Прайс  лист\n 2024"));
    m_controls.SetText("E_HtmlBannerCode", "<a\n href=x>");
    m_controls.SetText("E_HtmlSTblRec", "<tr   class=r>");
    m_controls.SetChecked("CB_AutoNumHtmlRow", true);
    m_controls.SetChecked("CB_AutoTblWidth", false);
    // Set in the record only, as no control shows it; a copy that reset such fields would lose
    // this value.
    m_params.SHtmlTitle = "<title id=kept>";

    ASSERT_EQ(ValidateParameters(m_controls, m_params).result, ErrorCode::Success);
    EXPECT_EQ(m_params.OutHtmlDir, W(" /srv/Прайс \n")); // taken unchanged
    EXPECT_EQ(m_params.ExcellSheetName, W("Лист  1"));   // trimmed, not squeezed
    EXPECT_EQ(m_params.Delimeter, " ");
    EXPECT_EQ(m_params.TitleContent, W("Прайс лист 2024"));
    EXPECT_EQ(m_params.HtmlBannerCode, "<a href=x>");
    EXPECT_EQ(m_params.HtmlSTblRec, "<tr class=r>");
    EXPECT_TRUE(m_params.AutoNumHtmlRow);
    EXPECT_FALSE(m_params.AutoTblWidth);
    // Not touched in this test: the box is still checked from the defaults that the constructor
    // showed.
    EXPECT_TRUE(m_params.TranslitHtmlFileName);
    EXPECT_EQ(m_params.SHtmlTitle, "<title id=kept>"); // no control: left alone
}

// Blanks, tabs and breaks around the three texts are dropped, while the single blank inside the
// title stays. The charset is stored in its lower-case spelling whatever case was typed, as when a
// project file is loaded.
TEST_F(ValidateParametersTest, TakesSiteSettingsTrimmedAndTheCharsetAsAChoice)
{
    m_controls.SetText("E_IndexFileName", W(" оглавление.html\n"));
    m_controls.SetText("E_IndexTitle", W("\tЦены 2024 "));
    m_controls.SetText("E_SitemapUrl", " https://example.com ");
    m_controls.SetChecked("CB_PageLinks", false);
    m_controls.SetText("CMB_OutputCharset", "Windows-1251");
    ASSERT_EQ(ValidateParameters(m_controls, m_params).result, ErrorCode::Success);
    EXPECT_EQ(m_params.IndexFileName, W("оглавление.html"));
    EXPECT_EQ(m_params.IndexTitle, W("Цены 2024"));
    // An address without a path is valid and is stored without a slash being added.
    EXPECT_EQ(m_params.SitemapUrl, "https://example.com");
    EXPECT_FALSE(m_params.PageLinks);
    EXPECT_EQ(m_params.OutputCharset, "windows-1251");
}

} // namespace
} // namespace quillmere
