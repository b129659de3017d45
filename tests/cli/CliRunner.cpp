/*
 * Runs the command-line program as a child process for the tests and collects what it prints and
 * returns. StartProcess sends its output to two files, which can be read while the program is
 * still running. RunningCli keeps the process id until the child is reaped, by Exited during
 * polling or by Wait at the end; whichever comes first stores the status and sets the id to -1, so
 * that it is not signalled or waited for again. The remaining functions pick apart the collected
 * text and prepare the sample project.
 */
#include "tests/cli/CliRunner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"

extern char** environ;

namespace quillmere {

namespace fs = std::filesystem;

// Without the variable the result is the current folder at the time of the call, so it changes
// when a test moves elsewhere.
fs::path SourceFolder()
{
    const char* source = std::getenv("QUILLMERE_SOURCE");
    return source ? fs::path(source) : fs::current_path();
}

pid_t StartProcess(std::vector<std::string> args, const fs::path& outFile, const fs::path& errFile)
{
    // The pointers lead into `args`, which is taken by value so that they are writable and stay
    // valid until the spawn. The list must end with a null pointer.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as descriptor 1. O_TRUNC discards the output of an earlier run in the
    // same folder.
    posix_spawn_file_actions_addopen(
        &actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(
        &actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // argv[0] must be a path, as posix_spawn does not search PATH. It returns an error number, and
    // any failure becomes -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The file names are fixed, so two programs running at once need separate folders.
RunningCli::RunningCli(const TempDir& dir, std::vector<std::string> args)
    : m_outFile(dir.path() / "stdout.txt")
    , m_errFile(dir.path() / "stderr.txt")
{
    args.insert(args.begin(), QUILLMERE_CLI);
    m_pid = StartProcess(std::move(args), m_outFile, m_errFile);
}

RunningCli::~RunningCli()
{
    if (m_pid > 0) { // a failed test must not leave a watching program behind
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string RunningCli::Out() const { return ReadFileBytes(m_outFile); }

std::string RunningCli::Err() const { return ReadFileBytes(m_errFile); }

bool RunningCli::WaitForLines(
    const std::string& text, std::size_t count, std::chrono::milliseconds limit, bool inOut)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (CountOf(inOut ? Out() : Err(), text) < count) {
        // Counts once more after the limit or the exit, because lines may have been written since
        // the last count.
        if (std::chrono::steady_clock::now() > end || Exited())
            return CountOf(inOut ? Out() : Err(), text) >= count;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The check matters: kill with -1 would signal every process it is allowed to reach.
void RunningCli::Signal(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

bool RunningCli::Exited()
{
    // While the program runs, WNOHANG makes waitpid return 0 and the answer is false. With nothing
    // to reap, because it never started or was reaped before, the answer is true.
    int wait = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &wait, WNOHANG) != m_pid)
        return m_pid <= 0;
    m_pid = -1;
    // An end by signal becomes 128 plus its number, as in a shell: SIGKILL (9) gives 137.
    m_status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return true;
}

// Uses the stored status if Exited has already reaped the program; one that never started reports
// -1.
Outcome RunningCli::Wait()
{
    Outcome outcome;
    if (m_pid > 0) {
        int wait = 0;
        ::waitpid(m_pid, &wait, 0);
        m_pid = -1;
        m_status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    }
    outcome.status = m_status;
    outcome.out = ReadFileBytes(m_outFile);
    outcome.err = ReadFileBytes(m_errFile);
    return outcome;
}

Outcome RunCli(const TempDir& dir, std::vector<std::string> args)
{
    return RunningCli(dir, std::move(args)).Wait();
}

// Without a line break find gives npos, and the whole text is returned.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A final line break adds no empty line, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

RunParameters SampleProject(const fs::path& outDir)
{
    const fs::path sample = SourceFolder() / "examples";
    RunParameters params;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(LoadProjectFile((sample / "PriceList.ini").string(), params), ErrorCode::Success);
    params.ExcellFileName = W((sample / "PriceList.xlsx").string());
    params.OutHtmlDir = W(outDir.string());
    return params;
}

} // namespace quillmere
