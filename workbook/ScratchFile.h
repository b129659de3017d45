// A file the readers write for themselves and read back, such as the decrypted package of an
// .xlsx saved with a password: it has no name in the temporary folder, so it goes with its last
// descriptor however the program ends, and a large book does not live in memory.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

class ScratchFile final {
public:
    // In $TMPDIR, else /tmp. A file system without nameless files gets a named one that is
    // removed at once. Throws WorkbookReadError (FileUnavailable) when the folder takes no file.
    ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // Appends every byte; throws WorkbookReadError (FileUnavailable) on failure, saying so when
    // the folder is full.
    void Write(std::string_view bytes);
    // A descriptor of its own on the file, which the caller closes.
    int Duplicate() const;

private:
    int m_fd = -1;
    std::string m_folder;
};

} // namespace quillmere
