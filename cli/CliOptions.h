#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmere {

// What the command line asks for. Texts are Windows-1251, as the project layer takes them.
struct CliOptions {
    std::vector<std::string> projects; // in command-line order, at least one
    std::optional<std::string> outDir; // only with a single project
    int jobs = 1;                      // projects converted at once, 1..projects.size()
    bool watch = false;
    bool dryRun = false;
    bool quiet = false;
    bool json = false;
};

// Either the options to act on, or the exit status of a command line already dealt with
// (help, version, or a usage error whose one-line message and hint went to stderr).
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    int status = 0;
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The exit status of a command line that cannot be carried out; its message, naming the
// program, and the hint go to stderr.
int UsageError(std::string_view problem);

} // namespace quillmere
