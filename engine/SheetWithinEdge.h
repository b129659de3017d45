// A run's view of its sheet, which goes on past the last row.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ForwardingWorksheet.h"

namespace quillmere {

// The sheet as the walk reads it: a row below the sheet's last one holds empty, plain cells, as if
// the sheet went on, so a sheet filled to its edge ends its walk there instead of failing. Every
// other query goes to the sheet as it is; the walk reads no font or width below the edge, as it
// reads those only of title and heading rows.
class SheetWithinEdge final : public ForwardingWorksheet {
public:
    using ForwardingWorksheet::ForwardingWorksheet;

    std::string CellText(int row, int column) override
    {
        return Below(row) ? std::string() : Inner().CellText(row, column);
    }
    std::string_view CellTextView(int row, int column, std::string& scratch) override
    {
        return Below(row) ? std::string_view() : Inner().CellTextView(row, column, scratch);
    }
    void RowTextViews(int row, int firstColumn, std::span<std::string_view> texts,
        std::vector<std::string>& scratch) override
    {
        if (Below(row))
            std::fill(texts.begin(), texts.end(), std::string_view());
        else
            Inner().RowTextViews(row, firstColumn, texts, scratch);
    }
    bool CellBold(int row, int column) override
    {
        return !Below(row) && Inner().CellBold(row, column);
    }

private:
    bool Below(int row)
    {
        if (!m_lastRow)
            m_lastRow = Inner().LastRow();
        return row > *m_lastRow;
    }

    std::optional<int> m_lastRow;
};

} // namespace quillmere
