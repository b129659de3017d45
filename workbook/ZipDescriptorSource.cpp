/*
 * Lets libzip read an archive through an open descriptor by answering its source commands with
 * pread. DescriptorSource gives libzip a heap-allocated SourceState, which comes back to Command
 * with every call until ZIP_SOURCE_FREE destroys it. The read position is kept in that state and
 * not in the descriptor, so several sources can share one file. LookAt supplies the facts needed
 * beforehand, among them the size that bounds a source's reads.
 */
#include "workbook/ZipDescriptorSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

[[noreturn]] void ThrowUnreadable(int error)
{
    throw WorkbookReadError(ReadFailureKind::FileUnavailable,
        std::string("файл не читается (") + std::strerror(error) + ")");
}

// pread until `count` bytes or the end of the file; -1 with errno set on failure.
ssize_t ReadAt(int fd, char* out, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got
            = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        // An interrupted call has read nothing and `done` has not moved, so the same range is
        // tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // The end of the file is no error: the caller gets the shorter count.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Its share of the descriptor keeps the file open for as long as libzip holds the source. The
// error is stored because libzip asks for it later, in a separate ZIP_SOURCE_ERROR call.
struct SourceState {
    std::shared_ptr<const OwnedDescriptor> file;
    zip_uint64_t size = 0;
    zip_uint64_t position = 0;
    zip_error_t error {};
};

zip_int64_t Read(SourceState& state, void* data, zip_uint64_t length)
{
    // With size 100 and position 90, a request for 64 bytes is cut to 10. At or past the end it
    // becomes 0, which tells libzip that the data is over.
    const zip_uint64_t left = state.position < state.size ? state.size - state.position : 0;
    const ssize_t got = ReadAt(state.file->Get(), static_cast<char*>(data),
        static_cast<std::size_t>(std::min(length, left)), state.position);
    if (got < 0) {
        zip_error_set(&state.error, ZIP_ER_READ, errno);
        return -1;
    }
    state.position += static_cast<zip_uint64_t>(got);
    return got;
}

zip_int64_t Command(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    SourceState& state = *static_cast<SourceState*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        state.position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return Read(state, data, length);
    // The descriptor stays open, since the source may be opened again and other owners may be
    // reading from it.
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state.error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = state.size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
        // libzip works out the target and refuses one outside 0 to size; the position changes only
        // after that succeeds.
        const zip_int64_t to = zip_source_seek_compute_offset(
            state.position, state.size, data, length, &state.error);
        if (to < 0)
            return -1;
        state.position = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(state.position);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&state.error, data, length);
    case ZIP_SOURCE_FREE:
        // The error is released while the state still exists. Destroying the state then drops its
        // share of the descriptor, which closes the file if it was the last.
        zip_error_fini(&state.error);
        std::unique_ptr<SourceState>(&state).reset(); // libzip calls nothing more
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // libzip learns from this list what the source can do, so a command handled above has to
        // be named here too; -1 ends the list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
            ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

OwnedDescriptor::~OwnedDescriptor() { ::close(m_fd); }

DescriptorFile LookAt(const OwnedDescriptor& file)
{
    struct stat facts { };
    if (::fstat(file.Get(), &facts) != 0)
        ThrowUnreadable(errno);
    DescriptorFile looked;
    looked.regular = S_ISREG(facts.st_mode);
    looked.size = static_cast<std::uint64_t>(facts.st_size);
    // Returns before reading, because pread fails on a pipe and the caller would get a read error
    // instead of `regular` being false.
    if (!looked.regular)
        return looked;
    char head[4];
    const ssize_t got = ReadAt(file.Get(), head, sizeof head, 0);
    if (got < 0)
        ThrowUnreadable(errno);
    looked.head.assign(head, static_cast<std::size_t>(got));
    return looked;
}

zip_source* DescriptorSource(std::shared_ptr<const OwnedDescriptor> file, std::uint64_t size)
{
    auto state = std::make_unique<SourceState>();
    state->file = std::move(file);
    state->size = size;
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function_create(Command, state.get(), nullptr);
    // libzip has not taken the state, so the unique_ptr still frees it on return.
    if (!source) {
        zip_error_fini(&state->error);
        return nullptr;
    }
    state.release(); // the source's now, given back at ZIP_SOURCE_FREE
    return source;
}

} // namespace quillmere
