#include "project/PatchedIniFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Cp1251.h"
#include "project/Validation.h"

namespace quillmere {
namespace {

std::filesystem::path PathOf(std::string_view fileName)
{
    return std::filesystem::path(Cp1251ToUtf8(fileName));
}

enum class FileState { Missing, Read, Unreadable };

// Reads a regular file whole; anything else that stands at the path is unreadable.
FileState ReadWholeFile(const std::filesystem::path& path, std::string& text)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return FileState::Missing;
    if (status.type() != std::filesystem::file_type::regular)
        return FileState::Unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FileState::Unreadable;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? FileState::Unreadable : FileState::Read;
}

IniLines ReadLines(std::string_view fileName)
{
    std::string text;
    ReadWholeFile(PathOf(fileName), text);
    return IniLines::Parse(text);
}

// Closes the descriptor and removes the temporary file unless the rename took it over.
class TemporaryFile {
public:
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    bool Create(const std::filesystem::path& folder, const std::string& baseName)
    {
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path
                = (folder / ("." + baseName + "." + std::to_string(random() % 1000000) + ".tmp"))
                      .string();
            // 0666 under the umask, as a file that a plain create would give.
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    bool Write(std::string_view text)
    {
        while (!text.empty()) {
            const ssize_t written = ::write(m_fd, text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    bool Finish()
    {
        const int fd = m_fd;
        m_fd = -1;
        const bool synced = ::fsync(fd) == 0;
        return ::close(fd) == 0 && synced;
    }
    int Descriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    void Release() { m_path.clear(); }

private:
    int m_fd = -1;
    std::string m_path;
};

// Puts `text` in place of the file in one rename, so a reader sees the old or the new text
// and a failure leaves the old one. A symbolic link stays and its target gets the text.
void ReplaceFile(std::string_view fileName, std::string_view text)
{
    std::filesystem::path target = PathOf(fileName);
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        const auto resolved = std::filesystem::weakly_canonical(target, error);
        if (!error)
            target = resolved;
    }
    if (target.filename().empty())
        throw IniWriteError(fileName);
    const std::filesystem::path folder
        = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    TemporaryFile temporary;
    if (!temporary.Create(folder, target.filename().string()))
        throw IniWriteError(fileName);
    struct stat old { };
    if (::stat(target.c_str(), &old) == 0) {
        // The owner can be kept only by a privileged process; the others keep the mode.
        if (::geteuid() == 0 && ::fchown(temporary.Descriptor(), old.st_uid, old.st_gid) != 0)
            throw IniWriteError(fileName);
        if (::fchmod(temporary.Descriptor(), old.st_mode & 07777) != 0)
            throw IniWriteError(fileName);
    }
    if (!temporary.Write(text) || !temporary.Finish())
        throw IniWriteError(fileName);
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0)
        throw IniWriteError(fileName);
    temporary.Release();
    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace

IniWriteError::IniWriteError(std::string_view fileName)
    : std::runtime_error("Unable to write to " + std::string(fileName))
{ }

TCustomIniFile::TCustomIniFile(std::string fileName)
    : m_fileName(std::move(fileName))
{ }

std::int32_t TCustomIniFile::ReadInteger(
    std::string_view section, std::string_view key, std::int32_t defaultValue)
{
    std::string text = ReadString(section, key, "");
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        text.replace(0, 2, "$");
    return ParseInteger(text).value_or(defaultValue);
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue)
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteInteger(
    std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section)
{
    return ReadLines(FileName()).SectionExists(section);
}

std::string TIniFile::ReadString(
    std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return ReadLines(FileName()).Value(section, key).value_or(std::string(defaultValue));
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string text;
    if (ReadWholeFile(PathOf(FileName()), text) == FileState::Unreadable)
        throw IniWriteError(FileName());
    IniLines lines = IniLines::Parse(text);
    lines.SetValue(section, key, value);
    ReplaceFile(FileName(), lines.Text());
}

TMemIniFile::TMemIniFile(std::string fileName)
    : TCustomIniFile(std::move(fileName))
{
    std::string text;
    m_unreadable = ReadWholeFile(PathOf(FileName()), text) == FileState::Unreadable;
    m_lines = IniLines::Parse(text);
}

bool TMemIniFile::SectionExists(std::string_view section) { return m_lines.SectionExists(section); }

std::string TMemIniFile::ReadString(
    std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return m_lines.Value(section, key).value_or(std::string(defaultValue));
}

void TMemIniFile::WriteString(
    std::string_view section, std::string_view key, std::string_view value)
{
    m_lines.SetValue(section, key, value);
}

void TMemIniFile::UpdateFile()
{
    if (m_unreadable)
        throw IniWriteError(FileName());
    ReplaceFile(FileName(), m_lines.Text());
}

} // namespace quillmere
