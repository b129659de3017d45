#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_file;
struct zip_source;

namespace quillmere {

class OwnedDescriptor;
class RawInflate;

// What a zip container holds, told by its entries and not by the file's name.
enum class ZipWorkbookKind {
    Xlsx, // an Open Packaging container (.xlsx, .xlsm)
    Ods,  // an OpenDocument spreadsheet
    Unknown,
};

class ZipEntryReader;

// What reading an entry checks of it besides its sizes.
enum class EntryCheck {
    Whole,     // its CRC-32 too
    SizesOnly, // for a look at bytes that another read of the same entry checks whole
};

// A read-only zip archive, opened from a file or from bytes in memory. Every failure throws
// WorksheetError with a reason in UTF-8. No declared size is trusted: an entry is inflated in
// chunks, and reading stops with an error when it passes kMaxEntryBytes, its declared size, or
// inflates far more than deflate can; its CRC-32 is checked at its end. Deflate64 and other
// methods libzip does not know are refused with a reason that says so.
class ZipArchive final {
public:
    static constexpr std::uint64_t kMaxEntryBytes = std::uint64_t { 4 } << 30;

    // Fails with "файл не найден" for a missing file, "не архив zip" for a file that is not one,
    // "файл повреждён: ..." for a zip that cannot be read (a truncated one, say).
    static ZipArchive Open(const std::filesystem::path& file);
    static ZipArchive FromBytes(std::string bytes);
    // The archive in an open file, which it takes: the descriptor is closed when the last handle
    // on it goes. Each handle reads the descriptor at a position of its own, so the file may have
    // no name and /proc need not be there. Fails as Open and FromBytes do.
    static ZipArchive FromDescriptor(int fd);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    // Entry names match without regard to ASCII letter case, as package part names do.
    bool Contains(std::string_view name) const;
    // Fails when there is no such entry.
    ZipEntryReader OpenEntry(std::string_view name, EntryCheck check = EntryCheck::Whole) const;
    // The whole entry, or nullopt when it is missing; fails when it is longer than `maxBytes`.
    std::optional<std::string> ReadSmallEntry(std::string_view name, std::size_t maxBytes) const;

    ZipWorkbookKind Kind() const;

    // A second handle on the same file or bytes, for reading entries on another thread: one
    // handle must not be used by two threads at once.
    ZipArchive Reopen() const;

private:
    ZipArchive(zip* archive, std::filesystem::path file, std::shared_ptr<const std::string> bytes);
    static ZipArchive OpenBytes(std::shared_ptr<const std::string> bytes);
    static ZipArchive OpenDescriptor(std::shared_ptr<const OwnedDescriptor> file);
    // Takes the source, whether or not it opens; `head` is the file's start, to tell a zip cut
    // short from a file that is none.
    static zip* OpenSource(zip_source* source, std::string_view head);

    zip* m_archive = nullptr;
    std::filesystem::path m_file;                        // the file an Open archive reads
    std::shared_ptr<const std::string> m_bytes;          // the memory a FromBytes archive reads
    std::shared_ptr<const OwnedDescriptor> m_descriptor; // the file a FromDescriptor archive reads
};

// Inflates one entry in chunks; lives no longer than its archive.
class ZipEntryReader final {
public:
    ZipEntryReader(ZipEntryReader&&) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&&) = delete;
    ~ZipEntryReader();

    // Fills up to `capacity` bytes and returns how many; 0 at the end of the entry.
    std::size_t Read(char* buffer, std::size_t capacity);
    const std::string& Name() const { return m_name; }
    // The inflated size the archive states for the entry, for a progress figure only (reading
    // checks it itself); 0 when it states none.
    std::uint64_t StatedSize() const { return m_statedSize; }

private:
    friend class ZipArchive;
    ZipEntryReader(
        zip_file* file, std::string name, std::uint64_t compressedSize, std::uint64_t statedSize);
    static std::size_t ReadFile(
        zip_file* file, const std::string& name, char* buffer, std::size_t capacity);

    zip_file* m_file;
    std::string m_name;
    std::uint64_t m_compressedSize;
    std::uint64_t m_statedSize;
    std::uint64_t m_inflated = 0;
    // Set for a deflated entry: m_file then gives its compressed bytes, inflated here.
    std::unique_ptr<RawInflate> m_inflate;
};

// The kind of a workbook file that is a zip; Unknown when it is not a zip at all. A file that
// starts like a zip but cannot be read fails with WorksheetError, so a damaged workbook is
// reported as damaged rather than as a foreign file.
ZipWorkbookKind DetectZipWorkbook(const std::filesystem::path& file);

} // namespace quillmere
