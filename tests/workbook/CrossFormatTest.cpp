/*
 * Runs whole conversions on real workbooks to show that the file format makes no difference to the
 * result. One price list, saved in several formats, is converted with the same settings, and the
 * pages made from price.xlsx are the reference for the rest. The other tests cover books that
 * cannot be converted: a sheet that gives no table must leave the output folder empty, and an
 * encrypted book must be reported as such when it is opened.
 */
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/RunConversion.h"
#include "tests/support/TestSupport.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using PageMap = std::map<std::string, std::string>; // file name -> bytes

fs::path CrossFormatFile(const char* name) { return TestData("crossformat") / name; }

// The price list in `file` converted with a heading row, width shares, sections and page breaks,
// as a project would set it up.
PageMap Convert(const fs::path& file, std::string* failure)
{
    // The folder belongs to this call, so the pages go back as bytes and not as paths.
    TempDir out;
    RunParameters params;
    params.ExcellFileName = Utf8ToCp1251(file.string());
    params.ExcellSheetName = W("ПРАЙС"); // sheet names match whatever their case
    params.OutHtmlDir = out.path().string();
    params.Delimeter = " ";
    // Row 1 is the heading row, set below, so the data starts at row 2.
    params.FirstRow = 2;
    params.HeadRowNum = 1;
    params.InfColNumber = 1;
    params.InfCells = -1;
    params.InfCol = 1;
    params.MaxHtmlRow = 2;
    params.NotCuttedRowNum = 1;
    params.MaxDescriptionLength = 100;
    params.MinCharInTitle = 3;
    params.AutoTblWidth = true;
    // Without row numbers the shares depend on the ratios of the widths alone, and those agree:
    // .ods keeps widths in inches, which LibreOffice maps from characters by its own fonts.
    params.AutoNumHtmlRow = false;
    params.TranslitHtmlFileName = true;
    params.HtmlTop = "<html>";
    params.SHtmlTitle = "<title>";
    params.EHtmlTitle = "</title>";
    params.SHtmlMetaKeyWords = "<meta name=\"keywords\" content=\"";
    params.EHtmlMetaKeyWords = "\">";
    params.SHtmlMetaDescription = "<meta name=\"description\" content=\"";
    params.EHtmlMetaDescription = "\">";
    params.SHtmlBody = "<body>";
    params.EHtmlBody = "</body>";
    params.SHtmlTbl = "<table>";
    params.EHtmlTbl = "</table>";
    params.HtmlSTblTitle = "<h1>";
    params.HtmlETblTitle = "</h1>";
    params.HtmlSTblRec = "<tr>";
    params.HtmlETblRec = "</tr>";
    params.HtmlSTblCol = "<td>";
    params.HtmlETblCol = "</td>";
    params.HtmlSHeaderTblCol = "<th>";
    params.HtmlEHeaderTblCol = "</th>";
    // Both forms of a section row fill five columns: one cell across all 5, or a cell of its own
    // for the number and 4 for the title.
    params.HtmlSSection = "<tr><td colspan=\"5\">";
    params.HtmlSSectionWithAutoNum = "<tr><td>";
    params.HtmlMSection = "</td><td colspan=\"4\">";
    params.HtmlESection = "</td></tr>";
    params.HtmlFoot = "</html>";

    WorkbookFile sheet;
    RunObserver observer;
    // The reason arrives as a view, and the assignment copies it into the caller's string, which
    // outlives the run.
    observer.failed = [failure](std::string_view reason) { *failure = reason; };
    const ErrorCode result = RunConversion(params, sheet, observer);
    // An ASSERT would not compile in a function that returns a value. After a failure the pages
    // still go back, and the caller's check of their number stops the test.
    EXPECT_EQ(result, ErrorCode::Success) << *failure;
    PageMap pages;
    // A directory is listed in no fixed order; the map sorts the pages by name, which gives the
    // test a steady first page.
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path()))
        pages[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return pages;
}

TEST(CrossFormat, EveryFormatGivesTheSamePages)
{
    std::string failure;
    const PageMap expected = Convert(CrossFormatFile("price.xlsx"), &failure);
    ASSERT_EQ(expected.size(), 4u) << failure;
    const std::string& first = expected.begin()->second;
    EXPECT_NE(first.find(W("<h1>Электроинструмент</h1>")), std::string::npos)
        << Cp1251ToUtf8(first);
    EXPECT_NE(first.find("<td>2499,9</td><td>02.03.2024 10:30:00</td>"), std::string::npos)
        << Cp1251ToUtf8(first);
    // The heading cell's tag was set as a plain <th>; the width share is written into it during
    // the conversion.
    EXPECT_NE(first.find("<th width=33%>"), std::string::npos) << Cp1251ToUtf8(first);

    for (const char* name : { "price-libreoffice.xlsx", "price.xlsm", "price.ods", "price.xls" }) {
        SCOPED_TRACE(name);
        const PageMap pages = Convert(CrossFormatFile(name), &failure);
        // Equal numbers of pages, together with the lookup of each expected name below, mean that
        // the two sets of names are the same.
        ASSERT_EQ(pages.size(), expected.size()) << failure;
        for (const auto& [file, bytes] : expected) {
            SCOPED_TRACE(file);
            // Stops here on a missing page, since at() below would throw.
            ASSERT_EQ(pages.count(file), 1u);
            // Both sides are turned into UTF-8 only so that a mismatch prints readably.
            EXPECT_EQ(Cp1251ToUtf8(pages.at(file)), Cp1251ToUtf8(bytes));
        }
    }
}

TEST(CrossFormat, ChartOrMissingSheetFailsTheSheetPhase)
{
    // A chart, a dialog and a name the book does not have: all three must end in the same error
    // code.
    for (const char* name : { "Диаграмма", "Диалог", "Нет такого" }) {
        SCOPED_TRACE(name);
        TempDir out;
        RunParameters params;
        params.ExcellFileName = Utf8ToCp1251(TestData("xlsx/rules.xlsx").string());
        params.ExcellSheetName = W(name);
        params.OutHtmlDir = out.path().string();
        params.FirstRow = 1;
        params.InfCol = 1;
        params.InfColNumber = 1;
        params.InfCells = 1;
        params.MaxHtmlRow = 10;
        WorkbookFile sheet;
        EXPECT_EQ(RunConversion(params, sheet), ErrorCode::SheetNotFound);
        // The sheet has to be looked up before any output is written, or a failed run would leave
        // files behind.
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
}

TEST(CrossFormat, EncryptedWorkbooksOfEitherPackageAreReportedSo)
{
    // An encrypted .xlsx is an OLE2 file, not a zip: the .xls path has to recognise it.
    for (const char* file : { "xlsx/encrypted.xlsx", "ods/encrypted.ods" }) {
        SCOPED_TRACE(file);
        WorkbookFile book;
        try {
            // Opened directly and not through a conversion, because the reason is in the text of
            // the exception.
            book.OpenWorkbookCopy(Utf8ToCp1251(TestData(file).string()));
            ADD_FAILURE() << "opened";
        } catch (const WorksheetError& e) {
            EXPECT_NE(std::string(e.what()).find("книга зашифрована"), std::string::npos)
                << e.what();
        }
    }
}

} // namespace
} // namespace quillmere
