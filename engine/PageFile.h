#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmere {

// A failure to write a page; the message is UTF-8 and names the file.
class PageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One page file being written. The bytes go to a nameless (or temporarily named) file in the
// page's folder, which Commit puts in place under the final name in one step; a page that is
// never committed leaves nothing behind, and a file of that name from an earlier run stays as it
// was. The folder is never created.
class PageFile final {
public:
    // How the unfinished page is held: as a nameless file where the file system allows it,
    // else under a temporary name beside the final one (also what Named asks for).
    enum class Unfinished { Automatic, Named };

    // Throws PageWriteError when the file cannot be created (a missing folder, a name the file
    // system refuses).
    explicit PageFile(
        std::filesystem::path finalPath, Unfinished unfinished = Unfinished::Automatic);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Buffered; throws PageWriteError.
    void Write(std::string_view bytes);
    // Writes out the buffer, closes the file and puts it in place; throws PageWriteError, having
    // removed what was written.
    void Commit();
    const std::filesystem::path& FinalPath() const { return m_finalPath; }

private:
    void PutInPlace();
    void Flush();
    void WriteAll(std::string_view bytes);
    void Close();
    void Discard() noexcept;

    std::filesystem::path m_finalPath;
    std::filesystem::path m_folder;
    std::filesystem::path m_tempPath; // empty while the file has no name

    int m_fd = -1;
    std::string m_buffer;
};

} // namespace quillmere
