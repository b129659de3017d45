// A zip archive's bytes read from an open file descriptor, for a file that may have no name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct zip_source;

namespace quillmere {

// An open file, closed when the last owner lets it go.
class OwnedDescriptor final {
public:
    explicit OwnedDescriptor(int fd)
        : m_fd(fd)
    { }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor();

    int Get() const { return m_fd; }

private:
    int m_fd;
};

// What the archive reader asks of the file before it reads it as a zip.
struct DescriptorFile {
    bool regular = false;
    std::uint64_t size = 0;
    std::string head; // its first bytes, up to four
};
// Throws WorkbookReadError (FileUnavailable) when the file cannot be looked at.
DescriptorFile LookAt(const OwnedDescriptor& file);

// A libzip source over the first `size` bytes of the file. It reads with pread at a position of
// its own, so sources on one descriptor never move each other and may read on separate threads,
// and it needs no name for the file (no /proc link either). Null when libzip cannot make one.
zip_source* DescriptorSource(std::shared_ptr<const OwnedDescriptor> file, std::uint64_t size);

} // namespace quillmere
