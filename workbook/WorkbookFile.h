#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/WorksheetAccess.h"
#include "workbook/SheetStore.h"
#include "workbook/WorkbookSource.h"

namespace quillmere {

// The WorksheetAccess of the programs: reads the workbook file itself, read-only, with no
// spreadsheet application. The format is told by the file's content, not its name. The chosen
// sheet is read from the first cell query on, on a thread of its own ahead of the run where the
// format allows, so a broken sheet fails the conversion phase (at the latest in QuitApplication,
// which reads the sheet to its end). Failures throw WorksheetError whose UTF-8 message names the
// book or sheet and the reason.
class WorkbookFile final : public WorksheetAccess {
public:
    explicit WorkbookFile(StreamLimits limits = {})
        : m_limits(limits)
    { }

    void ConnectApplication() override { }
    void HideApplication() override { }
    // `fileName` is Windows-1251, as the project holds it.
    void OpenWorkbookCopy(std::string_view fileName) override;
    // Sheet names match without regard to letter case.
    void SelectWorksheet(std::string_view sheetName) override;
    std::string CellText(int row, int column) override;
    std::string_view CellTextView(int row, int column, std::string& scratch) override;
    void RowTextViews(int row, int firstColumn, std::span<std::string_view> texts,
        std::vector<std::string>& scratch) override;
    double CellColumnWidth(int row, int column) override;
    double CellFontSize(int row, int column) override;
    bool CellBold(int row, int column) override;
    int LastUsedRow() override;
    // For a progress figure while the sheet is read, where LastUsedRow could not tell: an
    // estimate that only grows (see StreamedSheet::EstimatedLastRow); 0 when there is none. On
    // the run's thread; never waits.
    int EstimatedLastRow();
    int LastRow() override;
    void KeepRows(int firstKept, int alsoKept) override;
    // Reads the rest of the sheet, so that damage in rows the run did not reach fails it too.
    bool QuitApplication(const std::function<bool()>& cancelled) override;
    void ReleaseApplication() noexcept override;

    // What the reader mended in the workbook last opened, for the caller to tell once after the
    // run; empty when nothing was. UTF-8, "книга прочитана с исправлениями: ...". It outlives
    // the release, until the next opening.
    std::string RepairsSummary() const;

private:
    // The sheet with every row up to `row` in.
    const SheetStore& Sheet(int row);
    [[noreturn]] void RethrowForSheet();
    // Stops the sheet's reader and takes in what it mended.
    void StopSheet() noexcept;

    StreamLimits m_limits;
    std::unique_ptr<WorkbookSource> m_source;
    std::optional<std::size_t> m_sheetIndex;
    std::string m_sheetName;           // Windows-1251, as the workbook spells it
    std::exception_ptr m_sheetFailure; // damage met while seeking the sheet, for its first read
    std::unique_ptr<StreamedSheet> m_sheet;
    ReadRepairs m_repairs;
};

} // namespace quillmere
