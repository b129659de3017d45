#include "engine/PageFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

#include "engine/Cp1251.h"
#include "engine/Tools.h"

namespace quillmere {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// A fuller buffer is written out before more text is converted into it.
constexpr std::size_t kLeastPiece = 4096;

constexpr std::size_t kShownNameCharacters = 100;

// A path as a message shows it: a file name of more characters gives its first ones and "…".
std::string Shown(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    std::size_t end = 0;
    for (std::size_t shown = 0; end < name.size() && shown < kShownNameCharacters; ++shown) {
        ++end;
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            ++end; // the rest of a UTF-8 character
    }
    if (end == name.size())
        return path.string();
    return (path.parent_path() / name.substr(0, end)).string() + "…";
}

std::string Describe(const std::filesystem::path& path, std::string_view what, int error)
{
    std::string message(what);
    message += " \"";
    message += Shown(path);
    message += "\": ";
    message += SystemErrorText(error);
    return message;
}

} // namespace

PageFile::PageFile(std::filesystem::path finalPath, Unfinished unfinished, Output output)
    : m_finalPath(std::move(finalPath))
    , m_output(output)
{
    if (m_finalPath.native().find('\0') != std::string::npos)
        throw PageWriteError("имя страницы не может содержать нулевой байт");
    if (m_finalPath.filename().native().size() > NAME_MAX)
        throw PageWriteError(Describe(m_finalPath, "не удалось создать страницу", ENAMETOOLONG));
    m_folder = m_finalPath.parent_path();
    // A nameless file vanishes by itself however the program ends; it needs /proc to get a name.
    static const bool canLinkNameless = ::access("/proc/self/fd", X_OK) == 0;
    if (canLinkNameless && unfinished == Unfinished::Automatic
        && !m_file.OpenNameless(m_folder)
        // Only a file system without nameless files gets the second way; other failures stand.
        && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw PageWriteError(Describe(m_finalPath, "не удалось создать страницу", errno));
    if (!m_file.IsOpen() && !m_file.CreateNamed(m_folder))
        throw PageWriteError(Describe(m_finalPath, "не удалось создать страницу", errno));
    m_buffer.reserve(kBufferSize);
}

PageFile::~PageFile() = default;

void PageFile::Write(std::string_view bytes)
{
    if (m_output == Output::AsGiven) {
        Buffer(bytes);
        return;
    }
    // Converted straight into the buffer, as much at a time as fits there even in three-byte
    // characters (and the one byte more the conversion takes), so that a text of any length,
    // such as a large index, needs no room of its own.
    while (!bytes.empty()) {
        const std::size_t room = kBufferSize - m_buffer.size();
        const std::size_t fits = room > 0 ? (room - 1) / 3 : 0;
        if (fits < std::min(bytes.size(), kLeastPiece)) {
            Flush();
            continue;
        }
        const std::size_t piece = std::min(fits, bytes.size());
        AppendCp1251AsUtf8(m_buffer, bytes.substr(0, piece));
        bytes.remove_prefix(piece);
    }
}

void PageFile::Write(const PageText& text)
{
    for (const std::string& block : text.Blocks())
        Write(block);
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
    if (!m_file.Write(bytes))
        throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", errno));
}

void PageFile::Commit()
{
    try {
        PutInPlace();
    } catch (...) {
        m_file.Discard(); // what was written goes at once, not when the object goes
        throw;
    }
}

void PageFile::PutInPlace()
{
    Flush();
    if (m_file.Path().empty()) {
        // Linked straight in when the name is free; a page of an earlier run is replaced in one
        // step through a temporary name.
        if (m_file.LinkAs(m_finalPath)) {
            if (!m_file.Close(TemporaryFile::Sync::No)) {
                const int error = errno;
                ::unlink(m_finalPath.c_str()); // the name was free, so this is only our page
                throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", error));
            }
            return;
        }
        if (errno != EEXIST || !m_file.LinkNamed(m_folder))
            throw PageWriteError(
                Describe(m_finalPath, "не удалось поставить страницу на место", errno));
    }
    if (!m_file.Close(TemporaryFile::Sync::No))
        throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", errno));
    if (!m_file.ReplaceAt(m_finalPath))
        throw PageWriteError(
            Describe(m_finalPath, "не удалось поставить страницу на место", errno));
}

void PageFile::Suspend(Waiting waiting)
{
    try {
        Flush();
        if (waiting == Waiting::Open) {
            std::string().swap(m_buffer);
            return;
        }
        if (m_file.Path().empty() && !m_file.LinkNamed(m_folder))
            throw PageWriteError(Describe(m_finalPath, "не удалось сохранить страницу", errno));
        if (!m_file.Close(TemporaryFile::Sync::No))
            throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", errno));
        std::string().swap(m_buffer);
    } catch (...) {
        m_file.Discard();
        throw;
    }
}

void PageFile::Resume()
{
    if (m_file.IsOpen()) {
        m_buffer.reserve(kBufferSize);
        return;
    }
    if (!m_file.ReopenToAppend()) {
        const int error = errno;
        m_file.Discard();
        throw PageWriteError(Describe(m_finalPath, "не удалось снова открыть страницу", error));
    }
    m_buffer.reserve(kBufferSize);
}

} // namespace quillmere
