#pragma once

#include <filesystem>
#include <string_view>

namespace quillmere {

// A new file in a folder, open for writing, that is removed again unless it is put in place.
// Its temporary name is random (".quillmere-" and 16 hexadecimal digits, ".tmp"), so neither
// another run nor a user's own file meets it twice in a row. Every operation that can fail
// returns false with errno set and leaves the object ready to be discarded.
class TemporaryFile final {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Opens a file without a name in the folder; it vanishes by itself however the program ends.
    // Fails with EOPNOTSUPP, EISDIR or EINVAL where the file system has no such files.
    bool OpenNameless(const std::filesystem::path& folder);
    // Creates a file of a new random name in the folder, mode 0666 under the umask.
    bool CreateNamed(const std::filesystem::path& folder);
    // Gives the open nameless file a new random name in its folder.
    bool LinkNamed(const std::filesystem::path& folder);
    // Links the open nameless file in under `path`, which must be free (else EEXIST). The file
    // then belongs to that name and is no longer removed.
    bool LinkAs(const std::filesystem::path& path);

    // Writes every byte, retrying interrupted writes.
    bool Write(std::string_view bytes);
    enum class Sync { No, Yes };
    // Closes the file, with Sync::Yes once its bytes are on the disk.
    bool Close(Sync sync);
    // Renames the closed named file to `path`, replacing what stood there in one step.
    bool RenameTo(const std::filesystem::path& path);
    // RenameTo for many files: what stands at `path` is swapped with this file in one step and
    // then removed, since a rename that replaces a file makes ext4 write the new file's data at
    // once, and thousands of those stall on the disk. A folder is swapped back and refused
    // (EISDIR); where nothing stands, or the file system cannot swap, RenameTo. With Old::Later
    // what was swapped out stays under the temporary name until Discard, so that a caller can
    // remove it off its own hot path.
    enum class Old { Now, Later };
    bool ReplaceAt(const std::filesystem::path& path, Old old = Old::Now);
    // Opens the closed named file again, to append to it.
    bool ReopenToAppend();
    // Closes and removes whatever is left; safe to call more than once.
    void Discard() noexcept;

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // Empty while the file has no name, and once it was put in place.
    const std::filesystem::path& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};

// Puts `bytes` in place of the file at `path` in one rename, so a reader sees the old or the
// whole new text, and a failure leaves the old one as it was. A symbolic link stays and its
// target gets the bytes; an existing file's mode is kept (its owner too, for a privileged
// process). The bytes and the rename are flushed to the disk. False with errno set on failure.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

} // namespace quillmere
