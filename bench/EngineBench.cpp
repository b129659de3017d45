// The conversion engine alone: a generated in-memory price list of 6 columns, converted with the
// settings of a new project into a temporary folder. Reports rows per second; nothing is asserted.
// The site around the pages is off unless a case says otherwise, so the figures compare with the
// runs of a project file from before the site settings; the Site cases add the index and the
// sitemap, and then the links between pages and UTF-8 output as a new project has them.
//
//   engine_bench [Google Benchmark flags]

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Cp1251.h"
#include "engine/RunConversion.h"
#include "engine/RunParameters.h"
#include "engine/SiteIndex.h"
#include "engine/Sitemap.h"
#include "project/SettingsCatalogue.h"

namespace quillmere {
namespace {

constexpr int kColumns = 6;
constexpr int kHeadingRow = 1;
constexpr int kFirstRow = 2;
constexpr std::int64_t kMainEvery = 200;
constexpr std::int64_t kSubEvery = 40;

enum class Layout {
    Sections,   // a bold 14 pt main title every 200 rows, a bold 12 pt subsection every 40
    OneSection, // one title on the first row, then data rows only
};

enum class Site {
    Off,             // loose pages in Windows-1251, as a project file without SiteValues gives
    IndexAndSitemap, // plus index.html and sitemap.xml
    Full,            // plus the links between pages and UTF-8: a new project with a sitemap
};

enum class Words {
    Repeating,      // rows drawn from a pool of 997, as a price list repeats its words
    DistinctPerRow, // the name's second word is the row number: every row brings a new keyword
};

// A price list made up as it is read, so the sheet costs little and holds almost no memory. The
// texts are short enough to live inside std::string itself.
class GeneratedSheet final : public WorksheetAccess {
public:
    GeneratedSheet(std::int64_t rows, Layout layout, Words words)
        : m_rows(rows)
        , m_layout(layout)
        , m_words(words)
    {
        for (const char* utf8 :
            { "Наименование", "Артикул", "Ед.", "Цена", "Остаток", "Примечание" })
            m_headings.push_back(Utf8ToCp1251(utf8));
        for (const char* utf8 :
            { "Стол", "Стул", "Шкаф", "Кресло", "Тумба", "Полка", "Диван", "Комод" })
            m_names.push_back(Utf8ToCp1251(utf8));
        m_wood = Utf8ToCp1251(" бук");
        m_section = Utf8ToCp1251("Раздел ");
        m_group = Utf8ToCp1251("Группа ");
        const std::string unit = Utf8ToCp1251("шт.");
        const std::string stock = Utf8ToCp1251("в наличии");
        for (std::int64_t i = 0; i < kPool; ++i) {
            m_pool.push_back(Name(i));
            m_pool.push_back(Numbered("A-", 10000 + i * 7));
            m_pool.push_back(unit);
            m_pool.push_back(Numbered("", 100 + i * 13 % 9900) + ".50");
            m_pool.push_back(Numbered("", i % 50));
            m_pool.push_back(i % 3 == 0 ? std::string() : stock);
        }
    }

    void ConnectApplication() override { }
    void HideApplication() override { }
    void OpenWorkbookCopy(std::string_view) override { }
    void SelectWorksheet(std::string_view) override { }

    std::string CellText(int row, int column) override
    {
        Check(row, column);
        if (row == kHeadingRow)
            return column <= kColumns ? m_headings[static_cast<std::size_t>(column - 1)] : "";
        const std::int64_t i = row - kFirstRow;
        if (i >= m_rows || column > kColumns)
            return {};
        switch (KindOf(i)) {
        case Kind::Main:
            return column == 1 ? Numbered(m_section, i / kMainEvery + 1) : "";
        case Kind::Sub:
            return column == 1 ? Numbered(m_group, i / kSubEvery + 1) : "";
        case Kind::Data:
            break;
        }
        if (column == 1 && m_words == Words::DistinctPerRow)
            return Name(i);
        return m_pool[static_cast<std::size_t>((i % kPool) * kColumns + column - 1)];
    }

    double CellColumnWidth(int row, int column) override
    {
        Check(row, column);
        return column == 1 ? 40.71 : 10.14;
    }

    double CellFontSize(int row, int column) override
    {
        Check(row, column);
        const std::int64_t i = row - kFirstRow;
        if (row < kFirstRow || i >= m_rows || column != 1)
            return 10;
        switch (KindOf(i)) {
        case Kind::Main:
            return 14;
        case Kind::Sub:
            return 12;
        case Kind::Data:
            break;
        }
        return 10;
    }

    bool CellBold(int row, int column) override
    {
        Check(row, column);
        const std::int64_t i = row - kFirstRow;
        return row == kHeadingRow
            || (row >= kFirstRow && i < m_rows && column == 1 && KindOf(i) != Kind::Data);
    }

    bool QuitApplication(const std::function<bool()>&) override { return true; }
    void ReleaseApplication() noexcept override { }

private:
    enum class Kind { Main, Sub, Data };
    static constexpr std::int64_t kPool = 997;

