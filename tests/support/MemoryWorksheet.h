#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/WorksheetAccess.h"

namespace quillmere {

// A workbook held in memory for tests: one worksheet of cells with text, bold mark and font size,
// column widths, further sheet names (chart sheets among them), an edge past which every cell
// access fails, and a failure that can be set on any operation. Texts are Windows-1251.
class MemoryWorksheet final : public WorksheetAccess {
public:
    enum class Operation {
        ConnectApplication,
        HideApplication,
        OpenWorkbookCopy,
        SelectWorksheet,
        CellText,
        CellColumnWidth,
        CellFontSize,
        CellBold,
        QuitApplication,
        ReleaseApplication,
    };
    static constexpr double kDefaultFontSize = 10;
    static constexpr double kDefaultColumnWidth = 8.43;

    struct Cell {
        std::string text;
        bool bold = false;
        double fontSize = kDefaultFontSize;
    };

    // Names the worksheet that SelectWorksheet finds; "Sheet1" until set.
    void SetWorksheetName(std::string name) { m_worksheetName = std::move(name); }
    // A sheet of the workbook that is a chart, not a worksheet: selecting it fails.
    void AddChartSheet(std::string name) { m_chartSheets.insert(std::move(name)); }
    // The last row and column inside the sheet; Excel's own sizes until set.
    void SetEdge(int lastRow, int lastColumn);

    // A plain cell in the default font.
    void SetCell(int row, int column, std::string text);
    // A bold cell: a title row when it is in the title column.
    void SetTitle(int row, int column, std::string text, double fontSize);
    void SetColumnWidth(int column, double width) { m_widths[column] = width; }

    // The given operation throws WorksheetError on its n-th call (counting from 1) and after.
    void FailOn(Operation operation, int callNumber = 1);
    // Every cell operation on this row throws WorksheetError.
    void FailOnRow(int row) { m_failingRow = row; }

    int Calls(Operation operation) const { return m_calls[Index(operation)]; }
    std::string OpenedFile() const { return m_openedFile; }

    void ConnectApplication() override;
    void HideApplication() override;
    void OpenWorkbookCopy(std::string_view fileName) override;
    void SelectWorksheet(std::string_view sheetName) override;
    std::string CellText(int row, int column) override;
    double CellColumnWidth(int row, int column) override;
    double CellFontSize(int row, int column) override;
    bool CellBold(int row, int column) override;
    // The last row with a cell set.
    int LastUsedRow() override { return m_cells.empty() ? 0 : m_cells.rbegin()->first.first; }
    int LastRow() override { return m_lastRow; }
    bool QuitApplication(const std::function<bool()>& cancelled) override;
    void ReleaseApplication() noexcept override;

private:
    static constexpr std::size_t kOperations = 10;
    static std::size_t Index(Operation operation) { return static_cast<std::size_t>(operation); }
    void Count(Operation operation);
    const Cell* Find(Operation operation, int row, int column);

    std::string m_worksheetName = "Sheet1";
    std::set<std::string, std::less<>> m_chartSheets;
    int m_lastRow = 1048576;
    int m_lastColumn = 16384;
    std::map<std::pair<int, int>, Cell> m_cells;
    std::map<int, double> m_widths;
    std::array<int, kOperations> m_calls {};
    std::array<int, kOperations> m_failFrom {};
    int m_failingRow = 0;
    std::string m_openedFile;
};

} // namespace quillmere
