#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quillmere {

// Undoes, in place, the encryption of a BIFF8 Workbook stream whose globals hold a FILEPASS
// record with the body `filePass` that says RC4 or RC4 CryptoAPI under the password the desktop
// suites open without asking: the bodies of the records from `from` (past FILEPASS) on are
// decrypted, their headers and the records the format leaves plain untouched. Any other password
// or method (the XOR obfuscation of older versions among them) throws WorksheetError
// "книга зашифрована (защищена паролем)"; damage is left for the reader to report.
void DecryptBiffRecords(std::span<char> stream, std::string_view filePass, std::size_t from);

} // namespace quillmere
