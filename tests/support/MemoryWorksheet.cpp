/*
 * Serves worksheet calls from maps in memory and fails where a test asked it to. The operations
 * defined here, except ReleaseApplication, pass through Count, which numbers the calls and throws
 * once a set limit is reached. The four cell reads get there through Find, which also checks the
 * edge and the failing row. No order of calls is enforced: cells can be read before a workbook is
 * opened or a sheet selected.
 */
#include "tests/support/MemoryWorksheet.h"

namespace quillmere {
namespace {

const char* NameOf(MemoryWorksheet::Operation operation)
{
    using Operation = MemoryWorksheet::Operation;
    switch (operation) {
    case Operation::ConnectApplication:
        return "ConnectApplication";
    case Operation::HideApplication:
        return "HideApplication";
    case Operation::OpenWorkbookCopy:
        return "OpenWorkbookCopy";
    case Operation::SelectWorksheet:
        return "SelectWorksheet";
    case Operation::CellText:
        return "CellText";
    case Operation::CellColumnWidth:
        return "CellColumnWidth";
    case Operation::CellFontSize:
        return "CellFontSize";
    case Operation::CellBold:
        return "CellBold";
    case Operation::QuitApplication:
        return "QuitApplication";
    case Operation::ReleaseApplication:
        return "ReleaseApplication";
    }
    return "operation";
}

} // namespace

void MemoryWorksheet::SetEdge(int lastRow, int lastColumn)
{
    m_lastRow = lastRow;
    m_lastColumn = lastColumn;
}

void MemoryWorksheet::SetCell(int row, int column, std::string text)
{
    // Replaces the whole cell, so SetCell after SetTitle also drops the bold mark and the font
    // size. The edge is not checked here: a cell beyond it is stored, but reading it throws.
    m_cells[{ row, column }] = Cell { std::move(text), false, kDefaultFontSize };
}

void MemoryWorksheet::SetTitle(int row, int column, std::string text, double fontSize)
{
    m_cells[{ row, column }] = Cell { std::move(text), true, fontSize };
}

void MemoryWorksheet::FailOn(Operation operation, int callNumber)
{
    m_failFrom[Index(operation)] = callNumber;
}

void MemoryWorksheet::Count(Operation operation)
{
    // Counted before the check, so Calls includes the failed calls. With FailOn(CellText, 3),
    // calls 1 and 2 pass, and call 3 and later ones throw; a limit of 0, the initial value, turns
    // this off.
    const int call = ++m_calls[Index(operation)];
    const int failFrom = m_failFrom[Index(operation)];
    if (failFrom > 0 && call >= failFrom)
        throw WorksheetError(std::string(NameOf(operation)) + " failed as the test asked");
}

const MemoryWorksheet::Cell* MemoryWorksheet::Find(Operation operation, int row, int column)
{
    Count(operation);
    if (row < 1 || column < 1 || row > m_lastRow || column > m_lastColumn)
        throw WorksheetError("cell (" + std::to_string(row) + ", " + std::to_string(column)
            + ") is outside the sheet");
    // Rows that get this far are at least 1, so the initial m_failingRow of 0 matches none.
    if (row == m_failingRow)
        throw WorksheetError("row " + std::to_string(row) + " cannot be read");
    const auto found = m_cells.find({ row, column });
    // Null means a cell inside the sheet that was never set; the callers turn it into empty text,
    // the default size or not bold.
    return found == m_cells.end() ? nullptr : &found->second;
}

void MemoryWorksheet::ConnectApplication() { Count(Operation::ConnectApplication); }

void MemoryWorksheet::HideApplication() { Count(Operation::HideApplication); }

void MemoryWorksheet::OpenWorkbookCopy(std::string_view fileName)
{
    // Counting first means that a failing call leaves m_openedFile as it was.
    Count(Operation::OpenWorkbookCopy);
    m_openedFile = fileName;
}

void MemoryWorksheet::SelectWorksheet(std::string_view sheetName)
{
    Count(Operation::SelectWorksheet);
    if (m_chartSheets.contains(sheetName))
        throw WorksheetError("sheet \"" + std::string(sheetName) + "\" is a chart");
    if (sheetName != m_worksheetName)
        throw WorksheetError("no sheet \"" + std::string(sheetName) + "\"");
}

std::string MemoryWorksheet::CellText(int row, int column)
{
    const Cell* cell = Find(Operation::CellText, row, column);
    return cell ? cell->text : std::string();
}

double MemoryWorksheet::CellColumnWidth(int row, int column)
{
    // Called for its count and checks alone: widths are kept by column, so the row decides only
    // whether the read fails.
    Find(Operation::CellColumnWidth, row, column);
    const auto found = m_widths.find(column);
    return found == m_widths.end() ? kDefaultColumnWidth : found->second;
}

double MemoryWorksheet::CellFontSize(int row, int column)
{
    const Cell* cell = Find(Operation::CellFontSize, row, column);
    return cell ? cell->fontSize : kDefaultFontSize;
}

bool MemoryWorksheet::CellBold(int row, int column)
{
    const Cell* cell = Find(Operation::CellBold, row, column);
    return cell && cell->bold;
}

bool MemoryWorksheet::QuitApplication(const std::function<bool()>&)
{
    Count(Operation::QuitApplication);
    return true;
}

void MemoryWorksheet::ReleaseApplication() noexcept
{
    // Increments directly because Count may throw, and an exception leaving a noexcept function
    // ends the program. FailOn therefore has no effect on this operation.
    ++m_calls[Index(Operation::ReleaseApplication)];
}

} // namespace quillmere
