// The conversion and the load of reader-bench, timed in this process.
#include "bench/ReaderBench.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Cp1251.h"
#include "engine/ForwardingWorksheet.h"
#include "engine/RunConversion.h"
#include "engine/RunParameters.h"
#include "engine/Tools.h"
#include "project/SettingsCatalogue.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {

namespace fs = std::filesystem;

namespace {

// The high-water mark of this process's resident memory, in MB.
double PeakRssMb()
{
    // Linux reports ru_maxrss in kilobytes, so 512000 comes out as 500.0. A high-water mark does
    // not fall: a second conversion in the same process starts from the peak of the first.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Passes every call through and notes when the first cell query returns: the reader parses the
// whole sheet on it, so that moment splits the reader's share from the engine's.
class TimedWorksheet final : public ForwardingWorksheet {
public:
    using ForwardingWorksheet::ForwardingWorksheet;

    // Like the overrides below, this asks the inner sheet first and calls NoteQuery afterwards, so
    // the time spent parsing on the first query falls before the noted moment and not after it.
    std::string CellText(int row, int column) override
    {
        std::string text = Inner().CellText(row, column);
        NoteQuery();
        return text;
    }
    std::string_view CellTextView(int row, int column, std::string& scratch) override
    {
        const std::string_view text = Inner().CellTextView(row, column, scratch);
        NoteQuery();
        return text;
    }
    void RowTextViews(int row, int firstColumn, std::span<std::string_view> texts,
        std::vector<std::string>& scratch) override
    {
        Inner().RowTextViews(row, firstColumn, texts, scratch);
        // A row counts as one query per cell, which keeps the total comparable with a caller that
        // asks cell by cell. An empty span counts as none and leaves the first-query mark unset.
        for (std::size_t i = 0; i < texts.size(); ++i)
            NoteQuery();
    }
    double CellColumnWidth(int row, int column) override
    {
        const double width = Inner().CellColumnWidth(row, column);
        NoteQuery();
        return width;
    }
    double CellFontSize(int row, int column) override
    {
        const double size = Inner().CellFontSize(row, column);
        NoteQuery();
        return size;
    }
    bool CellBold(int row, int column) override
    {
        const bool bold = Inner().CellBold(row, column);
        NoteQuery();
        return bold;
    }

    // Empty until a query has returned; ConvertOne relies on that to tell a run that stopped
    // before reading a cell.
    std::optional<Clock::time_point> FirstQueryDone() const { return m_firstQueryDone; }
    double PeakRssAfterLoadMb() const { return m_peakAfterLoad; }
    std::int64_t Queries() const { return m_queries; }

private:
    void NoteQuery()
    {
        // The post-increment makes the test true for the first query alone; later ones cost just
        // the count and do not disturb the recorded time and memory.
        if (m_queries++ == 0) {
            m_firstQueryDone = Clock::now();
            m_peakAfterLoad = PeakRssMb();
        }
    }

    std::optional<Clock::time_point> m_firstQueryDone;
    double m_peakAfterLoad = 0;
    std::int64_t m_queries = 0;
};

} // namespace

int ConvertOne(const fs::path& file, const fs::path& out)
{
    RunParameters params;
    SetDefaultValues(params);
    params.ExcellFileName = Utf8ToCp1251(file.string());
    params.OutHtmlDir = Utf8ToCp1251(out.string());

    std::int64_t pages = 0;
    std::int64_t rows = 0;
    std::string failure;
    RunObserver observer;
    observer.pageWritten = [&pages](std::string_view) { ++pages; };
    // The observer is handed a running total, so the value is replaced and not added up.
    observer.progress = [&rows](std::int64_t walked) { rows = walked; };
    observer.failed = [&failure](std::string_view reason) { failure = reason; };

    WorkbookFile workbook;
    // The wrapper forwards to the workbook, so the workbook is declared first and outlives it.
    TimedWorksheet sheet(workbook);
    const Clock::time_point start = Clock::now();
    const ErrorCode result = RunConversion(params, sheet, observer);
    const double total = SecondsSince(start);
    // With a first query done 1.2 s after the start and a total of 3.0 s, load is 1.200 and the
    // other 1.8 s belong to the rest of the run. A run that fails before any query reports 0.
    const double load = sheet.FirstQueryDone()
        ? std::chrono::duration<double>(*sheet.FirstQueryDone() - start).count()
        : 0.0;

    std::printf("result=%d total=%.3f load=%.3f pages=%lld rows=%lld queries=%lld "
                "rss_load=%.1f rss_peak=%.1f\n",
        static_cast<int>(result), total, load, static_cast<long long>(pages),
        static_cast<long long>(rows), static_cast<long long>(sheet.Queries()),
        sheet.PeakRssAfterLoadMb(), PeakRssMb());
    if (!failure.empty())
        std::fprintf(stderr, "%s: %s\n", file.c_str(), failure.c_str());
    return IsRunSuccess(result) ? 0 : 1;
}

int LoadOne(const fs::path& file)
{
    const Clock::time_point start = Clock::now();
    try {
        WorkbookFile workbook;
        workbook.OpenWorkbookCopy(Utf8ToCp1251(file.string()));
        const double open = SecondsSince(start);
        workbook.SelectWorksheet("Sheet1");
        const double select = SecondsSince(start);
        // Reading one cell is what brings on the parsing of the sheet, so it has to come before
        // the last time is taken.
        const std::string first = workbook.CellText(1, 1);
        std::printf("open=%.3f select=%.3f load=%.3f rss_peak=%.1f first_cell=%s\n", open, select,
            SecondsSince(start), PeakRssMb(), Cp1251ToUtf8(first).c_str());
        // Released after the line is printed, so the release is in none of the figures.
        workbook.ReleaseApplication();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.what());
        return 1;
    }
    return 0;
}

} // namespace quillmere
