// Converts large generated price lists end to end, each in a child process of its own, and sets
// the time and peak memory of each beside the time that unzip takes to inflate the XML parts the
// reader has to parse. The figures go to standard output as a table; nothing is asserted.
//
//   reader-bench [--repeat N] DATA_DIR|FILE...    every price-*.xlsx/.xlsm/.ods/.xls given or found
//   reader-bench --convert FILE --out DIR          one conversion in this process (what the driver
//                                                  runs; also the thing to profile)
//   reader-bench --load FILE                       the reader alone: open, select, parse the sheet
//   reader-bench --floor FILE                      libzip inflate alone, + a tag walk, + bare expat
#include "bench/ReaderBench.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace quillmere {
namespace {

namespace fs = std::filesystem;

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

// The time unzip takes to inflate the parts, best of `repeat`; 0 when it fails.
double BestInflate(const fs::path& file, const std::vector<std::string>& parts, int repeat)
{
    std::vector<std::string> unzip = { "unzip", "-p", file.string() };
    unzip.insert(unzip.end(), parts.begin(), parts.end());
    double inflate = 0;
    for (int i = 0; i < repeat; ++i) {
        const ChildResult run = RunChild(unzip, "/dev/null");
        if (run.status != 0)
            return 0;
        inflate = i == 0 ? run.seconds : std::min(inflate, run.seconds);
    }
    return inflate;
}

struct Floors {
    double zip = 0;
    double scan = 0;
    double expat = 0;
};

Floors BestFloors(const fs::path& self, const fs::path& file, int repeat)
{
    Floors best;
    for (int i = 0; i < repeat; ++i) {
        const ChildResult run = RunChild({ self.string(), "--floor", file.string() }, "");
        if (run.status != 0)
            break;
        const double zip = Figure(run.output, "zip");
        const double scan = Figure(run.output, "scan");
        const double expat = Figure(run.output, "expat");
        best.zip = i == 0 ? zip : std::min(best.zip, zip);
        best.scan = i == 0 ? scan : std::min(best.scan, scan);
        best.expat = i == 0 ? expat : std::min(best.expat, expat);
    }
    return best;
}

// A fresh empty folder for a conversion's pages, under TMPDIR or /tmp.
fs::path NewPagesFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? std::string(tmp) : "/tmp";
    std::string templ = base + "/reader-bench-pages-XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for the pages under " + base);
    return fs::path(buffer.data());
}

struct Conversions {
    double total = 0;
    double load = 0;
    double rssLoad = 0;
    double peak = 0;
    std::string last; // the figures of the last run, or what the failed one printed
    bool failed = false;
};

Conversions BestConversions(const fs::path& self, const fs::path& file, int repeat)
{
    Conversions best;
    for (int i = 0; i < repeat; ++i) {
        const fs::path out = NewPagesFolder();
        const ChildResult run
            = RunChild({ self.string(), "--convert", file.string(), "--out", out.string() }, "");
        std::error_code ignored;
        fs::remove_all(out, ignored);
        best.last = run.output;
        if (run.status != 0) {
            best.failed = true;
            break;
        }
        const auto keep = [i](double& value, double figure) {
            value = i == 0 ? figure : std::min(value, figure);
        };
        keep(best.total, Figure(run.output, "total"));
        keep(best.load, Figure(run.output, "load"));
        keep(best.rssLoad, Figure(run.output, "rss_load"));
        keep(best.peak, run.peakRssMb);
    }
    return best;
}

// The goals: at most 0.7 times the inflate time on the whole machine, 1.0 times on two cores;
// and a peak of 80 MB whatever the number of rows. BIFF has nothing to inflate, so it has no time
// goal here.
std::string GoalOf(Format format, double inflate, double ratio, double peak)
{
    if (format == Format::Xls || inflate <= 0)
        return "-";
    const bool fast = ratio <= (UsableCores() <= 2 ? 1.0 : 0.7);
    const bool lean = peak <= 80;
    std::string goal = fast && lean ? "met" : "MISSED";
    if (!fast)
        goal += " time";
    if (!lean)
        goal += " memory";
    return goal;
}

// Best of `repeat` for every figure: the machine is shared and noise only ever adds.
void Measure(const fs::path& self, const fs::path& file, int repeat)
{
    const Format format = *FormatOf(file);
    const std::vector<std::string> parts = XmlParts(format);
    const double partsMb = UncompressedMb(file, parts);
    const double inflate = parts.empty() ? 0 : BestInflate(file, parts, repeat);
    const Floors floors = parts.empty() ? Floors {} : BestFloors(self, file, repeat);
    const Conversions run = BestConversions(self, file, repeat);

    const std::string name = file.filename().string();
    if (run.failed) {
        std::printf("%-22s FAILED  %s\n", name.c_str(), run.last.c_str());
        std::fflush(stdout);
        return;
    }
    const double ratio = inflate > 0 ? run.total / inflate : 0;
    const std::string goal = GoalOf(format, inflate, ratio, run.peak);
    std::printf("%-22s %8s %9s %6s %6s %7s %9.2f %8.2f %8.2f %7s %8.1f %8.1f %7.0f %7.0f  %s\n",
        name.c_str(), Shown(partsMb, 1).c_str(), Shown(inflate, 2).c_str(),
        Shown(floors.zip, 2).c_str(), Shown(floors.scan, 2).c_str(), Shown(floors.expat, 2).c_str(),
        run.total, run.load, run.total - run.load, Shown(ratio, 1).c_str(), run.rssLoad, run.peak,
        Figure(run.last, "pages"), Figure(run.last, "rows"), goal.c_str());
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
