/*
 * Builds a small price list in a MemoryWorksheet together with the run parameters that go with it,
 * and compares produced files with expected ones. SetUpSmallPriceList resets and fills the
 * parameters, then writes eleven worksheet rows from a table whose marks tell titles from plain
 * rows. ExpectSameFolder passes each expected file to ExpectSameFile and then compares the two
 * folders' lists of names. Differences are reported as GoogleTest failures, so the comparisons
 * return nothing.
 */
#include "tests/support/SmallPriceList.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {

namespace fs = std::filesystem;

namespace {

// The newline becomes part of the fragment, so it counts in a comparison of bytes.
std::string Line(std::string fragment) { return fragment + "\n"; }

void SetFragments(RunParameters& params)
{
    params.HtmlTop
        = Line(R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN"><html>)");
    params.HtmlFoot = Line("</html>");
    params.SHtmlHeader = "<head>";
    params.EHtmlHeader = Line("</head>");
    params.SHtmlTitle = "<title>";
    params.EHtmlTitle = Line("</title>");
    params.HtmlMetaContent
        = Line(R"(<META HTTP-EQUIV="Content-type" CONTENT="text/html; charset=windows-1251">)");
    params.HtmlOtherMeta = Line(R"(<meta NAME="ROBOTS" CONTENT="INDEX, ALL">)");
    params.HtmlMetaUrl = Line(R"(<META NAME="URL" CONTENT="http://www.example.com/">)");
    params.SHtmlMetaKeyWords = R"(<meta name="keywords" content=" )";
    params.EHtmlMetaKeyWords = Line(R"(">)");
    params.SHtmlMetaDescription = R"(<meta name="description" content=")";
    params.EHtmlMetaDescription = Line(R"(">)");
    params.SHtmlBody = Line("<body>");
    params.EHtmlBody = Line("</body>");
    params.SHtmlTbl = Line("<table border=1 cellpadding=0 cellspacing=0 width=90%>");
    params.EHtmlTbl = Line("</table>");
    params.HtmlSTblTitle = R"(<tr align=center><div align="center"><b><u><font color="#0000cc">)";
    params.HtmlSSectionWithAutoNum = R"(<tr align=center><td>&nbsp;</td><td colspan=")";
    params.HtmlETblTitle = Line("</font></u></b></div> </tr>");
    params.HtmlSTblRec = "<tr>";
    params.HtmlETblRec = Line("</tr>");
    params.HtmlSTblCol = "<td>";
    params.HtmlETblCol = "</td>";
    // Stops inside the colspan attribute, and HtmlMSection starts with the quote that closes it,
    // so the column count has to be put between the two.
    params.HtmlSSection = R"(<tr align=center><td colspan=")";
    params.HtmlMSection = R"("><div align="center"><b><u>)";
    params.HtmlESection = Line("</u></b></div></td></tr>");
    params.HtmlAddressRec = Line(W("<p>Адрес: Москва</p>"));
    params.HtmlReturnLink = Line(W("<a href=\"index.html\">Назад</a>"));
    params.HtmlBannerCode = "";
    params.HtmlSHeaderTblCol = R"(<td><div align="center"><b><font color=gray>)";
    params.HtmlEHeaderTblCol = "</font></b></div></td>";
}

} // namespace

