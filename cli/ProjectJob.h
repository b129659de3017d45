#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RunParameters.h"

namespace quillmere {

// What one project's conversion came to, as it is reported. Texts are UTF-8.
struct ProjectOutcome {
    std::string project; // the file name as given
    int status = 0;      // the exit status: 0, or the error code without its sign
    std::string message; // the final message
    std::string reason;  // empty when none is known
    // Damage the workbook reader mended, "книга прочитана с исправлениями: ...", told once after
    // the message without changing the status; empty when none was.
    std::string repairs;
    std::vector<std::string> pages; // each page written (or, in a dry run, that would be)
    std::int64_t rows = 0;          // worksheet rows walked
    double seconds = 0;
};

// What one look at a file finds; two looks differ when it was written, replaced, made or
// removed in between.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& file);

// A file a project is made from, absolute, UTF-8, with its stamp from just before it was read.
struct InputFile {
    std::filesystem::path path;
    FileStamp stamp;
};

// A project loaded and checked, ready to convert, or the outcome of its failure to get there.
struct PreparedProject {
    std::string projectFile; // Windows-1251, as given
    RunParameters params;
    bool loaded = false; // params hold the project's settings
    std::optional<ProjectOutcome> failure;
    std::chrono::steady_clock::time_point started;
    // The project file, and the workbook once the project has been read.
    std::vector<InputFile> inputs;
};

// Loads and validates the project; `outDir` (Windows-1251) replaces its output folder.
PreparedProject PrepareProject(
    std::string_view projectFile, const std::optional<std::string>& outDir);

// The output folder of a loaded project, in a form that compares equal for one folder.
std::filesystem::path OutputFolderOf(const PreparedProject& project);

// What a caller sees while a conversion works; either may be empty. Called on the thread that
// converts.
struct ConversionHooks {
    std::function<void(std::string_view pagePathUtf8)> pageWritten;
    std::function<void(std::int64_t rowsWalked)> progress;
};

enum class Writing { Pages, Nothing };

// Converts a prepared project (or passes its failure on). With Writing::Nothing the pages are
// made in a temporary folder that is removed afterwards, so the run reads and checks all a real
// one does; the paths reported are those in the project's own output folder.
ProjectOutcome ConvertProject(
    PreparedProject& project, Writing writing, const ConversionHooks& hooks = {});

} // namespace quillmere
