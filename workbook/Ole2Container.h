// The workbook streams of an OLE2 compound file, the container of .xls books and of .xlsx books
// saved with a password (libgsf behind it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/BiffStream.h"

namespace quillmere {

struct Ole2Contents {
    // The Workbook stream (BIFF8) or, without one, the Book stream (BIFF5), read straight into
    // memory of its own.
    BiffStream workbook;
    // Without either: the two streams of an encrypted .xlsx.
    std::string encryptionInfo;
    std::optional<std::string> encryptedPackage;
    // The allocation table linked past the file and was mended to be read.
    bool mendedAllocationTable = false;
};

// Stream names match without regard to case. Throws WorksheetError for a file that is no OLE2
// container or holds none of those streams ("не книга Excel"), an encrypted .xlsx without its
// EncryptionInfo, a damaged container, or a stream past 512 MiB.
Ole2Contents ReadOle2Contents(const std::filesystem::path& file);
// The same for a whole file already in memory.
Ole2Contents ReadOle2ContentsFromBytes(std::string_view fileBytes);

} // namespace quillmere
