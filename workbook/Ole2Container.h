// The workbook streams of an OLE2 compound file, the container of .xls books and of .xlsx books
// saved with a password (libgsf behind it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/BiffStream.h"

namespace quillmere {

// One stream of an open container, read from the front in pieces; it holds the container open.
class Ole2StreamReader final {
public:
    struct Source;
    explicit Ole2StreamReader(std::unique_ptr<Source> source);
    Ole2StreamReader(const Ole2StreamReader&) = delete;
    Ole2StreamReader& operator=(const Ole2StreamReader&) = delete;
    ~Ole2StreamReader();

    std::uint64_t Size() const;
    // The next `size` bytes; throws "файл повреждён: поток ... обрывается" when the stream ends
    // before them.
    void Read(char* out, std::size_t size);
    // The same from `offset` on.
    void ReadAt(std::uint64_t offset, char* out, std::size_t size);

private:
    std::unique_ptr<Source> m_source;
};

struct Ole2Contents {
    // The Workbook stream (BIFF8) or, without one, the Book stream (BIFF5), read straight into
    // memory of its own; a large one as its readers reach it, from the container it holds open.
    BiffStream workbook;
    // Without either: the two streams of an encrypted .xlsx, the package one left to be read in
    // pieces, as it may be as large as the book.
    std::string encryptionInfo;
    std::unique_ptr<Ole2StreamReader> encryptedPackage;
    // The allocation table linked past the file and was mended to be read.
    bool mendedAllocationTable = false;
    // Directory entries that stated a stream size past the end of the file, made the size of the
    // stream's sectors.
    std::size_t mendedStreamSizes = 0;
};

// Stream names match without regard to case. Throws WorksheetError for a file that is no OLE2
// container or holds none of those streams ("не книга Excel"), an encrypted .xlsx without its
// EncryptionInfo, a damaged container, or a stream past 512 MiB.
Ole2Contents ReadOle2Contents(const std::filesystem::path& file);
// The same for a whole file already in memory, which must outlive the contents.
Ole2Contents ReadOle2ContentsFromBytes(std::string_view fileBytes);

} // namespace quillmere
