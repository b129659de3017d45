/*
 * Prepares the chosen projects, converts them on one or several threads and reports the outcomes
 * in command-line order. All projects are prepared before any is converted, because the check for
 * shared output folders needs every folder beforehand. Workers draw project indexes from one
 * atomic counter and hand each outcome to an ordered collector, whose lock also guards the report.
 * The batch's status is read after the workers have been joined.
 */
#include "cli/Batch.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/ProjectJob.h"
#include "cli/Report.h"
#include "engine/Cp1251.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Pages of two projects in one folder could replace each other when they run at once.
std::optional<int> RefuseSharedFolders(const std::vector<PreparedProject>& projects)
{
    std::map<fs::path, const PreparedProject*> byFolder;
    for (const PreparedProject& project : projects) {
        // A project that failed its preparation is not converted and writes no pages, so its
        // folder cannot clash.
        if (project.failure)
            continue;
        // When the folder is already there, emplace leaves the entry alone and returns it, so
        // `place` gives the earlier project for the message.
        const auto [place, added] = byFolder.emplace(OutputFolderOf(project), &project);
        if (!added)
            return UsageError(Cp1251ToUtf8(place->second->projectFile) + " and "
                + Cp1251ToUtf8(project.projectFile) + " write into the same folder "
                + place->first.string() + "; convert them one at a time (-j 1)");
    }
    return std::nullopt;
}

// Hands outcomes to the report in command-line order, each as soon as all before it are in.
class OrderedOutcomes final {
public:
    OrderedOutcomes(Report& report, std::size_t count)
        : m_report(report)
        , m_outcomes(count)
        , m_statuses(count, 0)
    { }
    void Add(std::size_t index, ProjectOutcome outcome)
    {
        const std::lock_guard lock(m_mutex);
        m_statuses[index] = outcome.status;
        m_outcomes[index] = std::move(outcome);
        // If project 2 finishes first, it waits here. Project 0 is then reported alone, and the
        // arrival of project 1 releases both 1 and 2. Calling the report under the lock keeps the
        // lines of two projects apart.
        for (; m_next < m_outcomes.size() && m_outcomes[m_next]; ++m_next) {
            m_report.Finished(*m_outcomes[m_next]);
            m_outcomes[m_next].reset();
        }
    }
    // Called once every worker has finished.
    int Status() const
    {
        for (const int status : m_statuses)
            if (status != 0)
                return status;
        return 0;
    }

private:
    std::mutex m_mutex;
    Report& m_report;
    std::vector<std::optional<ProjectOutcome>> m_outcomes;
    // Kept apart from the outcomes, which are dropped once reported.
    std::vector<int> m_statuses;
    std::size_t m_next = 0;
};

} // namespace

BatchResult ConvertBatch(const CliOptions& options, std::vector<std::size_t> which)
{
    if (which.empty())
        for (std::size_t i = 0; i < options.projects.size(); ++i)
            which.push_back(i);
    std::vector<PreparedProject> projects;
    BatchResult result;
    for (const std::size_t index : which) {
        projects.push_back(PrepareProject(options.projects[index], options.outDir));
        // Filled before the folder check, so even a refused batch returns the inputs of its
        // projects.
        result.inputs.push_back(projects.back().inputs);
    }
    const int jobs = std::min<int>(options.jobs, static_cast<int>(projects.size()));
    if (jobs > 1) {
        if (const std::optional<int> refused = RefuseSharedFolders(projects)) {
            result.status = *refused;
            return result;
        }
    }

    Report report(options, jobs == 1);
    OrderedOutcomes outcomes(report, projects.size());
    const Writing writing = options.dryRun ? Writing::Nothing : Writing::Pages;
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        // The atomic increment gives each index to one worker alone, so ConvertProject may change
        // its project without a lock.
        for (std::size_t i; (i = next++) < projects.size();) {
            ConversionHooks hooks;
            if (report.Streamed()) { // one project at a time: the report needs no lock
                hooks.pageWritten = [&](std::string_view path) { report.PageWritten(path); };
                hooks.progress = [&](std::int64_t rows) { report.Progress(rows); };
            }
            outcomes.Add(i, ConvertProject(projects[i], writing, hooks));
        }
    };
    if (jobs == 1) {
        work();
    } else {
        // Leaving this block destroys the vector, and each jthread joins as it goes; that is why
        // Status can read without the lock.
        std::vector<std::jthread> workers;
        for (int i = 0; i < jobs; ++i)
            workers.emplace_back(work);
    }
    result.status = outcomes.Status();
    return result;
}

} // namespace quillmere
