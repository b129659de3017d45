#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/RunParameters.h"
#include "tests/support/TestSupport.h"

namespace quillmere {

// What a finished run of the program printed and returned.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::filesystem::path SourceFolder();

// Starts `args` (a program's path first) with its standard output and error written to the files
// given; -1 when it cannot start.
pid_t StartProcess(std::vector<std::string> args, const std::filesystem::path& outFile,
    const std::filesystem::path& errFile);

// The program started with its output in files of `dir`, from the current folder.
class RunningCli final {
public:
    RunningCli(const TempDir& dir, std::vector<std::string> args);
    ~RunningCli();
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    std::string Out() const;
    std::string Err() const;
    // Waits until stderr (or stdout, with `inOut`) holds `count` lines containing `text`, at
    // most `limit`; true if so.
    bool WaitForLines(const std::string& text, std::size_t count, std::chrono::milliseconds limit,
        bool inOut = false);
    void Signal(int signal);
    Outcome Wait();

private:
    bool Exited(); // reaps the program once it has ended

    pid_t m_pid = -1;
    int m_status = -1;
    std::filesystem::path m_outFile;
    std::filesystem::path m_errFile;
};

// Runs the program to its end.
Outcome RunCli(const TempDir& dir, std::vector<std::string> args);

std::string FirstLine(const std::string& text);
std::vector<std::string> Lines(const std::string& text);
std::size_t CountOf(const std::string& text, const std::string& part);

// The sample project's settings with absolute paths: the sample workbook and `outDir`.
RunParameters SampleProject(const std::filesystem::path& outDir);

} // namespace quillmere
