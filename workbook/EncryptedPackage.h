#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quillmere {

// The EncryptedPackage stream: its size, and its bytes from the front in pieces (a read past
// its end throws).
struct EncryptedStream {
    std::uint64_t size = 0;
    std::function<void(char* out, std::size_t count)> read;
};

// The zip package of an .xlsx saved with a password, from the EncryptionInfo and EncryptedPackage
// streams of its OLE2 container, when that password is the one the desktop suites open without
// asking. Reads standard encryption (AES-ECB, SHA-1) and agile encryption (AES-CBC, SHA-1 to
// SHA-512). The package goes to `write` in order, in pieces of at most 64 KiB, so only those are
// in memory. Any other password or method throws WorksheetError "книга зашифрована (защищена
// паролем)" before anything is written; a package shorter than it says throws "файл повреждён:
// ...".
void DecryptOoxmlPackage(std::string_view encryptionInfo, const EncryptedStream& package,
    const std::function<void(std::string_view)>& write);

} // namespace quillmere
