// Converts large generated price lists end to end, each in a child process of its own, and sets
// the time and peak memory of each beside the time that unzip takes to inflate the XML parts the
// reader has to parse. The figures go to standard output as a table; nothing is asserted.
//
//   reader-bench [--repeat N] DATA_DIR|FILE...    every price-*.xlsx/.xlsm/.ods/.xls given or found
//   reader-bench --convert FILE --out DIR          one conversion in this process (what the driver
//                                                  runs; also the thing to profile)
//   reader-bench --load FILE                       the reader alone: open, select, parse the sheet
//   reader-bench --floor FILE                      libzip inflate alone, + a tag walk, + bare expat

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <expat.h>
#include <zip.h>

#include "engine/Cp1251.h"
#include "engine/ForwardingWorksheet.h"
#include "engine/RunConversion.h"
#include "engine/RunParameters.h"
#include "engine/Tools.h"
#include "project/SettingsCatalogue.h"
#include "workbook/WorkbookFile.h"

extern char** environ;

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The high-water mark of this process's resident memory, in MB.
double PeakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Passes every call through and notes when the first cell query returns: the reader parses the
// whole sheet on it, so that moment splits the reader's share from the engine's.
class TimedWorksheet final : public ForwardingWorksheet {
public:
    using ForwardingWorksheet::ForwardingWorksheet;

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

    std::optional<Clock::time_point> FirstQueryDone() const { return m_firstQueryDone; }
    double PeakRssAfterLoadMb() const { return m_peakAfterLoad; }
    std::int64_t Queries() const { return m_queries; }

private:
    void NoteQuery()
    {
        if (m_queries++ == 0) {
            m_firstQueryDone = Clock::now();
            m_peakAfterLoad = PeakRssMb();
        }
    }

    std::optional<Clock::time_point> m_firstQueryDone;
    double m_peakAfterLoad = 0;
    std::int64_t m_queries = 0;
};

// One conversion with the settings of a new project, reading "Sheet1" and writing into `out`.
// Prints one line of key=value figures, which the driver reads back.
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
    observer.progress = [&rows](std::int64_t walked) { rows = walked; };
    observer.failed = [&failure](std::string_view reason) { failure = reason; };

    WorkbookFile workbook;
    TimedWorksheet sheet(workbook);
    const Clock::time_point start = Clock::now();
    const ErrorCode result = RunConversion(params, sheet, observer);
    const double total = SecondsSince(start);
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

// The reader alone: open, select "Sheet1" and parse it through the first cell query.
int LoadOne(const fs::path& file)
{
    const Clock::time_point start = Clock::now();
    try {
        WorkbookFile workbook;
        workbook.OpenWorkbookCopy(Utf8ToCp1251(file.string()));
        const double open = SecondsSince(start);
        workbook.SelectWorksheet("Sheet1");
        const double select = SecondsSince(start);
        const std::string first = workbook.CellText(1, 1);
        std::printf("open=%.3f select=%.3f load=%.3f rss_peak=%.1f first_cell=%s\n", open, select,
            SecondsSince(start), PeakRssMb(), Cp1251ToUtf8(first).c_str());
        workbook.ReleaseApplication();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.what());
        return 1;
    }
    return 0;
}

enum class Format { Xlsx, Ods, Xls };

std::optional<Format> FormatOf(const fs::path& file)
{
    const std::string extension = file.extension().string();
    if (extension == ".xlsx" || extension == ".xlsm")
        return Format::Xlsx;
    if (extension == ".ods")
        return Format::Ods;
    if (extension == ".xls")
        return Format::Xls;
    return std::nullopt;
}

