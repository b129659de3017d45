#include "workbook/ScratchFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "engine/ReplaceFile.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

[[noreturn]] void ThrowFolderError(const std::string& folder, int error)
{
    if (error == ENOSPC || error == EDQUOT)
        throw WorkbookReadError(ReadFailureKind::FileUnavailable,
            "нет места во временной папке «" + folder + "» для расшифрованной книги");
    throw WorkbookReadError(ReadFailureKind::FileUnavailable,
        "не удалось записать расшифрованную книгу во временную папку «" + folder + "» ("
            + std::strerror(error) + ")");
}

} // namespace

ScratchFile::ScratchFile()
    : m_folder(TemporaryFolder())
{
    TemporaryFile file;
    if (!file.OpenNameless(m_folder) && !file.CreateNamed(m_folder))
        ThrowFolderError(m_folder, errno);
    // A descriptor of our own, then the name (if any) goes at once.
    m_fd = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    const int error = errno;
    file.Discard();
    if (m_fd < 0)
        ThrowFolderError(m_folder, error);
}

ScratchFile::~ScratchFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ScratchFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ThrowFolderError(m_folder, written == 0 ? ENOSPC : errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

int ScratchFile::Duplicate() const
{
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowFolderError(m_folder, errno);
    return fd;
}

} // namespace quillmere
