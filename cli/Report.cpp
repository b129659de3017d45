/*
 * Turns conversion outcomes into terminal text or JSON lines. While a project converts, page paths
 * and a row counter may appear; Finished then prints the closing texts and restarts the clock that
 * holds the counter back. The counter sits on an unfinished stderr line, and m_progressShown
 * remembers whether one is there to erase.
 */
#include "cli/Report.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace quillmere {
namespace {

void PrintLine(std::FILE* stream, std::string_view utf8)
{
    // The view need not end in a null byte, so its length goes along as the precision.
    std::fprintf(stream, "%.*s\n", int(utf8.size()), utf8.data());
}

} // namespace

// JSON output turns streaming off, and the progress line with it. m_progressEnabled is computed
// from m_streamed, so m_streamed must stay declared before it in the class.
Report::Report(const CliOptions& options, bool streamed)
    : m_json(options.json)
    , m_quiet(options.quiet)
    , m_named(options.projects.size() > 1)
    , m_streamed(streamed && !options.json)
    , m_progressEnabled(m_streamed && ::isatty(STDERR_FILENO) == 1)
    , m_start(std::chrono::steady_clock::now())
{ }

// Erases a counter still on the terminal when a run ended without Finished, as after an exception.
Report::~Report() { ClearProgress(); }

void Report::PageWritten(std::string_view pathUtf8)
{
    if (!m_streamed || m_quiet)
        return;
    ClearProgress();
    PrintLine(stdout, pathUtf8);
    std::fflush(stdout);
}

// Redrawn now and then with \r, and erased before anything else is printed.
void Report::Progress(std::int64_t rows)
{
    if (!m_progressEnabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // After a draw at 1.00 s, a call at 1.05 s is skipped and one at 1.10 s draws again.
    if (now - m_start < std::chrono::seconds(1) || now - m_drawn < std::chrono::milliseconds(100))
        return;
    m_drawn = now;
    m_progressShown = true;
    std::fprintf(stderr, "\r\033[K%s %lld", "Обработано строк:", static_cast<long long>(rows));
    std::fflush(stderr);
}

void Report::ClearProgress()
{
    if (!m_progressShown)
        return;
    m_progressShown = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void Report::Finished(const ProjectOutcome& outcome)
{
    ClearProgress();
    m_start = std::chrono::steady_clock::now(); // the next project's second starts now
    if (m_json) {
        PrintLine(stdout, OutcomeJson(outcome));
        std::fflush(stdout);
        return;
    }
    if (!m_streamed && !m_quiet) {
        for (const std::string& page : outcome.pages)
            PrintLine(stdout, page);
    }
    // Flushed before stderr is written, so that the pages stand above the message where both
    // streams reach one terminal.
    std::fflush(stdout);
    PrintLine(stderr, m_named ? outcome.project + ": " + outcome.message : outcome.message);
    if (!outcome.reason.empty())
        PrintLine(stderr, outcome.reason);
    if (!outcome.repairs.empty())
        PrintLine(stderr, m_named ? outcome.project + ": " + outcome.repairs : outcome.repairs);
    std::fflush(stderr);
}

std::string OutcomeJson(const ProjectOutcome& outcome)
{
    nlohmann::ordered_json object;
    object["project"] = outcome.project;
    object["exit_code"] = outcome.status;
    object["message"] = outcome.message;
    // An empty reason becomes null, so the key is present either way.
    object["reason"] = outcome.reason.empty() ? nlohmann::ordered_json()
                                              : nlohmann::ordered_json(outcome.reason);
    object["pages"] = outcome.pages;
    object["rows"] = outcome.rows;
    object["seconds"] = outcome.seconds;
    object["repairs"] = outcome.repairs.empty() ? nlohmann::ordered_json()
                                                : nlohmann::ordered_json(outcome.repairs);
    // A reader's reason may quote bytes of a broken file; they must not break the line.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace quillmere
