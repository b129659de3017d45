/*
 * Takes one project from its file to a finished outcome. PrepareProject loads and validates the
 * settings, resolves the paths and stamps the input files; ConvertProject then runs the engine,
 * either into the real folder or, for a dry run, into a temporary one whose paths are reported as
 * if they were real. A failure in preparation is stored in the project and handed out by
 * ConvertProject, so callers meet failures in one place. Project data stays in Windows-1251, while
 * outcomes are in UTF-8.
 */
#include "cli/ProjectJob.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Interrupt.h"
#include "engine/Cp1251.h"
#include "engine/RunConversion.h"
#include "engine/Tools.h"
#include "project/ControlsModel.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "project/Validation.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

constexpr int kOtherFailure = 1;

// The exit status of a failure: the code without its sign, when that fits.
int StatusOf(ErrorCode code)
{
    // A code of -12 gives 12, while 0, 1 and 200 all give 1. Shells use 126 and above for their
    // own purposes, hence the limit of 125. Widening to 64 bits first keeps the negation defined
    // even for the smallest 32-bit value.
    const auto value = static_cast<std::int64_t>(code);
    const std::int64_t magnitude = value < 0 ? -value : value;
    return magnitude >= 2 && magnitude <= 125 ? static_cast<int>(magnitude) : kOtherFailure;
}

// The project name comes in Windows-1251 but the reason is already UTF-8 and is taken as it is;
// converting it again would garble it.
ProjectOutcome Failure(std::string_view project, ErrorCode code, std::string_view reasonUtf8)
{
    ProjectOutcome outcome;
    outcome.project = Cp1251ToUtf8(project);
    outcome.status = StatusOf(code);
    outcome.message = Cp1251ToUtf8(ErrorMessageFor(code));
    outcome.reason = reasonUtf8;
    return outcome;
}

