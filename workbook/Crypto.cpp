/*
 * Puts libgcrypt's digests, AES decryption and RC4 behind small functions and owning classes. Hash
 * and the cipher constructors initialise the library before using it, and Check turns its error
 * codes into exceptions. AesDecrypt is a single use of AesDecryptor, which keeps its key between
 * calls, while Rc4 also keeps its place in the key stream.
 */
#include "workbook/Crypto.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gcrypt.h>

#include "engine/WorksheetAccess.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

void InitGcrypt()
{
    static std::once_flag once;
    // If the lambda throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            throw std::runtime_error("libgcrypt is older than the one built against");
        // Nothing secret is kept: the keys come from a password everyone knows.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        // Ends the set-up that gcry_check_version begins, so options such as the one above have to
        // be set before it.
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

int GcryptHash(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Md5:
        return GCRY_MD_MD5;
    case HashAlgorithm::Sha1:
        return GCRY_MD_SHA1;
    case HashAlgorithm::Sha256:
        return GCRY_MD_SHA256;
    case HashAlgorithm::Sha384:
        return GCRY_MD_SHA384;
    case HashAlgorithm::Sha512:
        return GCRY_MD_SHA512;
    }
    return GCRY_MD_SHA1;
}

void Check(gcry_error_t error)
{
    if (error)
        throw std::runtime_error(std::string("libgcrypt: ") + gcry_strerror(error));
}

} // namespace

std::string DefaultPasswordUtf16()
{
    std::string bytes;
    // Pairing each character with a zero byte is valid UTF-16LE only because the text is ASCII;
    // the 15 characters give 30 bytes, with no terminator.
    for (const char c : std::string_view("VelvetSweatshop")) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

void RefusePasswordProtected()
{
    throw WorkbookReadError(ReadFailureKind::Encrypted, "книга зашифрована (защищена паролем)");
}

std::size_t HashSize(HashAlgorithm algorithm)
{
    return gcry_md_get_algo_dlen(GcryptHash(algorithm));
}

std::string Hash(HashAlgorithm algorithm, std::initializer_list<std::string_view> parts)
{
    InitGcrypt();
    // The library reads the parts one after another from these descriptors, so nothing is joined
    // in memory first; there is room for four parts.
    std::array<gcry_buffer_t, 4> buffers {};
    assert(parts.size() <= buffers.size());
    std::size_t count = 0;
    for (const std::string_view part : parts) {
        buffers[count].data = const_cast<char*>(part.data());
        buffers[count].len = part.size();
        ++count;
    }
    std::string digest(HashSize(algorithm), '\0');
    Check(gcry_md_hash_buffers(
        GcryptHash(algorithm), 0, digest.data(), buffers.data(), static_cast<int>(count)));
    return digest;
}

std::string IteratedPasswordHash(HashAlgorithm algorithm, std::string_view salt,
    std::string_view passwordUtf16, std::uint32_t spinCount)
{
    // One buffer for the whole loop: the iteration in front, the last hash behind it.
    const std::size_t size = HashSize(algorithm);
    // With SHA-1 this is 24 bytes, 4 for the counter and 20 for the hash. A spinCount of 0 skips
    // the loop and returns the plain salted hash.
    std::string buffer(4 + size, '\0');
    const std::string hash = Hash(algorithm, { salt, passwordUtf16 });
    std::copy(hash.begin(), hash.end(), buffer.begin() + 4);
    // Looked up once for the loop, which calls the library directly; the Hash call above has
    // already initialised it.
    const int gcrypt = GcryptHash(algorithm);
    std::array<char, 64> digest {}; // the largest, SHA-512
    assert(size <= digest.size());
    for (std::uint32_t i = 0; i < spinCount; ++i) {
        // Lowest byte first, whatever the machine's byte order: i = 258 gives 02 01 00 00.
        for (int k = 0; k < 4; ++k)
            buffer[static_cast<std::size_t>(k)] = static_cast<char>(i >> (8 * k));
        gcry_md_hash_buffer(gcrypt, digest.data(), buffer.data(), buffer.size());
        std::copy(
            digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin() + 4);
    }
    return buffer.substr(4);
}

std::string AesDecrypt(
    std::string_view key, std::string_view iv, std::string_view data, AesChaining chaining)
{
    std::string plain(data);
    AesDecryptor(key, chaining).Decrypt(iv, plain.data(), plain.size());
    return plain;
}

AesDecryptor::AesDecryptor(std::string_view key, AesChaining chaining)
    : m_chaining(chaining)
{
    InitGcrypt();
    const int algorithm = key.size() == 32 ? GCRY_CIPHER_AES256
        : key.size() == 24                 ? GCRY_CIPHER_AES192
                                           : GCRY_CIPHER_AES128;
    assert(key.size() == 16 || key.size() == 24 || key.size() == 32);
    Check(gcry_cipher_open(&m_cipher, algorithm,
        chaining == AesChaining::Cbc ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB, 0));
    // A constructor that throws never gets its destructor run, so on failure the handle is closed
    // by hand before Check throws.
    const gcry_error_t error = gcry_cipher_setkey(m_cipher, key.data(), key.size());
    if (error) {
        gcry_cipher_close(m_cipher);
        Check(error);
    }
}

AesDecryptor::~AesDecryptor() { gcry_cipher_close(m_cipher); }

void AesDecryptor::Decrypt(std::string_view iv, char* data, std::size_t size)
{
    assert(size % 16 == 0);
    if (m_chaining == AesChaining::Cbc) {
        assert(iv.size() == 16);
        // Setting the IV on each call restarts the chain, so a piece does not depend on the one
        // decrypted before it.
        Check(gcry_cipher_setiv(m_cipher, iv.data(), iv.size()));
    }
    // A null input of length 0 tells libgcrypt to work in place on `data`.
    if (size > 0)
        Check(gcry_cipher_decrypt(m_cipher, data, size, nullptr, 0));
}

Rc4::Rc4(std::string_view key)
{
    InitGcrypt();
    assert(!key.empty() && key.size() <= 256);
    Check(gcry_cipher_open(&m_cipher, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0));
    // Closed by hand on failure for the same reason as in AesDecryptor.
    const gcry_error_t error = gcry_cipher_setkey(m_cipher, key.data(), key.size());
    if (error) {
        gcry_cipher_close(m_cipher);
        Check(error);
    }
}

Rc4::~Rc4() { gcry_cipher_close(m_cipher); }

// The stream position carries over between calls: 10 bytes and then 20 give the same result as 30
// at once.
void Rc4::Apply(char* data, std::size_t size)
{
    if (size > 0)
        Check(gcry_cipher_decrypt(m_cipher, data, size, nullptr, 0));
}

void Rc4::Discard(std::size_t count)
{
    // What the scratch bytes hold does not matter, only how many pass through: a count of 2500
    // goes as 1024, 1024 and 452.
    std::array<char, 1024> scratch {};
    while (count > 0) {
        const std::size_t step = std::min(count, scratch.size());
        Apply(scratch.data(), step);
        count -= step;
    }
}

} // namespace quillmere
