#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The zip package of an .xlsx saved with a password, from the EncryptionInfo and EncryptedPackage
// streams of its OLE2 container, when that password is the one the desktop suites open without
// asking. Reads standard encryption (AES-ECB, SHA-1) and agile encryption (AES-CBC, SHA-1 to
// SHA-512). Any other password or method throws WorksheetError "книга зашифрована (защищена
// паролем)"; a package shorter than it says throws "файл повреждён: ...".
std::string DecryptOoxmlPackage(std::string_view encryptionInfo, std::string_view encryptedPackage);

} // namespace quillmere
