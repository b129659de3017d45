/*
 * Turns the command line into CliOptions, or into the exit status of a run that ends there.
 * getopt_long delivers the options one by one to TakeOption, which fills a Switches record;
 * TakeProjects then takes the remaining arguments as project files and makes the checks that
 * depend on their number. Throughout, an empty optional means carry on, while a value, even 0, is
 * the status to leave with. Names are converted to Windows-1251 on the way in, and one that does
 * not fit is a usage error.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <getopt.h>
#include <string_view>
#include <thread>

#include "engine/Cp1251.h"

#ifndef QUILLMERE_VERSION
// Used when the build does not define the version.
#define QUILLMERE_VERSION "unknown"
#endif

namespace quillmere {
namespace {

constexpr int kUsageError = 2;

// The exit statuses here are a promise to scripts. Those of failed projects are worked out by
// StatusOf in cli/ProjectJob.cpp and 2 is kUsageError, so a change there has to be repeated in
// this text.
constexpr std::string_view kHelp = R"(Usage: quillmere-cli [--out DIR] PROJECT_FILE
       quillmere-cli [-j N] [--watch] [--dry-run] [--quiet] [--json] PROJECT_FILE...
       quillmere-cli --help | --version

Converts the price list of each project in full, as the desktop program does
when a project is opened and its processing is started: loads PROJECT_FILE (an
INI file in Windows-1251), checks its settings, reads the configured worksheet
of the workbook it names (.xlsx, .xlsm, .ods or .xls; only read) and writes one
HTML page per page of the price list into the output folder. A relative
workbook name or output folder in the project is taken from the folder of the
project file.

Options:
  -o, --out DIR   write the pages into DIR (which must exist) instead of the
                  project's output folder; only with one project
  -j, --jobs N    convert up to N projects at once (default: the number of
                  processors, at most the number of projects)
  -w, --watch     after the first conversion, convert a project again 300 ms
                  after its project file or workbook last changed, until Ctrl-C
  -n, --dry-run   check and read everything and print the pages that would be
                  written, but write nothing
  -q, --quiet     print no page list
      --json      instead of the page list and the messages, print one JSON
                  object a line per project on standard output (project,
                  exit_code, message, reason, pages, rows, seconds, repairs)
  -h, --help      show this help and exit
  -V, --version   show the version and exit

Output:
  Each file written (pages, and the index page and sitemap.xml when the project
  asks for them) is printed on standard output, one path a line; the files of
  one project are printed together. The final message ("Процесс
  успешно завершен" or the error's message) goes to standard error, on failure
  followed by a line with the reason when one is known; with several projects
  it starts with the project file's name. Damage mended in reading the workbook
  is told on one more line ("книга прочитана с исправлениями: ..."); it leaves
  the exit status as is. On a terminal a single run that takes longer than a
  second shows a progress line. Names on the command line are UTF-8 and must
  fit Windows-1251.

Exit status (of the first failing project in command-line order):
   0  the pages were written
   2  the command line was wrong, or two projects of a parallel batch write
      into the same folder
  10  no project file at that path
  12  a number box holds no whole number, or a required setting is missing
  13  the workbook has no worksheet of the configured name
  14  the file is no project file (a section is missing or empty)
  15  the workbook cannot be opened or read
  17  the keyword separator is longer than one character
  18  no workbook file at the configured name
  19  the pages could not be made
  20  neither a column count nor a heading row to count the columns by
  21  the sitemap's site address is no absolute http:// or https:// address
  22  the index page's name is no plain file name
  30  stopped by Ctrl-C (the pages finished stay, none is left half-written)
   1  any other failure

See quillmere-cli(1) for more.
)";

// A long option without a short letter needs a key of its own; 1000 lies beyond any char value, so
// it cannot be mistaken for a letter.
enum OptionKey : int { kJson = 1000 };

// Windows-1251 for the record; nullopt when the text holds a character the code page lacks.
std::optional<std::string> ToRecordText(std::string_view utf8)
{
    // The text is converted there and back: if the result differs from the input, something was
    // lost on the way and the name would point to another file.
    std::string cp1251 = Utf8ToCp1251(utf8);
    if (Cp1251ToUtf8(cp1251) != utf8)
        return std::nullopt;
    return cp1251;
}

std::optional<int> ParseJobs(std::string_view text)
{
    int value = 0;
    // from_chars takes no leading blank or plus sign and reports overflow as an error. It stops at
    // the first character that is no digit, so "4x" is caught by comparing `end` with the end of
    // the text, and "0" and "-3" by the lower bound.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

int DefaultJobs()
{
    // The library may return 0 when it cannot tell the number of cores; one job is then the
    // default. The cap of 1024 also keeps the value well within int.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 1024u));
}

// The options and their values; nullopt once a usage error has been reported.
struct Switches {
    CliOptions options;
    std::optional<int> jobs;
};

// Handles one option. Help and version return 0, which is a value and so ends the parsing, unlike
// the nullopt of the switches that merely set a flag. An option given twice keeps its last value.
std::optional<int> TakeOption(int option, const char* argument, Switches& s)
{
    switch (option) {
    case 'o':
        s.options.outDir = ToRecordText(argument);
        if (!s.options.outDir)
            return UsageError("the output folder's name has characters outside Windows-1251");
        // Reached by --out= or --out ''.
        if (s.options.outDir->empty())
            return UsageError("the output folder's name is empty");
        return std::nullopt;
    case 'j':
        s.jobs = ParseJobs(argument);
        if (!s.jobs)
            return UsageError(std::string("the number of jobs must be a whole number of at least "
                                          "1, not '")
                + argument + "'");
        return std::nullopt;
    case 'w':
        s.options.watch = true;
        return std::nullopt;
    case 'n':
        s.options.dryRun = true;
        return std::nullopt;
    case 'q':
        s.options.quiet = true;
        return std::nullopt;
    case kJson:
        s.options.json = true;
        return std::nullopt;
    case 'h':
        // Written by length and not as a format string, so the text may hold any character.
        std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
        return 0;
    case 'V':
        std::printf("quillmere-cli %s\n", QUILLMERE_VERSION);
        return 0;
    }
    return kUsageError;
}

// Checks what only the whole command line can tell.
std::optional<int> TakeProjects(int count, char** names, Switches& s)
{
    if (count == 0)
        return UsageError("no project file given");
    // Can be checked only here, because options may come before or after the project files and the
    // count is known once all are read.
    if (s.options.outDir && count > 1)
        return UsageError("--out takes only one project file: each project has its own folder");
    for (int i = 0; i < count; ++i) {
        std::optional<std::string> project = ToRecordText(names[i]);
        if (!project)
            return UsageError("the project file's name has characters outside Windows-1251");
        s.options.projects.push_back(std::move(*project));
    }
    // Three projects with -j 8 give 3 jobs, and a single project gives 1 whatever the machine. As
    // count is at least 1 here, so is the result, which CliOptions promises.
    s.options.jobs = std::min(s.jobs.value_or(DefaultJobs()), count);
    return std::nullopt;
}

} // namespace

int UsageError(std::string_view problem)
{
    // A string_view need not end in a zero byte, so the length is passed as the precision, which
    // printf expects as an int.
    std::fprintf(stderr, "quillmere-cli: %.*s\nTry 'quillmere-cli --help' for more information.\n",
        int(problem.size()), problem.data());
    return kUsageError;
}

// The first option that yields a status ends the parsing: --help followed by an unknown option
// prints the help and returns 0, while the reverse order reports the unknown option. Help and
// version need no project file, since TakeProjects runs after the loop.
ParsedCommandLine ParseCommandLine(int argc, char** argv)
{
    // Long names return the letter of their short form, so both spellings share one case in
    // TakeOption. The row of zeros marks the end of the table for getopt_long.
    const option options[] = {
        { "out", required_argument, nullptr, 'o' },
        { "jobs", required_argument, nullptr, 'j' },
        { "watch", no_argument, nullptr, 'w' },
        { "dry-run", no_argument, nullptr, 'n' },
        { "quiet", no_argument, nullptr, 'q' },
        { "json", no_argument, nullptr, kJson },
        { "help", no_argument, nullptr, 'h' },
        { "version", no_argument, nullptr, 'V' },
        { nullptr, 0, nullptr, 0 },
    };
    Switches switches;
    // Silences getopt's own messages; UsageError words them instead.
    opterr = 0;
    // getopt keeps its position in this global, so it is set back to the first argument before
    // each parse.
    optind = 1;
    for (;;) {
        // The leading ':' makes a missing argument come back as ':' and not as '?', so the two
        // mistakes get different messages.
        const int option = ::getopt_long(argc, argv, ":o:j:wnqhV", options, nullptr);
        if (option == -1)
            break;
        std::optional<int> status;
        if (option == ':')
            status = UsageError(std::string("option '") + argv[optind - 1] + "' needs an argument");
        else if (option == '?')
            status = UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        else
            status = TakeOption(option, optarg, switches);
        if (status)
            return { std::nullopt, *status };
    }
    // GNU getopt_long by default moves the arguments that are no options to the end, so those from
    // optind on are the project files even when options stood between them.
    if (const std::optional<int> status = TakeProjects(argc - optind, argv + optind, switches))
        return { std::nullopt, *status };
    return { std::move(switches.options), 0 };
}

} // namespace quillmere