// A fresh folder for a dry run's pages, removed with everything in it on every way out.
class ScratchFolder final {
public:
    // Tries TMPDIR and then /tmp, going on to the next when a base is unset, empty, outside
    // Windows-1251 or refuses the folder. mkdtemp writes the final name into `pattern`, so that
    // string is the path to keep.
    ScratchFolder()
    {
        const char* const bases[] = { std::getenv("TMPDIR"), "/tmp" };
        for (const char* base : bases) {
            if (base == nullptr || *base == '\0')
                continue;
            std::string pattern = std::string(base) + "/quillmere-dry-run-XXXXXX";
            // The engine takes the folder in Windows-1251, so the name must fit it.
            if (Cp1251ToUtf8(Utf8ToCp1251(pattern)) == pattern && ::mkdtemp(pattern.data())) {
                m_path = pattern;
                return;
            }
        }
        throw std::runtime_error("no temporary folder for a dry run can be made");
    }
    ~ScratchFolder()
    {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& PathUtf8() const { return m_path; }

private:
    std::string m_path;
};

// Stamped before it is read, so a change made while a run reads it is seen by a later look.
InputFile StampedInput(std::string_view file)
{
    std::error_code ignored;
    InputFile input { fs::absolute(Cp1251ToUtf8(file), ignored), {} };
    input.stamp = StampOf(input.path);
    return input;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the engine and gathers rows and pages from its callbacks, passing them on to the hooks that
// are set. The two prefixes are for DryRun: a page path that begins with the first is reported
// with the second in its place.
ProjectOutcome Run(PreparedProject& project, const ConversionHooks& hooks,
    std::string_view madeInUtf8 = {}, std::string_view reportedAsUtf8 = {})
{
    ProjectOutcome outcome;
    outcome.project = Cp1251ToUtf8(project.projectFile);
    std::string failure;
    RunObserver observer;
    observer.progress = [&](std::int64_t rows) {
        outcome.rows = rows;
        if (hooks.progress)
            hooks.progress(rows);
    };
    observer.pageWritten = [&](std::string_view pathUtf8) {
        std::string path(pathUtf8);
        // With "/tmp/x/" reported as "/srv/out/", the page "/tmp/x/p1.html" becomes
        // "/srv/out/p1.html". Both prefixes end in a slash, so a folder that merely starts with
        // the same letters does not match.
        if (!madeInUtf8.empty() && pathUtf8.starts_with(madeInUtf8))
            path = std::string(reportedAsUtf8) + std::string(pathUtf8.substr(madeInUtf8.size()));
        if (hooks.pageWritten)
            hooks.pageWritten(path);
        // Moved last, since the hook above still needs the path.
        outcome.pages.push_back(std::move(path));
    };
    observer.failed = [&](std::string_view reasonUtf8) { failure = reasonUtf8; };
    observer.cancelled = [] { return Interrupt::Requested(); };

    WorkbookFile workbook;
    const ErrorCode result = RunConversion(project.params, workbook, observer);
    if (!IsRunSuccess(result)) {
        // The outcome is built anew, so the pages gathered so far are not carried over; rows and
        // repairs are.
        ProjectOutcome failed = Failure(project.projectFile, result, failure);
        failed.rows = outcome.rows;
        failed.repairs = workbook.RepairsSummary();
        return failed;
    }
    outcome.message = "Процесс успешно завершен";
    outcome.repairs = workbook.RepairsSummary();
    return outcome;
}

ProjectOutcome DryRun(PreparedProject& project, const ConversionHooks& hooks)
{
    // A real run fails at its first page without a folder to write into.
    const std::string realFolder = project.params.OutHtmlDir;
    const std::string folderUtf8 = Cp1251ToUtf8(realFolder);
    // Asks for the rights to write and to enter, without creating anything. It fails for a missing
    // folder too.
    if (::access(folderUtf8.c_str(), W_OK | X_OK) != 0)
        return Failure(project.projectFile, ErrorCode::HtmlGenerationFailed,
            "quillmere-cli: no folder to write into: " + folderUtf8);
    // Declared outside the try block so that the folder lasts until the run is over.
    std::optional<ScratchFolder> scratch;
    try {
        scratch.emplace();
    } catch (const std::exception& error) {
        return Failure(project.projectFile, ErrorCode::HtmlGenerationFailed, error.what());
    }
    project.params.OutHtmlDir = Utf8ToCp1251(scratch->PathUtf8());
    ProjectOutcome outcome = Run(project, hooks, scratch->PathUtf8() + "/", folderUtf8 + "/");
    // The project names its own folder again once the run has returned.
    project.params.OutHtmlDir = realFolder;
    if (outcome.status == 0)
        outcome.message = "Проверка завершена, ничего не записано";
    return outcome;
}

} // namespace

PreparedProject PrepareProject(
    std::string_view projectFile, const std::optional<std::string>& outDir)
{
    PreparedProject project;
    project.projectFile = projectFile;
    project.started = std::chrono::steady_clock::now();
    // The project file is listed before loading, so even a project that cannot be loaded has it
    // among its inputs.
    project.inputs.push_back(StampedInput(projectFile));
    const ErrorCode loaded = LoadProjectFile(projectFile, project.params);
    if (IsFailure(loaded)) {
        project.failure
            = Failure(projectFile, loaded, "quillmere-cli: " + Cp1251ToUtf8(projectFile));
        return project;
    }
    project.loaded = true;
    // Replaced before the values are shown and validated, so the checks work from the settings the
    // run will use.
    if (outDir)
        project.params.OutHtmlDir = *outDir;

    ControlsModel controls;
    ShowValues(project.params, controls);
    // The result is examined only after the paths are resolved and the workbook is stamped. A
    // project with a wrong setting thus still lists its workbook among the inputs.
    const ValidationOutcome validated = ValidateParameters(controls, project.params, projectFile);
    // Relative paths in the project are taken from its folder; --out from the current one.
    project.params.ExcellFileName = ProjectRelativePath(project.params.ExcellFileName, projectFile);
    if (!outDir)
        project.params.OutHtmlDir = ProjectRelativePath(project.params.OutHtmlDir, projectFile);
    if (!project.params.ExcellFileName.empty())
        project.inputs.push_back(StampedInput(project.params.ExcellFileName));
    if (IsFailure(validated.result)) {
        std::string reason;
        if (validated.result == ErrorCode::WorkbookNotFound)
            reason = "quillmere-cli: " + Cp1251ToUtf8(project.params.ExcellFileName);
        project.failure = Failure(projectFile, validated.result, reason);
    }
    return project;
}

// A file that cannot be examined gives the default stamp. Size and times reveal a rewrite in
// place, and device and inode reveal another file put under the same name.
FileStamp StampOf(const fs::path& file)
{
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0)
        return {};
    const auto nanoseconds = [](const timespec& time) {
        // Seconds are widened before multiplying: 5 s and 20 ns give 5,000,000,020, which 32 bits
        // could not hold.
        return std::int64_t { time.tv_sec } * 1'000'000'000 + time.tv_nsec;
    };
    return { true, status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim),
        nanoseconds(status.st_ctim) };
}

fs::path OutputFolderOf(const PreparedProject& project)
{
    std::error_code ignored;
    const fs::path folder(Cp1251ToUtf8(project.params.OutHtmlDir));
    // Resolves links and dots as far as the path exists, so two spellings of one folder compare
    // equal in the batch's check. On an error the result is empty, and the absolute path tidied as
    // text stands in.
    fs::path canonical = fs::weakly_canonical(folder, ignored);
    return canonical.empty() ? fs::absolute(folder, ignored).lexically_normal() : canonical;
}

ProjectOutcome ConvertProject(
    PreparedProject& project, Writing writing, const ConversionHooks& hooks)
{
    ProjectOutcome outcome;
    try {
        // A stored failure comes before the stop request, so such a project keeps its own reason
        // even after Ctrl-C.
        if (project.failure)
            outcome = *project.failure;
        else if (Interrupt::Requested()) // a project of the batch not yet begun
            outcome = Failure(project.projectFile, ErrorCode::RunCancelled, {});
        else if (writing == Writing::Nothing)
            outcome = DryRun(project, hooks);
        else
            outcome = Run(project, hooks);
    } catch (const std::exception& error) { // such as memory running out; the batch goes on
        // Starts from a blank outcome so that nothing half-filled is reported.
        outcome = ProjectOutcome {};
        outcome.project = Cp1251ToUtf8(project.projectFile);
        outcome.status = kOtherFailure;
        outcome.message = std::string("quillmere-cli: ") + error.what();
    }
    // Counted from PrepareProject; in a batch this includes the wait for a free worker.
    outcome.seconds = SecondsSince(project.started);
    return outcome;
}

} // namespace quillmere
