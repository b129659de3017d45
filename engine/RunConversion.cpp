#include "engine/RunConversion.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "engine/ColumnLayout.h"
#include "engine/Cp1251.h"
#include "engine/OutputCharset.h"
#include "engine/PageAssembly.h"
#include "engine/PageFile.h"
#include "engine/PageFileName.h"
#include "engine/PageText.h"
#include "engine/SheetWithinEdge.h"
#include "engine/SiteBuilder.h"
#include "engine/TextHelpers.h"

namespace quillmere {
namespace {

constexpr std::int64_t kProgressEvery = 4096;

class ReleaseOnExit final {
public:
    explicit ReleaseOnExit(WorksheetAccess& sheet)
        : m_sheet(sheet)
    { }
    ~ReleaseOnExit() { m_sheet.ReleaseApplication(); }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    WorksheetAccess& m_sheet;
};

void ReportFailure(const RunObserver& observer, std::string_view reasonUtf8) noexcept
{
    try {
        if (observer.failed)
            observer.failed(reasonUtf8);
    } catch (...) { // the code is what the caller acts on; a failing observer changes nothing
    }
}

// Thrown from the walk when the observer asks to stop; not a failure.
struct RunCancelledSignal { };

int RowAt(std::int64_t row)
{
    if (row < 1 || row > std::numeric_limits<int>::max())
        throw WorksheetError("row " + std::to_string(row) + " is outside the sheet");
    return static_cast<int>(row);
}

// One run's walk over the rows and the pages it writes. The PascalCase members are the walk's
// given state names (PageNo, CurrentRow, ...), so a search for one finds every use; the steps
// stay in this order because which cells are read, and when, decides where pages break.
class Conversion final {
public:
    // The run works on a copy whose fragments declare the charset the files are written in;
    // the record keeps the user's fragments and gets the counted columns.
    Conversion(RunParameters& params, WorksheetAccess& sheet, const RunObserver& observer)
        : m_record(params)
        , m_params(params)
        , m_wholeSheet(sheet)
        , m_sheet(sheet)
        , m_observer(observer)
        , m_site(m_params, [this](const std::filesystem::path& path) { Placed(path); })
    {
        if (WritesUtf8(m_params))
            DeclareUtf8InFragments(m_params);
    }

    void Run()
    {
        try {
            Convert();
        } catch (...) {
            // The pages finished so far stay; a failure to write one of them came first.
            m_site.Abandon();
            throw;
        }
    }

private:
    void Convert()
    {
        // A limit below one row would open empty pages without end.
        if (m_params.MaxHtmlRow < 1)
            throw std::invalid_argument("the row limit of a page must be at least 1");
        // The heading row is read as it is: one below the edge stays an error.
        m_layout = SettleColumns(m_params, m_wholeSheet);
        m_record.InfCells = m_params.InfCells;
        m_glue.emplace(m_params);
        if (m_observer.started) {
            const std::int64_t last = m_sheet.LastUsedRow();
            m_observer.started(std::max<std::int64_t>(0, last - m_params.FirstRow + 1));
        }
        Walk();
        if (PageOpen)
            ClosePage();
        m_site.Finish();
        if (m_observer.progress)
            m_observer.progress(m_rowsWalked);
    }

    void Walk()
    {
        CurrentRow = RowAt(m_params.FirstRow);
        NeedPage = true;
        AtTitle = true;
        PageNo = 1;
        RowEmpty = IsRowEmpty(CurrentRow);
        while (!RowEmpty) {
            if (AtTitle)
                ReadTitle();
            if (NeedPage)
                OpenPage();
            while (PageRows - 2 <= m_params.MaxHtmlRow && !IsTitleMarked(CurrentRow) && !RowEmpty) {
                AppendDataRow();
                RowEmpty = IsRowEmpty(CurrentRow);
            }
            if (PageRows - 2 > m_params.MaxHtmlRow)
                BreakFullPage();
            if (IsTitleMarked(CurrentRow)) {
                if (m_sheet.CellFontSize(CurrentRow, m_params.InfCol) >= TitleFontSize) {
                    AtTitle = true;
                    NeedPage = true;
                    NewMainSection = true;
                    if (PageOpen)
                        ClosePage();
                } else {
                    NeedPage = !PageOpen;
                    AtTitle = true;
                    NewMainSection = false;
                }
            }
            if (!RowEmpty)
                RowEmpty = IsRowEmpty(CurrentRow);
        }
    }

