#pragma once

#include <span>

namespace quillmere {

// Undoes, in place, the encryption of a BIFF8 Workbook stream whose globals hold a FILEPASS
// record that says RC4 or RC4 CryptoAPI under the password the desktop suites open without
// asking: the record bodies after it are decrypted, their headers and the records the format
// leaves plain untouched, FILEPASS itself included. A stream without FILEPASS is left as it is.
// Any other password or method (BIFF5's XOR obfuscation among them) throws WorksheetError
// "книга зашифрована (защищена паролем)"; damage is left for the reader to report.
void DecryptBiffWorkbook(std::span<char> stream);

} // namespace quillmere
