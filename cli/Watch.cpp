/*
 * Keeps projects converted as their input files change. Watcher::Run alternates between a batch
 * and a wait: the batch returns the files it read with their stamps, FolderWatch puts inotify
 * watches on the folders around them, and the paths it reports are matched back to project indexes
 * for the next batch. Those indexes refer to the order of options.projects throughout. An empty
 * list of indexes is the signal to stop.
 */
#include "cli/Watch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include "cli/Batch.h"
#include "cli/Interrupt.h"
#include "engine/Cp1251.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counted from the latest relevant change, so a file saved in several steps starts one run rather
// than several.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr int kUsageError = 2;

// Owns one descriptor and closes it at the end; a copy would close the same number twice, hence
// none is allowed.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
        // Throwing here means the destructor does not run, so a negative descriptor is not passed
        // to close.
        if (fd < 0)
            throw std::runtime_error(
                std::string("cannot watch for changes: ") + std::strerror(errno));
    }
    ~FileDescriptor() { ::close(m_fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Whether `changed` is `input` itself or a folder on its way.
bool Touches(const fs::path& changed, const fs::path& input)
{
    // "/a/b" touches "/a/b/x" because a slash follows the prefix, but not "/a/bc/x". The root
    // already ends with a slash and so touches any absolute path. Past the equality test a
    // matching prefix is shorter than the input, which keeps the index in range.
    const std::string& c = changed.native();
    const std::string& i = input.native();
    return i == c || (i.starts_with(c) && (c.ends_with('/') || i[c.size()] == '/'));
}

// The folders that hold the watched files, or their nearest existing parent while they are
// missing. Changes are reported as the paths they touched.
class FolderWatch final {
public:
    // Non-blocking, because Changes reads until the queue is empty and would otherwise hang on its
    // last read.
    FolderWatch()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    { }
    int Descriptor() const { return m_fd.Get(); }

    void Watch(const fs::path& file)
    {
        std::error_code error;
        // The folder is watched, not the file: a watch follows the inode, and a rename over the
        // file would leave it on the old one. For a missing folder the climb ends at an existing
        // one or at the root.
        fs::path folder = file.parent_path();
        while (!fs::is_directory(folder, error) && folder.has_relative_path())
            folder = folder.parent_path();
        if (m_watched.contains(folder))
            return;
        constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE
            | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        const int wd = ::inotify_add_watch(m_fd.Get(), folder.c_str(), kMask);
        if (wd < 0)
            return; // the folder vanished meanwhile; the next run watches again
        m_folders[wd] = folder;
        m_watched.insert(folder);
    }

    // What changed since the last call; the root folder when events were lost.
    std::vector<fs::path> Changes()
    {
        std::vector<fs::path> changes;
        // A read fails when the next event does not fit, so there is room for 16 events with names
        // of the greatest length. The alignment allows the cast to inotify_event below.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t size = ::read(m_fd.Get(), buffer, sizeof buffer);
            if (size <= 0)
                return changes;
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in length: the name, with its padding, follows the fixed part and is
                // counted in len.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                Take(*event, changes);
            }
        }
    }

private:
    void Take(const inotify_event& event, std::vector<fs::path>& changes)
    {
        // Must come before the lookup, since an overflow event carries no watch descriptor. The
        // root path touches all inputs, so all projects are converted again.
        if (event.mask & IN_Q_OVERFLOW) {
            changes.emplace_back("/");
            return;
        }
        // Events may still be queued for a watch already forgotten.
        const auto folder = m_folders.find(event.wd);
        if (folder == m_folders.end())
            return;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            changes.push_back(folder->second);
            if (event.mask & IN_IGNORED) {
                // The kernel has dropped this watch. Forgetting the folder lets a later Watch add
                // it anew, or its nearest existing parent.
                m_watched.erase(folder->second);
                m_folders.erase(folder);
            }
            return;
        }
        if (event.len > 0)
            changes.push_back(folder->second / event.name);
    }

    FileDescriptor m_fd;
    std::map<int, fs::path> m_folders;
    std::set<fs::path> m_watched;
};

