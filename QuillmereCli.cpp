// The command-line program: opens a project file and converts its price list in full, as the
// desktop program does for "Открыть проект" followed by "Начать обрботку" > "Полную".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <getopt.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/Cp1251.h"
#include "engine/RunConversion.h"
#include "engine/Tools.h"
#include "project/ControlsModel.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "project/Validation.h"
#include "workbook/WorkbookFile.h"

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "unknown"
#endif

namespace quillmere {
namespace {

constexpr int kUsageError = 2;
constexpr int kOtherFailure = 1;

constexpr std::string_view kHelp = R"(Usage: quillmere-cli [--out DIR] PROJECT_FILE
       quillmere-cli --help | --version

Converts the price list of a project in full, as the desktop program does when
a project is opened and its processing is started: loads PROJECT_FILE (an INI
file in Windows-1251), checks its settings, reads the configured worksheet of
the workbook it names (.xlsx, .xlsm, .ods or .xls; only read) and writes one
HTML page per page of the price list into the output folder. A relative
workbook name in the project is taken from the current folder.

Options:
  -o, --out DIR   write the pages into DIR (which must exist) instead of the
                  project's output folder
  -h, --help      show this help and exit
  -V, --version   show the version and exit

Output:
  Each page file written is printed on standard output, one path a line. The
  final message ("Процесс успешно завершен" or the error's message) goes to
  standard error, on failure followed by a line with the reason when one is
  known. On a terminal a run that takes longer than a second shows a progress
  line. Names on the command line are UTF-8 and must fit Windows-1251.

Exit status:
   0  the pages were written
   2  the command line was wrong
  10  no project file at that path
  12  a number box holds no whole number, or a required setting is missing
  13  the workbook has no worksheet of the configured name
  14  the file is no project file (a section is missing or empty)
  15  the workbook cannot be opened or read
  17  the keyword separator is longer than one character
  18  no workbook file at the configured name
  19  the pages could not be made
  20  neither a column count nor a heading row to count the columns by
   1  any other failure

See quillmere-cli(1) for more.
)";

void PrintError(std::string_view utf8)
{
    std::fprintf(stderr, "%.*s\n", int(utf8.size()), utf8.data());
}

int UsageError(std::string_view problem)
{
    std::fprintf(stderr, "quillmere-cli: %.*s\nTry 'quillmere-cli --help' for more information.\n",
        int(problem.size()), problem.data());
    return kUsageError;
}

// The exit status of a failure: the code without its sign, when that fits.
int StatusOf(ErrorCode code)
{
    const auto value = static_cast<std::int64_t>(code);
    const std::int64_t magnitude = value < 0 ? -value : value;
    return magnitude >= 2 && magnitude <= 125 ? static_cast<int>(magnitude) : kOtherFailure;
}

int Fail(ErrorCode code, std::string_view reasonUtf8 = {})
{
    PrintError(Cp1251ToUtf8(ErrorMessageFor(code)));
    if (!reasonUtf8.empty())
        PrintError(reasonUtf8);
    return StatusOf(code);
}

// Windows-1251 for the record; nullopt when the text holds a character the code page lacks.
std::optional<std::string> ToRecordText(std::string_view utf8)
{
    std::string cp1251 = Utf8ToCp1251(utf8);
    if (Cp1251ToUtf8(cp1251) != utf8)
        return std::nullopt;
    return cp1251;
}

// A progress line on a terminal, shown once a run has taken a second, redrawn now and then
// with \r and erased before anything else is printed and at the end.
class ProgressLine {
public:
    ProgressLine()
        : m_enabled(::isatty(STDERR_FILENO) == 1)
        , m_start(std::chrono::steady_clock::now())
    { }
    void Update(std::int64_t rows)
    {
        if (!m_enabled)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_start < std::chrono::seconds(1)
            || now - m_drawn < std::chrono::milliseconds(100))
            return;
        m_drawn = now;
        m_shown = true;
        std::fprintf(stderr, "\r\033[K%s %lld", "Обработано строк:", static_cast<long long>(rows));
        std::fflush(stderr);
    }
    void Clear()
    {
        if (!m_shown)
            return;
        m_shown = false;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawn {};
};

int Convert(std::string_view projectFile, const std::optional<std::string>& outDir)
{
    RunParameters params;
    const ErrorCode loaded = LoadProjectFile(projectFile, params);
    if (IsFailure(loaded))
        return Fail(loaded, "quillmere-cli: " + Cp1251ToUtf8(projectFile));
    if (outDir)
        params.OutHtmlDir = *outDir;

    ControlsModel controls;
    ShowValues(params, controls);
    const ValidationOutcome validated = ValidateParameters(controls, params);
    if (IsFailure(validated.result)) {
        std::string reason;
        if (validated.result == ErrorCode::WorkbookNotFound)
            reason = "quillmere-cli: " + Cp1251ToUtf8(params.ExcellFileName);
        return Fail(validated.result, reason);
    }

    ProgressLine progress;
    std::string failure;
    RunObserver observer;
    observer.progress = [&](std::int64_t rows) { progress.Update(rows); };
    observer.pageWritten = [&](std::string_view pagePathUtf8) {
        progress.Clear();
        std::fprintf(stdout, "%.*s\n", int(pagePathUtf8.size()), pagePathUtf8.data());
        std::fflush(stdout);
    };
    observer.failed = [&](std::string_view reasonUtf8) { failure = reasonUtf8; };

    WorkbookFile workbook;
    const ErrorCode result = RunConversion(params, workbook, observer);
    progress.Clear();
    if (!IsRunSuccess(result))
        return Fail(result, failure);
    PrintError("Процесс успешно завершен");
    return EXIT_SUCCESS;
}

int Main(int argc, char** argv)
{
    const option options[] = {
        { "out", required_argument, nullptr, 'o' },
        { "help", no_argument, nullptr, 'h' },
        { "version", no_argument, nullptr, 'V' },
        { nullptr, 0, nullptr, 0 },
    };
    std::optional<std::string> outDir;
    opterr = 0;
    for (;;) {
        const int previous = optind;
        const int option = ::getopt_long(argc, argv, ":o:hV", options, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'o':
            outDir = ToRecordText(optarg);
            if (!outDir)
                return UsageError("the output folder's name has characters outside Windows-1251");
            if (outDir->empty())
                return UsageError("the output folder's name is empty");
            break;
        case 'h':
            std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
            return EXIT_SUCCESS;
        case 'V':
            std::printf("quillmere-cli %s\n", QUILLMERE_VERSION);
            return EXIT_SUCCESS;
        case ':':
            return UsageError(std::string("option '") + argv[previous] + "' needs an argument");
        default:
            return UsageError(std::string("unknown option '") + argv[previous] + "'");
        }
    }
    if (argc - optind != 1)
        return UsageError(
            argc == optind ? "no project file given" : "only one project file is taken");
    const std::optional<std::string> projectFile = ToRecordText(argv[optind]);
    if (!projectFile)
        return UsageError("the project file's name has characters outside Windows-1251");
    return Convert(*projectFile, outDir);
}

} // namespace
} // namespace quillmere

int main(int argc, char** argv)
{
    try {
        return quillmere::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillmere-cli: %s\n", error.what());
        return 1;
    }
}
