#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/PageText.h"
#include "engine/ReplaceFile.h"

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

    // How the bytes given to Write reach the file: as they are, or taken as Windows-1251 and
    // written as UTF-8.
    enum class Output { AsGiven, Utf8 };

    // Throws PageWriteError when the file cannot be created (a missing folder, a name the file
    // system refuses).
    explicit PageFile(std::filesystem::path finalPath,
        Unfinished unfinished = Unfinished::Automatic, Output output = Output::AsGiven);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Buffered; throws PageWriteError.
    void Write(std::string_view bytes);
    void Write(const PageText& text);
    // Writes out the buffer, closes the file and puts it in place; throws PageWriteError, having
    // removed what was written. A file of that name from an earlier run is removed at once, or
    // with Old::Later when this object goes, so that putting many pages in place one after
    // another does not wait for the file system to free the old ones.
    void Commit(TemporaryFile::Old old = TemporaryFile::Old::Now);
    // How a suspended page waits: with its file kept open (and nameless where it can be), or
    // closed under a temporary name, which costs no file descriptor.
    enum class Waiting { Open, Closed };

    // Writes out the buffer and lets it go, so a page can wait for its end at the cost of its
    // names (and, Open, a file descriptor). Resume makes it writable again, reopening a closed
    // one to append; one left open may also be committed as it is. A suspended page that is
    // never committed is removed like any other. Both throw PageWriteError.
    void Suspend(Waiting waiting);
    void Resume();
    const std::filesystem::path& FinalPath() const { return m_finalPath; }

private:
    // The free room of the buffer, which is taken when first needed.
    char* Room();
    void Buffer(std::string_view bytes);
    void PutInPlace(TemporaryFile::Old old);
    void Flush();
    void WriteAll(std::string_view bytes);

    std::filesystem::path m_finalPath;
    std::filesystem::path m_folder;
    TemporaryFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_size = 0; // bytes in the buffer
    Output m_output;
};

} // namespace quillmere
