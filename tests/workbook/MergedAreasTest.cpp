/*
 * Checks how a list of merged areas normalises what it is given and when it refuses more. Each
 * case builds its own list from a sheet's row and column limits, feeds it through Add and reads
 * the outcome with Take. Corners are 1-based and inclusive.
 */
#include "workbook/MergedAreas.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workbook/ReadFailure.h"

namespace quillmere {
namespace {

using Corners = std::array<int, 4>; // first row, first column, last row, last column

// Plain arrays compare with == and print in a failure, and the order of the areas is kept.
std::vector<Corners> CornersOf(const std::vector<MergedArea>& areas)
{
    std::vector<Corners> corners;
    for (const MergedArea& area : areas)
        corners.push_back({ area.firstRow, area.firstColumn, area.lastRow, area.lastColumn });
    return corners;
}

TEST(MergedAreaList, TakesTheRectangleBetweenTwoCornersCutAtTheEdge)
{
    struct Case {
        const char* what;
        Corners corners; // as the file gives them
        std::vector<Corners> kept;
    };
    // On the 10 by 8 sheet, 9,5 to 12,40 is cut to 9,5 to 10,8, while row 11 leaves nothing to
    // keep.
    const Case cases[] = {
        { "in order", { 2, 1, 3, 4 }, { { 2, 1, 3, 4 } } },
        { "reversed corners", { 3, 4, 2, 1 }, { { 2, 1, 3, 4 } } },
        { "other diagonal", { 3, 1, 2, 4 }, { { 2, 1, 3, 4 } } },
        { "past the edge", { 9, 5, 12, 40 }, { { 9, 5, 10, 8 } } },
        { "wholly past the edge", { 11, 1, 12, 2 }, {} },
        { "a corner at 0", { 0, 1, 2, 2 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergedAreaList list(10, 8);
        list.Add(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        EXPECT_EQ(CornersOf(list.Take()), c.kept);
    }
}

TEST(MergedAreaList, RefusesAreasThatCostMoreThanTheSheetCanHold)
{
    struct Case {
        const char* what;
        int maxRows;
        int maxColumns;
        int fullHeightAreas; // the most that pass
        const char* reason;
    };
    const Case cases[] = {
        // Two columns of four rows hold two full-height areas that do not overlap, no more.
        { "a small sheet", 4, 2, 2, "перекрываются" },
        { "a large sheet", 1048576, 16384, 64, "слишком много" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergedAreaList list(c.maxRows, c.maxColumns);
        // Each area is one column wide, so none overlap; fullHeightAreas must not exceed
        // maxColumns.
        for (int i = 1; i <= c.fullHeightAreas; ++i)
            list.Add(1, i, c.maxRows, i);
        try {
            // Column 1 is already taken, yet the large sheet must report the count, not the
            // overlap.
            list.Add(1, 1, c.maxRows, 1);
            ADD_FAILURE() << "no error";
        } catch (const WorkbookReadError& e) {
            EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // The refused Add must leave the earlier areas in place.
        EXPECT_EQ(list.Take().size(), static_cast<std::size_t>(c.fullHeightAreas));
    }
}

} // namespace
} // namespace quillmere
