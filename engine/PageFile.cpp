#include "engine/PageFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "engine/Cp1251.h"

namespace quillmere {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kNameAttempts = 64;

std::string Describe(const std::filesystem::path& path, std::string_view what, int error)
{
    std::string message(what);
    message += " \"";
    message += path.string();
    message += "\": ";
    message += std::strerror(error);
    return message;
}

// Random, so that neither another run nor a user's own file meets the name twice in a row.
std::filesystem::path TemporaryName(const std::filesystem::path& folder)
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    char name[40];
    std::snprintf(
        name, sizeof name, ".quillmere-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return folder / name;
}

// Creates a file of a new random name in the folder; -1 with errno set on failure.
int CreateNamed(const std::filesystem::path& folder, std::filesystem::path& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName(folder);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Links a nameless file in under a new random name; false with errno set on failure.
bool LinkNamed(int fd, const std::filesystem::path& folder, std::filesystem::path& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName(folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

PageFile::PageFile(std::filesystem::path finalPath, Unfinished unfinished, Output output)
    : m_finalPath(std::move(finalPath))
    , m_output(output)
{
    if (m_finalPath.native().find('\0') != std::string::npos)
        throw PageWriteError("a page file name may not hold a zero byte");
    if (m_finalPath.filename().native().size() > NAME_MAX)
        throw PageWriteError(Describe(m_finalPath, "cannot create page file", ENAMETOOLONG));
    m_folder = m_finalPath.parent_path();
    // A nameless file vanishes by itself however the program ends; it needs /proc to get a name.
    static const bool canLinkNameless = ::access("/proc/self/fd", X_OK) == 0;
    if (canLinkNameless && unfinished == Unfinished::Automatic) {
        m_fd = ::open(m_folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        // Only a file system without nameless files gets the second way; other failures stand.
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw PageWriteError(Describe(m_finalPath, "cannot create page file", errno));
    }
    if (m_fd < 0) {
        m_fd = CreateNamed(m_folder, m_tempPath);
        if (m_fd < 0) {
            const int error = errno;
            m_tempPath.clear();
            throw PageWriteError(Describe(m_finalPath, "cannot create page file", error));
        }
    }
    m_buffer.reserve(kBufferSize);
}

PageFile::~PageFile() { Discard(); }

void PageFile::Write(std::string_view bytes)
{
    if (m_output == Output::Utf8)
        Buffer(Cp1251ToUtf8(bytes));
    else
        Buffer(bytes);
}

void PageFile::Buffer(std::string_view bytes)
{
    if (m_buffer.size() + bytes.size() <= kBufferSize) {
        m_buffer += bytes;
        return;
    }
    Flush();
    if (bytes.size() >= kBufferSize)
        WriteAll(bytes);
    else
        m_buffer += bytes;
}

void PageFile::Flush()
{
    WriteAll(m_buffer);
    m_buffer.clear();
}

void PageFile::WriteAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw PageWriteError(Describe(m_finalPath, "cannot write page file", errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PageFile::Commit()
{
    try {
        PutInPlace();
    } catch (...) {
        Discard(); // what was written goes at once, not when the object goes
        throw;
    }
}

void PageFile::PutInPlace()
{
    Flush();
    if (m_tempPath.empty()) {
        // Linked straight in when the name is free; a page of an earlier run is replaced in one
        // step through a temporary name.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_finalPath.c_str(), AT_SYMLINK_FOLLOW)
            == 0) {
            const int fd = m_fd;
            m_fd = -1;
            if (::close(fd) != 0) {
                const int error = errno;
                ::unlink(m_finalPath.c_str()); // the name was free, so this is only our page
                throw PageWriteError(Describe(m_finalPath, "cannot write page file", error));
            }
            return;
        }
        if (errno != EEXIST || !LinkNamed(m_fd, m_folder, m_tempPath)) {
            const int error = errno;
            m_tempPath.clear();
            throw PageWriteError(Describe(m_finalPath, "cannot put page file in place", error));
        }
    }
    Close();
    if (std::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0)
        throw PageWriteError(Describe(m_finalPath, "cannot put page file in place", errno));
    m_tempPath.clear();
}

void PageFile::Suspend()
{
    try {
        Flush();
        if (m_tempPath.empty() && !LinkNamed(m_fd, m_folder, m_tempPath)) {
            const int error = errno;
            m_tempPath.clear();
            throw PageWriteError(Describe(m_finalPath, "cannot keep page file", error));
        }
        Close();
        std::string().swap(m_buffer);
    } catch (...) {
        Discard();
        throw;
    }
}

void PageFile::Resume()
{
    m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        Discard();
        throw PageWriteError(Describe(m_finalPath, "cannot reopen page file", error));
    }
    m_buffer.reserve(kBufferSize);
}

void PageFile::Close()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw PageWriteError(Describe(m_finalPath, "cannot write page file", errno));
}

void PageFile::Discard() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

} // namespace quillmere