// The parts a reader of the format has to inflate and parse; none for BIFF.
std::vector<std::string> XmlParts(Format format)
{
    switch (format) {
    case Format::Xlsx:
        return { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml" };
    case Format::Ods:
        return { "content.xml" };
    case Format::Xls:
        break;
    }
    return {};
}

// The summed uncompressed size of the parts, in MB; 0 when the archive cannot be read.
double UncompressedMb(const fs::path& file, const std::vector<std::string>& parts)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return 0;
    std::uint64_t bytes = 0;
    for (const std::string& part : parts) {
        zip_stat_t stat;
        if (zip_stat(archive, part.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            bytes += stat.size;
    }
    zip_discard(archive);
    return static_cast<double>(bytes) / 1e6;
}

// Walks every tag of a stream of markup the cheapest way there is: memchr to each '<' and '>',
// the tag's name, and each attribute as name="value", with no checks and no entity decoding.
// Not a parser; it gives the floor of a tokenizer written for these two grammars.
class TagWalk {
public:
    void Feed(const char* data, std::size_t size)
    {
        m_carry.append(data, size);
        const char* p = m_carry.data();
        const char* const end = p + m_carry.size();
        for (;;) {
            const auto* open = static_cast<const char*>(std::memchr(p, '<', end - p));
            if (open == nullptr)
                break;
            const auto* close = static_cast<const char*>(std::memchr(open, '>', end - open));
            if (close == nullptr) {
                p = open;
                break;
            }
            const char* q = open + 1;
            while (q < close && *q != ' ' && *q != '/')
                ++q;
            m_checksum += static_cast<std::size_t>(q - open);
            while (q < close) {
                const auto* equals = static_cast<const char*>(std::memchr(q, '=', close - q));
                if (equals == nullptr)
                    break;
                const auto* first
                    = static_cast<const char*>(std::memchr(equals, '"', close - equals));
                if (first == nullptr)
                    break;
                const auto* last
                    = static_cast<const char*>(std::memchr(first + 1, '"', close - first - 1));
                if (last == nullptr)
                    break;
                m_checksum += static_cast<std::size_t>(last - first);
                q = last + 1;
            }
            ++m_tags;
            p = close + 1;
        }
        m_carry.erase(0, static_cast<std::size_t>(p - m_carry.data()));
    }
    std::size_t Tags() const { return m_tags + (m_checksum == 0 ? 1 : 0); }

private:
    std::string m_carry;
    std::size_t m_tags = 0;
    std::size_t m_checksum = 0; // keeps the optimiser from dropping the walk
};

enum class FloorPass { Inflate, TagWalk, Expat };

// What a reader built on libzip pays at least: the parts inflated through zip_fread alone; then
// inflated and walked by TagWalk; then inflated and parsed by expat with handlers that do
// nothing. Prints key=value.
int FloorOne(const fs::path& file)
{
    const std::optional<Format> format = FormatOf(file);
    const std::vector<std::string> parts = format ? XmlParts(*format) : std::vector<std::string> {};
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr || parts.empty()) {
        std::fprintf(stderr, "%s: not a zip workbook\n", file.c_str());
        return 1;
    }
    constexpr int kChunk = 256 * 1024;
    bool ok = true;
    std::size_t tags = 0;
    const auto pass = [&](FloorPass kind) {
        const Clock::time_point start = Clock::now();
        std::vector<char> plain(kChunk);
        for (const std::string& part : parts) {
            zip_file_t* entry = zip_fopen(archive, part.c_str(), 0);
            if (entry == nullptr) {
                ok = false;
                continue;
            }
            TagWalk walk;
            XML_Parser parser = kind == FloorPass::Expat ? XML_ParserCreate(nullptr) : nullptr;
            if (parser != nullptr) {
                XML_SetElementHandler(
                    parser, [](void*, const XML_Char*, const XML_Char**) {},
                    [](void*, const XML_Char*) {});
                XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
            }
            for (;;) {
                char* buffer = parser != nullptr ? static_cast<char*>(XML_GetBuffer(parser, kChunk))
                                                 : plain.data();
                const zip_int64_t got = zip_fread(entry, buffer, kChunk);
                if (got < 0) {
                    ok = false;
                    break;
                }
                if (parser != nullptr
                    && XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
                    ok = false;
                    break;
                }
                if (kind == FloorPass::TagWalk)
                    walk.Feed(buffer, static_cast<std::size_t>(got));
                if (got == 0)
                    break;
            }
            tags += walk.Tags();
            if (parser != nullptr)
                XML_ParserFree(parser);
            zip_fclose(entry);
        }
        return SecondsSince(start);
    };
    const double inflate = pass(FloorPass::Inflate);
    const double scan = pass(FloorPass::TagWalk);
    const double expat = pass(FloorPass::Expat);
    zip_discard(archive);
    std::printf("zip=%.3f scan=%.3f expat=%.3f tags=%zu\n", inflate, scan, expat, tags);
    return ok ? 0 : 1;
}

struct ChildResult {
    int status = -1;
    double seconds = 0;
    double peakRssMb = 0;
    std::string output;
};

// Runs `argv` with its standard output into `stdoutFile` ("" captures it into `output`) and
// returns its exit status, wall time and the peak resident memory of that process alone.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& stdoutFile)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const fs::path captured
        = fs::temp_directory_path() / ("reader-bench-" + std::to_string(getpid()) + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string target = stdoutFile.empty() ? captured.string() : stdoutFile;
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    ChildResult result;
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    result.seconds = SecondsSince(start);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (stdoutFile.empty()) {
        std::ifstream in(captured);
        std::getline(in, result.output);
        std::error_code ignored;
        fs::remove(captured, ignored);
    }
    return result;
}

// The value of `key=` in a line of figures, or 0.
double Figure(const std::string& line, std::string_view key)
{
    const std::string needle = " " + std::string(key) + "=";
    const std::string padded = " " + line;
    const std::size_t at = padded.find(needle);
    return at == std::string::npos ? 0.0 : std::atof(padded.c_str() + at + needle.size());
}

// A figure with `decimals`, or "-" for one that was not measured (the XML figures of BIFF).
std::string Shown(double value, int decimals)
{
    if (value <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Options {
    int repeat = 3;
    std::vector<fs::path> files;
};

// The cores this process may run on (taskset narrows them for it and for every child).
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

void Measure(const fs::path& self, const fs::path& file, int repeat)
{
    const Format format = *FormatOf(file);
    const std::vector<std::string> parts = XmlParts(format);
    const double partsMb = UncompressedMb(file, parts);

    // Best of `repeat` for every figure: the machine is shared and noise only ever adds.
    double inflate = 0;
    if (!parts.empty()) {
        std::vector<std::string> unzip = { "unzip", "-p", file.string() };
        unzip.insert(unzip.end(), parts.begin(), parts.end());
        for (int i = 0; i < repeat; ++i) {
            const ChildResult run = RunChild(unzip, "/dev/null");
            if (run.status != 0) {
                inflate = 0;
                break;
            }
            inflate = i == 0 ? run.seconds : std::min(inflate, run.seconds);
        }
    }
    double zipFloor = 0, scanFloor = 0, expatFloor = 0;
    if (!parts.empty()) {
        for (int i = 0; i < repeat; ++i) {
            const ChildResult run = RunChild({ self.string(), "--floor", file.string() }, "");
            if (run.status != 0)
                break;
            const double zip = Figure(run.output, "zip");
            const double scan = Figure(run.output, "scan");
            const double expat = Figure(run.output, "expat");
            zipFloor = i == 0 ? zip : std::min(zipFloor, zip);
            scanFloor = i == 0 ? scan : std::min(scanFloor, scan);
            expatFloor = i == 0 ? expat : std::min(expatFloor, expat);
        }
    }

    double total = 0, load = 0, rssLoad = 0, peak = 0;
    std::string last;
    bool failed = false;
    for (int i = 0; i < repeat && !failed; ++i) {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp != nullptr && *tmp != '\0') ? std::string(tmp) : "/tmp";
        std::string templ = base + "/reader-bench-pages-XXXXXX";
        std::vector<char> buffer(templ.begin(), templ.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("cannot make a folder for the pages under " + base);
        const fs::path out(buffer.data());
        const ChildResult run
            = RunChild({ self.string(), "--convert", file.string(), "--out", out.string() }, "");
        std::error_code ignored;
        fs::remove_all(out, ignored);
        if (run.status != 0) {
            failed = true;
            last = run.output;
            break;
        }
        last = run.output;
        const auto keep
            = [i](double& best, double value) { best = i == 0 ? value : std::min(best, value); };
        keep(total, Figure(run.output, "total"));
        keep(load, Figure(run.output, "load"));
        keep(rssLoad, Figure(run.output, "rss_load"));
        keep(peak, run.peakRssMb);
    }

    const std::string name = file.filename().string();
    if (failed) {
        std::printf("%-22s FAILED  %s\n", name.c_str(), last.c_str());
        std::fflush(stdout);
        return;
    }
    const double ratio = inflate > 0 ? total / inflate : 0;
    // The goals: at most 0.7 times the inflate time on the whole machine, 1.0 times on two
    // cores; and a peak of 80 MB whatever the number of rows. BIFF has nothing to inflate, so
    // it has no time goal here.
    std::string goal = "-";
    if (format != Format::Xls && inflate > 0) {
        const bool fast = ratio <= (UsableCores() <= 2 ? 1.0 : 0.7);
        const bool lean = peak <= 80;
        goal = fast && lean ? "met" : "MISSED";
        if (!fast)
            goal += " time";
        if (!lean)
            goal += " memory";
    }
    std::printf("%-22s %8s %9s %6s %6s %7s %9.2f %8.2f %8.2f %7s %8.1f %8.1f %7.0f %7.0f  %s\n",
        name.c_str(), Shown(partsMb, 1).c_str(), Shown(inflate, 2).c_str(),
        Shown(zipFloor, 2).c_str(), Shown(scanFloor, 2).c_str(), Shown(expatFloor, 2).c_str(),
        total, load, total - load, Shown(ratio, 1).c_str(), rssLoad, peak, Figure(last, "pages"),
        Figure(last, "rows"), goal.c_str());
    std::fflush(stdout);
}

void PrintHeader()
{
    std::printf("cores usable: %d\n", UsableCores());
    std::printf("%-22s %8s %9s %6s %6s %7s %9s %8s %8s %7s %8s %8s %7s %7s  %s\n", "file",
        "parts MB", "inflate s", "zip s", "scan s", "expat s", "convert s", "load s", "walk s",
        "ratio", "load MB", "peak MB", "pages", "rows", "goal");
    std::fflush(stdout);
}

std::vector<fs::path> BenchFiles(const fs::path& argument)
{
    std::vector<fs::path> files;
    if (!fs::is_directory(argument)) {
        files.push_back(argument);
        return files;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.starts_with("price-") && FormatOf(entry.path()))
            files.push_back(entry.path());
    }
    // Smaller files first, so a slow reader shows up before the long cases.
    std::sort(files.begin(), files.end(),
        [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    return files;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: reader-bench [--repeat N] DATA_DIR|FILE...\n"
        "       reader-bench --convert FILE --out DIR\n"
        "       reader-bench --load FILE\n"
        "       reader-bench --floor FILE\n");
    return 2;
}

int Main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--convert" && args[2] == "--out")
        return ConvertOne(args[1], args[3]);
    if (args.size() == 2 && args[0] == "--load")
        return LoadOne(args[1]);
    if (args.size() == 2 && args[0] == "--floor")
        return FloorOne(args[1]);

    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--repeat" && i + 1 < args.size()) {
            options.repeat = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i].starts_with("--")) {
            return Usage();
        } else {
            for (const fs::path& file : BenchFiles(args[i]))
                options.files.push_back(file);
        }
    }
    if (options.files.empty())
        return Usage();

    const fs::path self = fs::canonical("/proc/self/exe");
    PrintHeader();
    for (const fs::path& file : options.files)
        Measure(self, file, options.repeat);
    return 0;
}

} // namespace
} // namespace quillmere

int main(int argc, char** argv)
{
    try {
        return quillmere::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reader-bench: %s\n", error.what());
        return 1;
    }
}
