#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// A failure to read the workbook; the message is UTF-8 and names the file, sheet or cell.
class WorksheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a run needs of a workbook. Rows and columns count from 1; texts are Windows-1251.
// Any operation but the release may throw; the run maps a failure to the code of the phase it
// happened in. A cell address of 0 or past the sheet's edge is an error.
class WorksheetAccess {
public:
    virtual ~WorksheetAccess() = default;

    virtual void ConnectApplication() = 0;
    virtual void HideApplication() = 0;
    // The file is only read, never changed.
    virtual void OpenWorkbookCopy(std::string_view fileName) = 0;
    // Fails when the workbook has no worksheet of that name (a chart sheet is not a worksheet).
    virtual void SelectWorksheet(std::string_view sheetName) = 0;
    // The stored value as text, not the displayed one; "" for an empty cell.
    virtual std::string CellText(int row, int column) = 0;
    // CellText without a copy where the sheet holds the text itself. The view stays valid until
    // the next call on the sheet or on `scratch`, which holds the text of a sheet that gives none.
    virtual std::string_view CellTextView(int row, int column, std::string& scratch)
    {
        scratch = CellText(row, column);
        return scratch;
    }
    // The views of the cells of one row from `firstColumn` on, one per element of `texts`, as
    // CellTextView gives them and failing at the first cell it would fail at; the caller keeps
    // firstColumn + texts.size() - 1 within int. They stay valid until the next call on the
    // sheet or on `scratch`. A sheet that holds its rows in order finds the row once.
    virtual void RowTextViews(int row, int firstColumn, std::span<std::string_view> texts,
        std::vector<std::string>& scratch)
    {
        scratch.resize(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = CellTextView(row, firstColumn + static_cast<int>(i), scratch[i]);
    }
    // The column's width in characters, as the spreadsheet's ColumnWidth gives it.
    virtual double CellColumnWidth(int row, int column) = 0;
    // In points.
    virtual double CellFontSize(int row, int column) = 0;
    virtual bool CellBold(int row, int column) = 0;
    // The last row that holds anything, for a progress figure only; 0 when it is not known.
    // Called after SelectWorksheet.
    virtual int LastUsedRow() { return 0; }
    // The last row inside the sheet's edge. The run takes the rows below it for empty ones, so a
    // sheet filled to its last row ends there; a sheet that does not say has no such edge.
    virtual int LastRow() { return std::numeric_limits<int>::max(); }
    // From now on the run reads no row before `firstKept` again, except row `alsoKept` (its
    // heading row; 0 for none). A sheet may let the others go; a later read of one is a
    // programming error, which it may refuse with std::logic_error. Rows only ever move on.
    virtual void KeepRows(int firstKept, int alsoKept)
    {
        (void)firstKept;
        (void)alsoKept;
    }
    // Called once, at the end of a run that finished its pages. Work it has left to do there
    // asks `cancelled` (which may be empty) now and then and stops once it says true; then it
    // returns false.
    virtual bool QuitApplication(const std::function<bool()>& cancelled) = 0;
    // Runs on every way out of a run, so it swallows its own failures.
    virtual void ReleaseApplication() noexcept = 0;
};

} // namespace quillmere
