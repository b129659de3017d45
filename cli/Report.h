#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "cli/CliOptions.h"
#include "cli/ProjectJob.h"

namespace quillmere {

// Prints what conversions come to, in the form the options ask for: page paths on stdout and
// the final message on stderr, or one JSON object a line per project on stdout. Not
// thread-safe: the batch calls it from one thread at a time.
class Report final {
public:
    // `streamed`: pages are printed as they are written (one project at a time) rather than
    // together with the outcome.
    Report(const CliOptions& options, bool streamed);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    bool Streamed() const { return m_streamed; }
    void PageWritten(std::string_view pathUtf8);
    // A progress line on a terminal, shown once a run has taken a second.
    void Progress(std::int64_t rows);
    void Finished(const ProjectOutcome& outcome);

private:
    void ClearProgress();

    bool m_json;
    bool m_quiet;
    bool m_named; // final messages start with the project's name
    bool m_streamed;
    bool m_progressEnabled;
    bool m_progressShown = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawn {};
};

// The outcome as one JSON object, on one line, without its line break.
std::string OutcomeJson(const ProjectOutcome& outcome);

} // namespace quillmere