    // RowEmpty is left as it is: it still tells about the title row, so the row below a
    // title is taken as a data row even when it is empty.
    void ReadTitle()
    {
        const std::string title(Trim(m_sheet.CellText(CurrentRow, m_params.InfCol)));
        if (!NeedPage) {
            SectionTitle = title;
            AddTextKeyWords(KeyWords, SectionTitle);
            PageLines.Append(SectionLine(m_params, SectionTitle));
            m_site.AddSubsection(SectionTitle, false);
        } else {
            const double size = m_sheet.CellFontSize(CurrentRow, m_params.InfCol);
            if (TitleFontSize <= size) {
                TitleFontSize = RoundHalfToEven(size);
                PageTitle = title;
                NewMainSection = true;
            } else {
                SectionTitle = title;
                NewMainSection = false;
                m_site.AddSubsection(SectionTitle, true); // it opens the next page
            }
        }
        NextRow();
    }

    // The look-ahead tests only the title mark of the rows ahead: an empty row inside the
    // window counts like a data row and goes onto the page.
    void BreakFullPage()
    {
        std::int64_t n = 0;
        if (!RowEmpty) {
            // Rows an earlier look-ahead found plain are not read again: with a window larger
            // than a page, every row would otherwise be read once per page that it follows.
            const std::int64_t window = std::int64_t { m_params.NotCuttedRowNum } + 1;
            const bool known = CurrentRow >= m_plainFrom && CurrentRow < m_plainTo;
            if (known)
                n = std::min(m_plainTo - CurrentRow, window);
            while (n < window && !IsTitleMarked(RowAt(CurrentRow + n)))
                ++n;
            m_plainTo = known ? std::max(m_plainTo, CurrentRow + n) : CurrentRow + n;
            m_plainFrom = CurrentRow;
        }
        if (n >= 1 && n <= m_params.NotCuttedRowNum) {
            for (std::int64_t i = 0; i < n; ++i)
                AppendDataRow();
        }
        NeedPage = true;
        AtTitle = false;
        NewMainSection = false;
        if (PageOpen)
            ClosePage();
    }

    void OpenPage()
    {
        StartPageKeyWords(m_params, KeyWords);
        PageLines.Clear();
        PageRows = 1;
        if (NewMainSection) {
            SectionTitle.clear();
            PageNo = 1;
        } else {
            ++PageNo;
        }
        PageTitle = CleanTitle(m_params, PageTitle);

        if (m_params.OutHtmlDir.empty())
            throw PageWriteError("не указана папка для страниц");
        if (!m_folder) { // the folder is never created, so name it when it is missing
            const std::string folderUtf8 = Cp1251ToUtf8(m_params.OutHtmlDir);
            std::error_code error;
            if (!std::filesystem::is_directory(folderUtf8, error))
                throw PageWriteError("папка для страниц не найдена: \"" + folderUtf8 + "\"");
            m_folder.emplace(m_params.OutHtmlDir);
        }
        if (NewMainSection || !m_haveSectionBase) {
            ChooseSectionBase();
            m_site.StartSection(PageTitle);
        }
        std::string leaf = PageFileLeaf(m_sectionBase, PageNo, m_sectionClash);
        std::filesystem::path path = m_folder->PathOf(leaf);
        m_pathsWritten.insert(path.string());
        m_site.AddPage(std::move(leaf));
        m_pagePath = std::move(path);
        m_pageText = PageText();
        WritePageHead(m_pageText, m_params, PageTitle);
        PageOpen = true;

        PageLines.Append(m_params.SHtmlTbl);
        PageLines.Append(TitleLine(m_params, PageTitle));
        if (m_layout.HasHeaderRow)
            PageLines.Append(m_layout.HeaderRowHtml);
        if (!Trim(SectionTitle).empty()) {
            AddTextKeyWords(KeyWords, SectionTitle);
            PageLines.Append(SectionLine(m_params, SectionTitle));
        }
        PageRows += 2;
    }

    // Two sections whose titles give the same name would overwrite each other's pages
    // within one run; the later one takes the first free "-2", "-3", ... suffix instead.
    void ChooseSectionBase()
    {
        m_sectionBase = PageFileBase(m_params, PageTitle);
        m_haveSectionBase = true;
        for (m_sectionClash = 1; m_site.ReservesBase(m_sectionClash == 1
                                         ? m_sectionBase
                                         : m_sectionBase + "-" + std::to_string(m_sectionClash))
             || m_pathsWritten.contains(
                 m_folder->PathOf(PageFileLeaf(m_sectionBase, PageNo, m_sectionClash)).string());
             ++m_sectionClash) { }
    }

