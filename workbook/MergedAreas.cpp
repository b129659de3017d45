/*
 * Orders, checks and cuts each area, then charges its rows to a running total before storing it.
 */
#include "workbook/MergedAreas.h"

#include <algorithm>
#include <utility>

#include "workbook/ReadFailure.h"

namespace quillmere {

MergedAreaList::MergedAreaList(int maxRows, int maxColumns)
    : m_maxRows(maxRows)
    , m_maxColumns(maxColumns)
    , m_limit(std::min(static_cast<std::uint64_t>(maxRows) * static_cast<std::uint64_t>(maxColumns),
          kMaxRowSpans))
{ }

void MergedAreaList::Add(int row, int column, int otherRow, int otherColumn)
{
    MergedArea area { std::min(row, otherRow), std::min(column, otherColumn),
        std::max(row, otherRow), std::max(column, otherColumn) };
    if (area.firstRow < 1 || area.firstColumn < 1 || area.firstRow > m_maxRows
        || area.firstColumn > m_maxColumns)
        return;
    // The first corner is inside the sheet by now, so the cut cannot reverse the area: rows 5 and
    // 2 on a 4-row sheet give 2 to 4, three spans.
    area.lastRow = std::min(area.lastRow, m_maxRows);
    area.lastColumn = std::min(area.lastColumn, m_maxColumns);
    // Clearing an area costs a search per stored row of it.
    m_rowSpans += static_cast<std::uint64_t>(area.lastRow - area.firstRow) + 1;
    // A limit below the constant is the sheet's cell count, which only overlapping areas can
    // exceed.
    if (m_rowSpans > m_limit)
        ThrowDamaged(m_limit < kMaxRowSpans ? "объединённые области ячеек перекрываются"
                                            : "слишком много объединённых ячеек");
    m_areas.push_back(area);
}

} // namespace quillmere