    Kind KindOf(std::int64_t i) const
    {
        if (m_layout == Layout::OneSection)
            return i == 0 ? Kind::Main : Kind::Data;
        if (i % kMainEvery == 0)
            return Kind::Main;
        return i % kSubEvery == 0 ? Kind::Sub : Kind::Data;
    }

    // "Стол 123456 бук": the number is a word of its own, so it is collected as a keyword.
    std::string Name(std::int64_t i) const
    {
        std::string text = m_names[static_cast<std::size_t>(i % 8)];
        text += ' ';
        AppendNumber(text, i);
        text += m_wood;
        return text;
    }

    static void Check(int row, int column)
    {
        if (row < 1 || column < 1 || row > 1048576 || column > 16384)
            throw WorksheetError("cell outside the sheet");
    }

    static void AppendNumber(std::string& text, std::int64_t number)
    {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, number);
        text.append(digits, result.ptr);
    }

    static std::string Numbered(std::string_view prefix, std::int64_t number)
    {
        std::string text(prefix);
        AppendNumber(text, number);
        return text;
    }

    std::int64_t m_rows;
    Layout m_layout;
    Words m_words;
    std::vector<std::string> m_headings;
    std::vector<std::string> m_names;
    std::vector<std::string> m_pool;
    std::string m_wood;
    std::string m_section;
    std::string m_group;
};

std::filesystem::path MakeTemporaryFolder()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "quillmere-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

void SetSite(RunParameters& params, Site site)
{
    if (site == Site::Off) {
        params.IndexFileName.clear();
        params.SitemapUrl.clear();
        params.PageLinks = false;
        params.OutputCharset = "windows-1251";
        return;
    }
    params.IndexFileName = "index.html";
    params.SitemapUrl = "https://www.example.com/price/";
    params.PageLinks = site == Site::Full;
    params.OutputCharset = site == Site::Full ? "utf-8" : "windows-1251";
}

void Convert(benchmark::State& state, Layout layout, Words words, Site site = Site::Off)
{
    const std::int64_t rows = state.range(0);
    const std::filesystem::path folder = MakeTemporaryFolder();
    std::int64_t pages = 0;
    for (auto _ : state) {
        GeneratedSheet sheet(rows, layout, words);
        RunParameters params;
        SetDefaultValues(params);
        SetSite(params, site);
        params.OutHtmlDir = folder.string();
        if (layout == Layout::OneSection)
            params.MaxHtmlRow = 1000000;
        pages = 0;
        RunObserver observer;
        observer.pageWritten = [&pages](std::string_view) { ++pages; };
        if (RunConversion(params, sheet, observer) != ErrorCode::Success)
            state.SkipWithError("the run failed");
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_Sections(benchmark::State& state) { Convert(state, Layout::Sections, Words::Repeating); }
void BM_SectionsIndexAndSitemap(benchmark::State& state)
{
    Convert(state, Layout::Sections, Words::Repeating, Site::IndexAndSitemap);
}
void BM_SectionsFullSite(benchmark::State& state)
{
    Convert(state, Layout::Sections, Words::Repeating, Site::Full);
}
void BM_OneGiantPage(benchmark::State& state)
{
    Convert(state, Layout::OneSection, Words::Repeating);
}
// Every row adds a keyword to the one page: the keyword set grows to a million entries.
void BM_OneGiantPageDistinctWords(benchmark::State& state)
{
    Convert(state, Layout::OneSection, Words::DistinctPerRow);
}

// The index and sitemap texts alone, for the site of a million-row list: 5,000 sections of two
// pages and five subsections each.
void BM_IndexAndSitemapTexts(benchmark::State& state)
{
    RunParameters params;
    SetDefaultValues(params);
    std::vector<SiteSection> sections;
    std::vector<std::string> leaves = { "index.html" };
    for (int i = 1; i <= 5000; ++i) {
        SiteSection section;
        section.title = Utf8ToCp1251("Раздел ") + std::to_string(i);
        for (int page = 1; page <= 2; ++page)
            section.leaves.push_back(
                "razdel_" + std::to_string(i) + "_" + std::to_string(page) + ".html");
        for (int sub = 1; sub <= 5; ++sub)
            section.subsections.push_back(
                { Utf8ToCp1251("Группа ") + std::to_string(i * 5 + sub), sub <= 3 ? 0u : 1u });
        leaves.insert(leaves.end(), section.leaves.begin(), section.leaves.end());
        sections.push_back(std::move(section));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string index = IndexPageText(params, sections);
        const std::string sitemap = SitemapText(
            params.SitemapUrl.empty() ? "https://www.example.com/price/" : params.SitemapUrl,
            leaves, "2026-12-20");
        bytes = index.size() + sitemap.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_IndexAndSitemapTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sections)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SectionsIndexAndSitemap)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SectionsFullSite)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OneGiantPage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneGiantPageDistinctWords)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace quillmere

BENCHMARK_MAIN();
