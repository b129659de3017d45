#pragma once

#include <string>
#include <string_view>

#include "engine/WorksheetAccess.h"

namespace quillmere {

// A sheet that passes every call to another one, for wrappers that change a few calls and keep
// the rest: a derived class overrides only what it changes. The inner sheet must outlive it.
// RowTextViews is left to the per-cell default, so a wrapper that changes CellTextView sees every
// cell; a wrapper that changes no text may pass it on itself.
class ForwardingWorksheet : public WorksheetAccess {
public:
    explicit ForwardingWorksheet(WorksheetAccess& inner)
        : m_inner(inner)
    { }

    void ConnectApplication() override { m_inner.ConnectApplication(); }
    void HideApplication() override { m_inner.HideApplication(); }
    void OpenWorkbookCopy(std::string_view fileName) override
    {
        m_inner.OpenWorkbookCopy(fileName);
    }
    void SelectWorksheet(std::string_view sheetName) override
    {
        m_inner.SelectWorksheet(sheetName);
    }
    std::string CellText(int row, int column) override { return m_inner.CellText(row, column); }
    std::string_view CellTextView(int row, int column, std::string& scratch) override
    {
        return m_inner.CellTextView(row, column, scratch);
    }
    double CellColumnWidth(int row, int column) override
    {
        return m_inner.CellColumnWidth(row, column);
    }
    double CellFontSize(int row, int column) override { return m_inner.CellFontSize(row, column); }
    bool CellBold(int row, int column) override { return m_inner.CellBold(row, column); }
    int LastUsedRow() override { return m_inner.LastUsedRow(); }
    int LastRow() override { return m_inner.LastRow(); }
    void KeepRows(int firstKept, int alsoKept) override { m_inner.KeepRows(firstKept, alsoKept); }
    bool QuitApplication(const std::function<bool()>& cancelled) override
    {
        return m_inner.QuitApplication(cancelled);
    }
    void ReleaseApplication() noexcept override { m_inner.ReleaseApplication(); }

protected:
    WorksheetAccess& Inner() { return m_inner; }

private:
    WorksheetAccess& m_inner;
};

} // namespace quillmere