    void ClosePage()
    {
        WritePageTail(m_pageText, m_params, KeyWords, PageLines);
        PageOpen = false;
        m_site.ClosePage(std::move(m_pagePath), std::move(m_pageText));
    }

    void Placed(const std::filesystem::path& path)
    {
        if (m_observer.pageWritten)
            m_observer.pageWritten(path.string());
    }

    void AppendDataRow()
    {
        BuildDataRowLine(PageLines.AppendInPlace(), m_params, *m_glue, m_sheet, CurrentRow,
            PageRows - 2, KeyWords, m_rowScratch);
        ++PageRows;
        NextRow();
    }

    // The walk never goes back: only the rows from CurrentRow on (the look-ahead of a page break
    // included) and the heading row, read once before the walk, are read again.
    void NextRow()
    {
        CurrentRow = RowAt(std::int64_t { CurrentRow } + 1);
        m_sheet.KeepRows(CurrentRow, std::max(m_params.HeadRowNum, 0));
        if (++m_rowsWalked % kProgressEvery == 0 && m_observer.progress)
            m_observer.progress(m_rowsWalked);
        if (m_observer.cancelled && m_observer.cancelled())
            throw RunCancelledSignal {};
    }

    bool IsTitleMarked(int row) { return m_sheet.CellBold(row, m_params.InfCol); }

    // The cell in InfCol is read only when the one in InfColNumber is blank.
    bool IsRowEmpty(int row)
    {
        if (!IsBlankText(m_sheet.CellTextView(row, m_params.InfColNumber, m_scratch)))
            return false;
        return IsBlankText(m_sheet.CellTextView(row, m_params.InfCol, m_scratch));
    }

    RunParameters& m_record;
    RunParameters m_params;
    WorksheetAccess& m_wholeSheet;
    SheetWithinEdge m_sheet; // what the walk reads
    const RunObserver& m_observer;
    SiteBuilder m_site;
    ColumnLayout m_layout;
    std::optional<DataRowGlue> m_glue;
    DataRowScratch m_rowScratch;
    KeyWordList KeyWords;
    PageLineList PageLines;
    std::filesystem::path m_pagePath; // the open page's, which is built in memory
    PageText m_pageText;
    std::unordered_set<std::string> m_pathsWritten;
    std::string m_scratch;     // the text of a cell when the sheet gives no view of it
    std::string m_sectionBase; // the title's part of its pages' names
    std::int64_t m_sectionClash = 1;
    bool m_haveSectionBase = false;
    std::optional<PageFolder> m_folder; // once it was found to be there
    std::int64_t m_rowsWalked = 0;
    std::int64_t m_plainFrom = 0; // the rows from here up to m_plainTo are known not to be bold
    std::int64_t m_plainTo = 0;

    int CurrentRow = 0;
    std::string PageTitle;
    std::string SectionTitle;
    std::int32_t TitleFontSize = 0;
    std::int32_t PageNo = 1;
    std::int64_t PageRows = 0;
    bool NeedPage = true;
    bool AtTitle = true;
    bool NewMainSection = false;
    bool RowEmpty = false;
    bool PageOpen = false;
};

} // namespace

ErrorCode RunConversion(RunParameters& params, WorksheetAccess& sheet, const RunObserver& observer)
{
    const ReleaseOnExit release(sheet); // whatever happens below
    try {
        sheet.ConnectApplication();
        sheet.HideApplication();
        sheet.OpenWorkbookCopy(params.ExcellFileName);
    } catch (const std::exception& e) { // any failure here is a failure to open
        ReportFailure(observer, e.what());
        return ErrorCode::WorkbookUnavailable;
    } catch (...) {
        ReportFailure(observer, "unknown failure");
        return ErrorCode::WorkbookUnavailable;
    }
    try {
        sheet.SelectWorksheet(params.ExcellSheetName);
    } catch (const std::exception& e) {
        ReportFailure(observer, e.what());
        return ErrorCode::SheetNotFound;
    } catch (...) {
        ReportFailure(observer, "unknown failure");
        return ErrorCode::SheetNotFound;
    }
    try {
        Conversion(params, sheet, observer).Run();
        if (!sheet.QuitApplication(observer.cancelled))
            return ErrorCode::RunCancelled; // the pages are all in place
    } catch (const RunCancelledSignal&) {
        return ErrorCode::RunCancelled;
    } catch (const std::exception& e) {
        ReportFailure(observer, e.what());
        return ErrorCode::HtmlGenerationFailed;
    } catch (...) {
        ReportFailure(observer, "unknown failure");
        return ErrorCode::HtmlGenerationFailed;
    }
    return ErrorCode::Success;
}

} // namespace quillmere
