// Which rows a run reads, and when: the look-ahead, rows let go, the sheet's last row.
#include "tests/engine/RunConversionTest.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ForwardingWorksheet.h"

namespace quillmere {
namespace {

// A sheet that lets rows go as the run says, as a streamed one does: reading one fails the run.
class ForgetfulSheet final : public ForwardingWorksheet {
public:
    using ForwardingWorksheet::ForwardingWorksheet;
    std::string CellText(int row, int column) override
    {
        Check(row);
        return Inner().CellText(row, column);
    }
    std::string_view CellTextView(int row, int column, std::string& scratch) override
    {
        Check(row);
        return Inner().CellTextView(row, column, scratch);
    }
    double CellColumnWidth(int row, int column) override
    {
        Check(row);
        return Inner().CellColumnWidth(row, column);
    }
    double CellFontSize(int row, int column) override
    {
        Check(row);
        return Inner().CellFontSize(row, column);
    }
    bool CellBold(int row, int column) override
    {
        Check(row);
        return Inner().CellBold(row, column);
    }
    void KeepRows(int firstKept, int alsoKept) override
    {
        EXPECT_GE(firstKept, m_firstKept) << "rows only move on";
        m_firstKept = firstKept;
        m_alsoKept = alsoKept;
    }

private:
    void Check(int row) const
    {
        if (row < m_firstKept && row != m_alsoKept)
            throw std::logic_error("row " + std::to_string(row) + " was let go");
    }
    int m_firstKept = 1;
    int m_alsoKept = 0;
};

TEST_F(RunConversionTest, LooksAheadOverEachRowOnce)
{
    // A window far wider than a page: every page break looks ahead past the end of the data.
    std::vector<const char*> rows { "#Main" };
    for (int i = 0; i < 500; ++i)
        rows.push_back("r");
    FillColumn(sheet, 1, rows);
    params.MaxHtmlRow = 1;
    params.NotCuttedRowNum = 99999;
    EXPECT_EQ(Run(), ErrorCode::Success);
    EXPECT_EQ(written.size(), 500u);
    EXPECT_LT(sheet.Calls(Operation::CellBold), 120000); // not 500 times the window
}

TEST_F(RunConversionTest, ReadsNoRowItLetGo)
{
    FillColumn(sheet, 1,
        { "Head", "#Main", "a", "b", "##Sub", "c", "d", "e", "f", "g", "##Sub2", "h", "#Next", "i",
            "j", "k", "l", "m", "n", "##Sub3", "o", "p", "q", "", "after" });
    params.HeadRowNum = 1;
    params.FirstRow = 2;
    for (const int window : { 0, 1, 2, 7 }) {
        for (const int pageRows : { 1, 3, 5 }) {
            SCOPED_TRACE(testing::Message() << "window " << window << ", page " << pageRows);
            params.NotCuttedRowNum = window;
            params.MaxHtmlRow = pageRows;
            const TempDir plainDir;
            const TempDir forgetfulDir;
            params.OutHtmlDir = plainDir.path().string();
            ASSERT_EQ(Run(), ErrorCode::Success);
            params.OutHtmlDir = forgetfulDir.path().string();
            ForgetfulSheet forgetful(sheet);
            ASSERT_EQ(RunConversion(params, forgetful), ErrorCode::Success);
            EXPECT_EQ(Pages(forgetfulDir.path()), Pages(plainDir.path()));
        }
    }
}

TEST_F(RunConversionTest, SheetFilledToItsLastRowEndsAsIfAnEmptyRowFollowed)
{
    // Each layout ends at the sheet's last row; it must give what the same rows give in a sheet
    // that goes on with empty rows.
    const std::vector<std::vector<const char*>> layouts = {
        { "#Main", "a", "b", "c", "d" },           // a short tail at the edge
        { "#Main", "a", "b", "c", "d", "e", "f" }, // a page break looks past the edge
        { "#Main", "a", "#Last" },                 // a title on the last row takes a blank row
        { "#Main", "a", "##Sub" },
        { "#Main", "a", "b", "c", "#Next" },
    };
    for (const std::vector<const char*>& rows : layouts) {
        SCOPED_TRACE(rows.size());
        PageMap pages[2];
        for (const bool atEdge : { false, true }) {
            const TempDir out;
            sheet = MemoryWorksheet();
            FillColumn(sheet, 1, rows);
            if (atEdge)
                sheet.SetEdge(static_cast<int>(rows.size()), 3);
            params.OutHtmlDir = out.path().string();
            EXPECT_EQ(Run(), ErrorCode::Success) << failure;
            pages[atEdge] = Pages(out.path());
        }
        EXPECT_FALSE(pages[1].empty());
        EXPECT_EQ(pages[1], pages[0]);
    }
}

TEST_F(RunConversionTest, HeadingRowBelowTheEdgeStaysAnError)
{
    FillColumn(sheet, 1, { "#Main", "a" });
    sheet.SetEdge(2, 3);
    params.HeadRowNum = 3;
    params.InfCells = 0;
    EXPECT_EQ(Run(), ErrorCode::HtmlGenerationFailed);
}

} // namespace
} // namespace quillmere
