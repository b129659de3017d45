#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct gcry_cipher_handle;

namespace quillmere {

// The few primitives the readers of encrypted workbooks need, on libgcrypt. Keys and data are
// bytes in strings. A failure of the library itself (it cannot happen for the sizes used here)
// throws std::runtime_error.

// The password the desktop suites try before asking for one, as UTF-16LE bytes: a file saved
// with it (to make it read-only, say) opens without a question.
std::string DefaultPasswordUtf16();
// Throws WorksheetError "книга зашифрована (защищена паролем)": any password but the default.
[[noreturn]] void RefusePasswordProtected();

enum class HashAlgorithm { Md5, Sha1, Sha256, Sha384, Sha512 };

std::size_t HashSize(HashAlgorithm algorithm);
// The digest of the parts joined.
std::string Hash(HashAlgorithm algorithm, std::initializer_list<std::string_view> parts);

// The password hash the encrypted formats derive their keys from: H(salt + password), then
// `spinCount` times H(iteration as 32-bit little-endian + hash).
std::string IteratedPasswordHash(HashAlgorithm algorithm, std::string_view salt,
    std::string_view passwordUtf16, std::uint32_t spinCount);

enum class AesChaining { Ecb, Cbc };

// Decrypts whole 16-byte blocks with a key of 16, 24 or 32 bytes; `iv` is 16 bytes for CBC and
// ignored for ECB. The size of `data` must be a multiple of 16 (assert).
std::string AesDecrypt(
    std::string_view key, std::string_view iv, std::string_view data, AesChaining chaining);

// AesDecrypt in place, one key for many pieces: the key is set once however many are decrypted.
class AesDecryptor final {
public:
    // `key` is 16, 24 or 32 bytes.
    AesDecryptor(std::string_view key, AesChaining chaining);
    AesDecryptor(const AesDecryptor&) = delete;
    AesDecryptor& operator=(const AesDecryptor&) = delete;
    ~AesDecryptor();

    // `size` is a multiple of 16 (assert); `iv` is 16 bytes for CBC, ignored for ECB.
    void Decrypt(std::string_view iv, char* data, std::size_t size);

private:
    gcry_cipher_handle* m_cipher = nullptr;
    AesChaining m_chaining;
};

// An RC4 key stream; encryption and decryption are the same operation.
class Rc4 final {
public:
    // `key` is 1 to 256 bytes.
    explicit Rc4(std::string_view key);
    Rc4(const Rc4&) = delete;
    Rc4& operator=(const Rc4&) = delete;
    ~Rc4();

    void Apply(char* data, std::size_t size);
    // Moves the stream on by `count` bytes without using them.
    void Discard(std::size_t count);

private:
    gcry_cipher_handle* m_cipher = nullptr;
};

} // namespace quillmere
