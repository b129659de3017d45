/*
 * Keeps a temporary file reachable only through descriptors. The constructor tries a nameless file
 * and falls back to a named one that it unlinks, Write appends to it, and Duplicate gives out
 * further descriptors. Failures of these calls end in ThrowFolderError, which words a full disk or
 * quota apart from the rest.
 */
#include "workbook/ScratchFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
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

ScratchFile::ScratchFile(ScratchKind kind)
    : m_folder(TemporaryFolder())
{
    // Open for reading too, since the file is read back through its descriptor, and for its
    // owner alone: it holds what the password kept.
    if (kind == ScratchKind::Nameless)
        m_fd = ::open(m_folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    // Still -1 after any failed open, or when Named was asked for: both take the path below.
    if (m_fd >= 0)
        return;
    std::string name = m_folder + "/.quillmere-scratch-XXXXXX";
    // Replaces the X's in name itself, which unlink then needs.
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        ThrowFolderError(m_folder, errno);
    ::unlink(name.c_str());
}

ScratchFile::~ScratchFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ScratchFile::Write(std::string_view bytes)
{
    // A write may take only part of the bytes, so the rest goes round again.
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
