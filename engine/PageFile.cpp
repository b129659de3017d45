#include "engine/PageFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

#include "engine/Cp1251.h"
#include "engine/Tools.h"

namespace quillmere {
namespace {

// Room for a whole page of the usual size even in its longest UTF-8 form, so that it goes to the
// file in one write: each more write of a page costs more in the file system than the copy.
constexpr std::size_t kBufferSize = std::size_t { 256 } << 10;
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
}

PageFile::~PageFile() = default;

void PageFile::Write(std::string_view bytes)
{
    if (m_output == Output::AsGiven) {
        Buffer(bytes);
        return;
    }
    // Converted straight into the buffer, as much at a time as fits there even in three-byte
    // characters, so that a text of any length, such as a large index, needs no room of its own.
    while (!bytes.empty()) {
        const std::size_t room = kBufferSize - m_size;
        const std::size_t fits = room > 0 ? (room - 1) / 3 : 0;
        if (fits < std::min(bytes.size(), kLeastPiece)) {
            Flush();
            continue;
        }
        const std::size_t piece = std::min(fits, bytes.size());
        char* const end = WriteCp1251AsUtf8(bytes.substr(0, piece), Room());
        m_size = static_cast<std::size_t>(end - m_buffer.get());
        bytes.remove_prefix(piece);
    }
}

void PageFile::Write(const PageText& text)
{
    for (const std::string& block : text.Blocks())
        Write(block);
}

char* PageFile::Room()
{
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return m_buffer.get() + m_size;
}

void PageFile::Buffer(std::string_view bytes)
{
    if (m_size + bytes.size() > kBufferSize)
        Flush();
    if (bytes.size() >= kBufferSize) {
        WriteAll(bytes);
        return;
    }
    std::memcpy(Room(), bytes.data(), bytes.size());
    m_size += bytes.size();
}

void PageFile::Flush()
{
    if (m_size == 0)
        return;
    WriteAll({ m_buffer.get(), m_size });
    m_size = 0;
}

void PageFile::WriteAll(std::string_view bytes)
{
    if (!m_file.Write(bytes))
        throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", errno));
}

void PageFile::Commit(TemporaryFile::Old old)
{
    try {
        PutInPlace(old);
    } catch (...) {
        m_file.Discard(); // what was written goes at once, not when the object goes
        throw;
    }
}

void PageFile::PutInPlace(TemporaryFile::Old old)
{
    // Whether the pages put in place lately met names taken by an earlier run, as a run into
    // the same folder again does for every page: those go straight through a temporary name.
    static std::atomic<bool> namesTaken = false;
    Flush();
    if (m_file.Path().empty()) {
        // Linked straight in when the name is free; a page of an earlier run is replaced in one
        // step through a temporary name.
        if (!namesTaken.load(std::memory_order_relaxed)) {
            if (m_file.LinkAs(m_finalPath)) {
                if (!m_file.Close(TemporaryFile::Sync::No)) {
                    const int error = errno;
                    ::unlink(m_finalPath.c_str()); // the name was free, so this is only our page
                    throw PageWriteError(
                        Describe(m_finalPath, "не удалось записать страницу", error));
                }
                return;
            }
            if (errno != EEXIST)
                throw PageWriteError(
                    Describe(m_finalPath, "не удалось поставить страницу на место", errno));
            namesTaken.store(true, std::memory_order_relaxed);
        }
        if (!m_file.LinkNamed(m_folder))
            throw PageWriteError(
                Describe(m_finalPath, "не удалось поставить страницу на место", errno));
    }
    if (!m_file.Close(TemporaryFile::Sync::No))
        throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", errno));
    if (!m_file.ReplaceAt(m_finalPath, old))
        throw PageWriteError(
            Describe(m_finalPath, "не удалось поставить страницу на место", errno));
    if (old == TemporaryFile::Old::Later && m_file.Path().empty())
        namesTaken.store(false, std::memory_order_relaxed); // the name was free after all
}

void PageFile::Suspend(Waiting waiting)
{
    try {
        Flush();
        if (waiting == Waiting::Open) {
            m_buffer.reset();
            return;
        }
        if (m_file.Path().empty() && !m_file.LinkNamed(m_folder))
            throw PageWriteError(Describe(m_finalPath, "не удалось сохранить страницу", errno));
        if (!m_file.Close(TemporaryFile::Sync::No))
            throw PageWriteError(Describe(m_finalPath, "не удалось записать страницу", errno));
        m_buffer.reset();
    } catch (...) {
        m_file.Discard();
        throw;
    }
}

void PageFile::Resume()
{
    if (m_file.IsOpen())
        return;
    if (!m_file.ReopenToAppend()) {
        const int error = errno;
        m_file.Discard();
        throw PageWriteError(Describe(m_finalPath, "не удалось снова открыть страницу", error));
    }
}

} // namespace quillmere
