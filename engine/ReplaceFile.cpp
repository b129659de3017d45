#include "engine/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {
namespace {

constexpr int kNameAttempts = 64;

std::filesystem::path TemporaryName(const std::filesystem::path& folder)
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    char name[40];
    std::snprintf(
        name, sizeof name, ".quillmere-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return folder / name;
}

// Tries fresh hidden names in `folder` until `take` claims one; another name is tried only when
// the one tried was taken already.
template <typename Take>
bool ClaimFreshName(const std::filesystem::path& folder, std::filesystem::path& claimed, Take take)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path name = TemporaryName(folder);
        if (take(name)) {
            claimed = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::string SelfLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links the open file `fd` in under `path`: by the descriptor itself where the kernel lets this
// process do that (for a file it opened, since Linux 6.10), which spares a path walk through
// /proc for every page; else through /proc.
bool LinkDescriptor(int fd, const std::filesystem::path& path)
{
    static std::atomic<bool> byDescriptor = true;
    const bool tried = byDescriptor.load(std::memory_order_relaxed);
    if (tried) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT) // a refusal looks like a missing folder; /proc tells them apart
            return false;
    }
    if (::linkat(AT_FDCWD, SelfLink(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (tried)
        byDescriptor.store(false, std::memory_order_relaxed);
    return true;
}

// The folder entry of a rename reaches the disk with the folder; a failure here is not fatal.
void SyncFolder(const std::filesystem::path& folder)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace

bool TemporaryFile::OpenNameless(const std::filesystem::path& folder)
{
    m_fd = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

bool TemporaryFile::CreateNamed(const std::filesystem::path& folder)
{
    return ClaimFreshName(folder, m_path, [this](const std::filesystem::path& name) {
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return m_fd >= 0;
    });
}

bool TemporaryFile::LinkNamed(const std::filesystem::path& folder)
{
    return ClaimFreshName(folder, m_path,
        [this](const std::filesystem::path& name) { return LinkDescriptor(m_fd, name); });
}

bool TemporaryFile::LinkAs(const std::filesystem::path& path) { return LinkDescriptor(m_fd, path); }

bool TemporaryFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO; // no progress: a device that takes nothing more
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool TemporaryFile::Close(Sync sync)
{
    const int fd = m_fd;
    m_fd = -1;
    const bool synced = sync == Sync::No || ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0)
        return false;
    errno = syncError;
    return synced;
}

bool TemporaryFile::RenameTo(const std::filesystem::path& path)
{
    if (std::rename(m_path.c_str(), path.c_str()) != 0)
        return false;
    m_path.clear();
    return true;
}

bool TemporaryFile::ReplaceAt(const std::filesystem::path& path, Old old)
{
    if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
        return RenameTo(path); // nothing there, or a file system that cannot swap
    // The temporary name now holds what stood at `path`. A folder is swapped back; a link or a
    // file that cannot be removed now is tried again by Discard.
    struct stat swapped { };
    if (::lstat(m_path.c_str(), &swapped) == 0 && S_ISDIR(swapped.st_mode)) {
        ::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        errno = EISDIR;
        return false;
    }
    if (old == Old::Now && ::unlink(m_path.c_str()) == 0)
        m_path.clear();
    return true;
}

bool TemporaryFile::ReopenToAppend()
{
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return m_fd >= 0;
}

void TemporaryFile::Discard() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        const auto resolved = std::filesystem::weakly_canonical(target, error);
        if (!error)
            target = resolved;
    }
    if (target.filename().empty()) {
        errno = EISDIR;
        return false;
    }
    const std::filesystem::path folder
        = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    TemporaryFile temporary;
    if (!temporary.CreateNamed(folder))
        return false;
    struct stat old { };
    if (::stat(target.c_str(), &old) == 0) {
        // The owner can be kept only by a privileged process; the others keep the mode.
        if (::geteuid() == 0 && ::fchown(temporary.Descriptor(), old.st_uid, old.st_gid) != 0)
            return false;
        if (::fchmod(temporary.Descriptor(), old.st_mode & 07777) != 0)
            return false;
    }
    if (!temporary.Write(bytes) || !temporary.Close(TemporaryFile::Sync::Yes)
        || !temporary.RenameTo(target))
        return false;
    SyncFolder(folder);
    return true;
}

} // namespace quillmere