void SetUpSmallPriceList(RunParameters& params, MemoryWorksheet& sheet, const fs::path& outDir)
{
    // Clears whatever the caller had set. The sheet is not cleared: cells set earlier stay unless
    // the table below writes to the same place.
    params = RunParameters {};
    SetFragments(params);
    params.ExcellFileName = "/data/price.xls";
    params.ExcellSheetName = "Sheet1";
    params.OutHtmlDir = outDir.string();
    params.Delimeter = " ";
    params.AdditionalKeyWords = W("прайс цены ");
    params.AdditionalDescription = W("Прайс-лист");
    params.MaxDescriptionLength = 40;
    params.MinCharInTitle = 1;
    // Row 1 of the table below holds the column headings, so the goods and their titles begin at
    // row 2.
    params.FirstRow = 2;
    params.InfCol = 1;
    params.InfColNumber = 1;
    params.HeadRowNum = 1;
    params.InfCells = -1;
    params.MaxHtmlRow = 3;
    params.NotCuttedRowNum = 2;
    params.AutoNumHtmlRow = true;
    params.AutoTblWidth = true;
    params.TranslitHtmlFileName = true;

    constexpr double kMainSize = 14;
    constexpr double kSubSize = 12;
    // A leading "##" marks a title in the smaller size and "#" one in the larger; the mark is cut
    // off before the text is stored. The first entry of a row goes to column 1, the others to
    // columns 2 and 3. The odd values are stored as they stand: an empty unit, a price of two
    // spaces, a title that begins with spaces.
    const std::vector<std::vector<const char*>> rows = {
        { "Наименование", "Цена", "Ед." },
        { "#  и Офисная мебель" },
        { "Стол письменный", "1500", "шт." },
        { "Кресло \"Босс\" кожаное", "700,50", "шт." },
        { "##Шкафы" },
        { "Шкаф книжный", "3200", "" },
        { "Шкаф для одежды", "4100", "шт." },
        { "ШКАФ угловой", "9900", "шт." },
        { "Тумба", "  ", "шт." },
        { "#Техника" },
        { "Монитор 19 дюймов", "5000", "шт." },
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        const std::string_view title = rows[r][0];
        // The longer mark is tested first, since "##Шкафы" also starts with "#" and would
        // otherwise be stored as "#Шкафы" in size 14 instead of "Шкафы" in size 12.
        if (title.starts_with("##"))
            sheet.SetTitle(row, 1, W(title.substr(2)), kSubSize);
        else if (title.starts_with("#"))
            sheet.SetTitle(row, 1, W(title.substr(1)), kMainSize);
        else
            sheet.SetCell(row, 1, W(title));
        // Title rows have a single entry, so nothing is written beside them and their other
        // columns read as empty.
        for (std::size_t c = 1; c < rows[r].size(); ++c)
            sheet.SetCell(row, static_cast<int>(c) + 1, W(rows[r][c]));
    }
    sheet.SetColumnWidth(1, 30.5);
    sheet.SetColumnWidth(2, 8.43);
    sheet.SetColumnWidth(3, 10.5);
}

void ExpectSameFile(const fs::path& expectedFile, const fs::path& actualFile, bool cp1251)
{
    SCOPED_TRACE(expectedFile.filename().string());
    // A failed ASSERT_TRUE returns from this function only, so ExpectSameFolder goes on with the
    // next file.
    ASSERT_TRUE(fs::exists(actualFile)) << "no file " << actualFile;
    const std::string expected = ReadFileBytes(expectedFile);
    const std::string actual = ReadFileBytes(actualFile);
    // Converts lines for the failure text alone; the comparison itself works on the raw bytes.
    const auto shown
        = [cp1251](const std::string& line) { return cp1251 ? Cp1251ToUtf8(line) : line; };
    std::istringstream expectedLines(expected);
    std::istringstream actualLines(actual);
    std::string expectedLine;
    std::string actualLine;
    for (int line = 1; std::getline(expectedLines, expectedLine); ++line) {
        if (!std::getline(actualLines, actualLine)) {
            ADD_FAILURE() << "the file ends before line " << line;
            return;
        }
        if (actualLine != expectedLine) {
            ADD_FAILURE() << "line " << line << " differs\nexpected: " << shown(expectedLine)
                          << "\n  actual: " << shown(actualLine);
            return;
        }
    }
    // Catches what the loop cannot see: extra lines at the end of the actual file, or a last
    // newline that only one file has. For example, getline gives the same single line for "a" with
    // and without a newline after it.
    EXPECT_EQ(actual, expected) << "the files differ after their common lines";
}

void ExpectSameFolder(const fs::path& expectedFolder, const fs::path& actualFolder, bool cp1251)
{
    std::vector<std::string> expectedNames;
    for (const fs::directory_entry& entry : fs::directory_iterator(expectedFolder)) {
        expectedNames.push_back(entry.path().filename().string());
        ExpectSameFile(entry.path(), actualFolder / entry.path().filename(), cp1251);
    }
    std::vector<std::string> actualNames;
    for (const fs::directory_entry& entry : fs::directory_iterator(actualFolder))
        actualNames.push_back(entry.path().filename().string());
    // directory_iterator gives the entries in no specified order, so both lists are sorted before
    // they are compared. This comparison is also what finds a file that exists only in
    // actualFolder.
    std::sort(expectedNames.begin(), expectedNames.end());
    std::sort(actualNames.begin(), actualNames.end());
    EXPECT_EQ(actualNames, expectedNames);
}

} // namespace quillmere
