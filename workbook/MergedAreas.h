#pragma once

// The merged areas of a sheet as its reader finds them, one rule for every format.
#include <cstdint>
#include <vector>

#include "workbook/SheetStore.h"

namespace quillmere {

// Gathers the merged areas of a sheet with the given edge. An area is the rectangle between two
// corners given in either order, cut at the sheet's edge; one wholly past the edge is left out.
class MergedAreaList final {
public:
    MergedAreaList(int maxRows, int maxColumns);

    // Corners count from 1. Throws WorkbookReadError (damaged) once the areas span more rows in
    // all than clearing them may cost, which also bounds the memory they take.
    void Add(int row, int column, int otherRow, int otherColumn);

    std::vector<MergedArea> Take() { return std::move(m_areas); }

    // Areas that do not overlap span at most one row per cell of the sheet; past that, or past
    // this on a large sheet, a list is refused.
    static constexpr std::uint64_t kMaxRowSpans = std::uint64_t { 64 } << 20;

private:
    int m_maxRows;
    int m_maxColumns;
    std::uint64_t m_limit;
    std::uint64_t m_rowSpans = 0;
    std::vector<MergedArea> m_areas;
};

} // namespace quillmere
