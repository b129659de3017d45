// A file the readers write for themselves and read back, such as the decrypted package of an
// .xlsx saved with a password: it has no name in the temporary folder, so it goes with its last
// descriptor however the program ends, and a large book does not live in memory.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// How the file is made. A file system without nameless files gets a named one, readable by its
// owner alone and removed at once; tests ask for that one to reach it on any file system.
enum class ScratchKind { Nameless, Named };

class ScratchFile final {
public:
    // In $TMPDIR, else /tmp. Throws WorkbookReadError (FileUnavailable) when the folder takes no
    // file.
    explicit ScratchFile(ScratchKind kind = ScratchKind::Nameless);
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // Appends every byte; throws WorkbookReadError (FileUnavailable) on failure, saying so when
    // the folder is full.
    void Write(std::string_view bytes);
    // A descriptor of its own on the file, open for reading (pread: it shares the position with
    // this one), which the caller closes.
    int Duplicate() const;

private:
    int m_fd = -1;
    std::string m_folder;
};

} // namespace quillmere