void PrintRunLine(const CliOptions& options, const std::vector<std::size_t>& which)
{
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string names;
    for (const std::size_t index : which)
        names += (names.empty() ? "" : ", ") + Cp1251ToUtf8(options.projects[index]);
    std::fprintf(stderr, "[%s] Преобразование: %s\n", stamp, names.c_str());
    std::fflush(stderr);
}

// The watch loop: a batch, then the wait for the changes that start the next one.
class Watcher final {
public:
    explicit Watcher(const CliOptions& options)
        : m_options(options)
        , m_inputs(options.projects.size())
    { }

    int Run()
    {
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < m_options.projects.size(); ++i)
            which.push_back(i);
        for (bool first = true; !which.empty(); first = false) {
            PrintRunLine(m_options, which);
            const BatchResult result = ConvertBatch(m_options, which);
            // Later batches with this status do not end the watch.
            if (first && result.status == kUsageError)
                return result.status;
            // Results are in the order of `which`: for projects 2 and 5, inputs[0] belongs to
            // project 2 and inputs[1] to project 5. Projects outside this batch keep their earlier
            // files.
            for (std::size_t k = 0; k < which.size() && k < result.inputs.size(); ++k)
                m_inputs[which[k]] = result.inputs[k];
            // Done for all projects after each batch, as a folder missing before may exist by now;
            // folders already watched are skipped.
            for (const std::vector<InputFile>& files : m_inputs)
                for (const InputFile& file : files)
                    m_watch.Watch(file.path);
            // The stamps are compared after the watches are set. In the opposite order, a change
            // between the two steps would go unnoticed.
            which = WaitForChanges(ChangedSinceRead());
        }
        std::fputs("Наблюдение завершено\n", stderr);
        return 0;
    }

private:
    // A change made after a run read a file but before the file was watched has no event; a
    // fresh look at each file shows it.
    std::set<std::size_t> ChangedSinceRead() const
    {
        std::set<std::size_t> changed;
        for (std::size_t i = 0; i < m_inputs.size(); ++i)
            for (const InputFile& file : m_inputs[i])
                if (StampOf(file.path) != file.stamp)
                    changed.insert(i);
        return changed;
    }

    // The projects whose files changed (`changed` those known already), once none has changed
    // for the settling time; none when a stop was asked for first.
    std::vector<std::size_t> WaitForChanges(std::set<std::size_t> changed)
    {
        // Without a value nothing has changed yet, and poll waits with no time limit.
        std::optional<Clock::time_point> settled;
        if (!changed.empty())
            settled = Clock::now() + kSettleTime;
        while (!settled || Clock::now() < *settled) {
            int timeout = -1;
            if (settled) {
                // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and a busy
                // loop until the deadline.
                const auto left
                    = std::chrono::ceil<std::chrono::milliseconds>(*settled - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            pollfd waits[]
                = { { Interrupt::Descriptor(), POLLIN, 0 }, { m_watch.Descriptor(), POLLIN, 0 } };
            if (::poll(waits, 2, timeout) < 0 && errno != EINTR)
                throw std::runtime_error(
                    std::string("cannot watch for changes: ") + std::strerror(errno));
            // Also reached when a signal interrupted poll. Changes gathered so far are dropped.
            if (waits[0].revents & POLLIN || Interrupt::Requested())
                return {};
            for (const fs::path& path : m_watch.Changes())
                for (std::size_t i = 0; i < m_inputs.size(); ++i)
                    for (const InputFile& file : m_inputs[i])
                        if (Touches(path, file.path)) {
                            changed.insert(i);
                            // Changes at 0 and 200 ms start the run at about 500 ms.
                            settled = Clock::now() + kSettleTime;
                        }
        }
        return { changed.begin(), changed.end() };
    }

    // Held by reference, so the options must outlive the watcher.
    const CliOptions& m_options;
    FolderWatch m_watch;
    std::vector<std::vector<InputFile>> m_inputs; // per project, from its last run
};

} // namespace

int WatchAndConvert(const CliOptions& options) { return Watcher(options).Run(); }

} // namespace quillmere
