#include "engine/PageFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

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

// Random enough that two runs, or a user's own file, never meet the same name twice in a row.
std::string TemporaryLeaf()
{
    static std::mt19937_64 generator { std::random_device {}() };
    char name[40];
    std::snprintf(
        name, sizeof name, ".quillmere-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return name;
}

} // namespace

PageFile::PageFile(std::filesystem::path finalPath)
    : m_finalPath(std::move(finalPath))
{
    const std::string finalUtf8 = m_finalPath.string();
    if (finalUtf8.find('\0') != std::string::npos)
        throw PageWriteError("a page file name may not hold a zero byte");
    if (m_finalPath.filename().string().size() > NAME_MAX)
        throw PageWriteError(Describe(m_finalPath, "cannot create page file", ENAMETOOLONG));
    const std::filesystem::path folder = m_finalPath.parent_path();
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt) {
        m_tempPath = folder / TemporaryLeaf();
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (m_fd < 0 && error != EEXIST)
            break;
    }
    if (m_fd < 0)
        throw PageWriteError(Describe(m_finalPath, "cannot create page file", error));
    m_buffer.reserve(kBufferSize);
}

PageFile::~PageFile() { Discard(); }

void PageFile::Write(std::string_view bytes)
{
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        Flush();
        if (bytes.size() >= kBufferSize) {
            m_buffer = bytes;
            Flush();
            return;
        }
    }
    m_buffer += bytes;
}

void PageFile::Flush()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw PageWriteError(Describe(m_finalPath, "cannot write page file", errno));
        }
        done += static_cast<std::size_t>(written);
    }
    m_buffer.clear();
}

void PageFile::Commit()
{
    Flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw PageWriteError(Describe(m_finalPath, "cannot write page file", errno));
    if (std::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0)
        throw PageWriteError(Describe(m_finalPath, "cannot put page file in place", errno));
    m_tempPath.clear();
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
