/*
 * Finds the key of an encrypted package under the default password and decrypts the package piece
 * by piece. The version at the front of the encryption info selects the standard or the agile
 * path. Each path derives a key, proves it against the stored verifier, and only then starts on
 * the package stream. That stream is read strictly forward: PackageSize takes the 8-byte length,
 * and the write loops continue from there. Unsupported parameters are reported like a foreign
 * password, while a package that is too short counts as damage.
 */
#include "workbook/EncryptedPackage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include <glib.h>

#include "engine/WorksheetAccess.h"
#include "workbook/Crypto.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

// Agile encryption derives its keys by hashing this often; the writers use 100,000. More would
// only let a hostile file hold the reader up.
constexpr long long kMaxSpinCount = 1'000'000;
// The segment length is part of the agile format, since each segment has its own IV; it is not a
// buffer size to tune.
constexpr std::size_t kSegmentBytes = 4096;

// Little-endian, so 04 00 02 00 gives 0x00020004. The unsigned cast keeps bytes above 0x7F from
// spreading their sign bit. Callers check beforehand that four bytes exist at `at`.
std::uint32_t Get32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::string Le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// 65536 bytes, a multiple of both the 16-byte block and the segment: the standard loop needs the
// first to round up within the buffer, the agile loop the second to fill it exactly.
constexpr std::size_t kPieceBytes = 16 * kSegmentBytes;

[[noreturn]] void ThrowShort() { ThrowDamaged("зашифрованный пакет короче, чем указано в нём"); }

// Reads the declared size of the package; returns it and how many encrypted bytes follow.
std::uint64_t PackageSize(const EncryptedStream& package, std::uint64_t& dataBytes)
{
    if (package.size < 8)
        ThrowDamaged("зашифрованный пакет пуст");
    char head[8];
    package.read(head, sizeof head);
    const std::string_view bytes(head, sizeof head);
    const std::uint64_t size = static_cast<std::uint64_t>(Get32(bytes, 0))
        | static_cast<std::uint64_t>(Get32(bytes, 4)) << 32;
    dataBytes = package.size - 8;
    // The length is a claim made by the file, so it is held against the bytes really present
    // before the loops count with it.
    if (size > dataBytes)
        ThrowShort();
    return size;
}

std::string Decrypted(
    std::string_view key, std::string_view iv, std::string_view data, AesChaining chaining)
{
    // A tail shorter than a block is dropped because AesDecrypt takes whole blocks only: 35 bytes
    // become 32. Callers that need a certain length check it themselves.
    return AesDecrypt(key, iv, data.substr(0, data.size() - data.size() % 16), chaining);
}

// Standard encryption: a binary header (AES, SHA-1, the key size) and a verifier. The key, once
// the default password is found to be the one.
std::string StandardKey(std::string_view info)
{
    if (info.size() < 12)
        RefusePasswordProtected();
    const std::uint32_t headerSize = Get32(info, 8);
    // The lower bound covers the fixed fields read below, which end at offset 20. The upper bound
    // subtracts instead of adding, and the test above keeps that subtraction from wrapping.
    if (headerSize < 32 || headerSize > info.size() - 12)
        RefusePasswordProtected();
    const std::string_view header = info.substr(12, headerSize);
    const std::uint32_t algorithm = Get32(header, 8);
    const std::uint32_t hash = Get32(header, 12);
    const std::uint32_t keyBits = Get32(header, 16);
    const bool aes = algorithm == 0x660E || algorithm == 0x660F || algorithm == 0x6610
        || (algorithm == 0 && (Get32(header, 0) & 0x20));
    if (!aes || (hash != 0 && hash != 0x8004)
        || (keyBits != 128 && keyBits != 192 && keyBits != 256))
        RefusePasswordProtected();
    const std::string_view verifier = info.substr(12 + headerSize);
    // 72 bytes in all: the salt size, the salt at 4, the encrypted verifier at 20, a 4-byte field
    // at 36 and the encrypted hash at 40.
    if (verifier.size() < 4 + 16 + 16 + 4 + 32 || Get32(verifier, 0) != 16)
        RefusePasswordProtected();
    const std::string_view salt = verifier.substr(4, 16);

    const std::string h
        = IteratedPasswordHash(HashAlgorithm::Sha1, salt, DefaultPasswordUtf16(), 50000);
    const std::string final = Hash(HashAlgorithm::Sha1, { h, Le32(0) });
    // The 20 digest bytes are XORed into the front of each 64-byte block, and the other 44 bytes
    // keep the fill value.
    std::string inner(64, '\x36');
    std::string outer(64, '\x5C');
    for (std::size_t i = 0; i < final.size(); ++i) {
        inner[i] = static_cast<char>(inner[i] ^ final[i]);
        outer[i] = static_cast<char>(outer[i] ^ final[i]);
    }
    // Two SHA-1 digests make 40 bytes, enough for the longest key: 128 bits take the first 16, 256
    // bits the first 32.
    const std::string key
        = (Hash(HashAlgorithm::Sha1, { inner }) + Hash(HashAlgorithm::Sha1, { outer }))
              .substr(0, keyBits / 8);

    const std::string plainVerifier = Decrypted(key, {}, verifier.substr(20, 16), AesChaining::Ecb);
    const std::string plainHash = Decrypted(key, {}, verifier.substr(40, 32), AesChaining::Ecb);
    // The hash is stored in 32 bytes to fill whole AES blocks, but a SHA-1 digest has 20, so only
    // those are compared.
    if (Hash(HashAlgorithm::Sha1, { plainVerifier }) != plainHash.substr(0, 20))
        RefusePasswordProtected();
    return key;
}

// The package of standard encryption: whole blocks of ECB, the last one cut to the size.
void WriteStandardPackage(std::string_view key, const EncryptedStream& package,
    const std::function<void(std::string_view)>& write)
{
    std::uint64_t dataBytes = 0;
    const std::uint64_t size = PackageSize(package, dataBytes);
    // PackageSize compares the bare size, but ECB needs the last block whole. A size of 20 with 24
    // bytes of data passes there and is refused here, as 32 are needed.
    if ((size + 15) / 16 * 16 > dataBytes)
        ThrowShort();
    AesDecryptor aes(key, AesChaining::Ecb);
    std::string piece(kPieceBytes, '\0');
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t count
            = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, size - done));
        // Only the last piece can need rounding: a count of 20 reads and decrypts 32 bytes and
        // hands on 20.
        const std::size_t blocks = (count + 15) / 16 * 16;
        package.read(piece.data(), blocks);
        aes.Decrypt({}, piece.data(), blocks);
        write({ piece.data(), count });
        done += count;
    }
}

// The parameters of agile encryption, from the XML of its EncryptionInfo.
struct AgileParameters {
    struct Cipher {
        std::string salt;
        HashAlgorithm hash = HashAlgorithm::Sha1;
        std::size_t keyBytes = 0;
        // Gathers the checks on one element into a single flag; it stays false when the element
        // never appears, and the other fields count only when it is true.
        bool usable = false;
    };
    Cipher keyData;
    Cipher password; // the key encryptor of the password
    long long spinCount = 0;
    std::string encryptedVerifierInput, encryptedVerifierHash, encryptedKey;
};

// A missing attribute gives an empty string, the same as an empty one. The decoded bytes may
// contain zeros, so they are copied by length, and GLib's buffer is freed here.
std::string Base64(const char* text)
{
    if (!text)
        return {};
    gsize size = 0;
    guchar* bytes = g_base64_decode(text, &size);
    std::string out(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
    return out;
}

std::optional<HashAlgorithm> HashNamed(std::string_view name)
{
    if (name == "SHA1" || name == "SHA-1")
        return HashAlgorithm::Sha1;
    if (name == "SHA256" || name == "SHA-256")
        return HashAlgorithm::Sha256;
    if (name == "SHA384" || name == "SHA-384")
        return HashAlgorithm::Sha384;
    if (name == "SHA512" || name == "SHA-512")
        return HashAlgorithm::Sha512;
    return std::nullopt;
}

class AgileHandler final : public XmlHandler {
public:
    void StartElement(std::string_view name, const char** attributes) override
    {
        const std::string_view local = LocalName(name);
        if (local == "keyData") {
            Read(attributes, parameters.keyData);
        } else if (local == "encryptedKey" && !m_passwordSeen) {
            // The first key encryptor by password; a certificate's has no spin count.
            const char* spin = FindAttribute(attributes, "spinCount");
            if (!spin)
                return;
            // Set only once a spin count is found, so a certificate's encryptor that comes first
            // does not hide the password's.
            m_passwordSeen = true;
            Read(attributes, parameters.password);
            // Text that is no integer becomes -1, which AgileKey refuses as a negative count.
            parameters.spinCount = ParseXmlInteger(spin).value_or(-1);
            parameters.encryptedVerifierInput
                = Base64(FindAttribute(attributes, "encryptedVerifierHashInput"));
            parameters.encryptedVerifierHash
                = Base64(FindAttribute(attributes, "encryptedVerifierHashValue"));
            parameters.encryptedKey = Base64(FindAttribute(attributes, "encryptedKeyValue"));
        }
    }
    void EndElement(std::string_view) override { }
    void Text(std::string_view) override { }

    AgileParameters parameters;

private:
    static void Read(const char** attributes, AgileParameters::Cipher& cipher)
    {
        const auto text = [&](std::string_view name) {
            const char* value = FindAttribute(attributes, name);
            return std::string_view(value ? value : "");
        };
        const auto hash = HashNamed(text("hashAlgorithm"));
        const auto keyBits = ParseXmlInteger(text("keyBits")).value_or(0);
        cipher.salt = Base64(FindAttribute(attributes, "saltValue"));
        // Has a meaning only when `usable` is true, which limits it to 16, 24 or 32.
        cipher.keyBytes = static_cast<std::size_t>(keyBits / 8);
        cipher.usable = hash && text("cipherAlgorithm") == "AES"
            && text("cipherChaining") == "ChainingModeCBC"
            && ParseXmlInteger(text("blockSize")).value_or(0) == 16
            && (keyBits == 128 || keyBits == 192 || keyBits == 256) && !cipher.salt.empty()
            && cipher.salt.size() <= 64;
        if (hash)
            cipher.hash = *hash;
    }

    bool m_passwordSeen = false;
};

// The first 16 bytes, padded with 0x36 when shorter.
std::string Iv(std::string bytes)
{
    // Works in both directions: a 20-byte SHA-1 digest is cut to 16, and an 8-byte salt gets eight
    // fill bytes.
    bytes.resize(16, '\x36');
    return bytes;
}

// The package key of agile encryption, once the default password is found to be the one; the
// parameters give the segments' IVs.
std::string AgileKey(std::string_view info, AgileParameters& parameters)
{
    AgileHandler handler;
    try {
        // The XML starts after 8 bytes of binary header; DecryptOoxmlPackage has checked that they
        // exist, so substr cannot throw.
        ParseXmlText(info.substr(8), "EncryptionInfo", handler);
    } catch (const WorksheetError&) {
        RefusePasswordProtected();
    }
    // Copied out because the caller needs keyData after this returns, to build the segment IVs.
    parameters = handler.parameters;
    const AgileParameters& p = parameters;
    // These tests come before the hashing loop, so its length is bounded and unsupported
    // parameters cost no hashing.
    if (!p.keyData.usable || !p.password.usable || p.spinCount < 0 || p.spinCount > kMaxSpinCount
        || p.encryptedVerifierInput.size() % 16 != 0 || p.encryptedVerifierHash.size() % 16 != 0
        || p.encryptedKey.size() < p.keyData.keyBytes)
        RefusePasswordProtected();

    const HashAlgorithm hash = p.password.hash;
    const std::string h = IteratedPasswordHash(
        hash, p.password.salt, DefaultPasswordUtf16(), static_cast<std::uint32_t>(p.spinCount));
    // The slow hash `h` is computed once, and each block constant turns it into a different key.
    // The digest is fitted to the key length: SHA-512's 64 bytes are cut to 32 for a 256-bit key,
    // while SHA-1's 20 get twelve fill bytes.
    const auto keyFor = [&](std::string_view block) {
        std::string key = Hash(hash, { h, block });
        key.resize(p.password.keyBytes, '\x36');
        return key;
    };
    const std::string iv = Iv(p.password.salt);
    // The constants become string_views up to their first zero byte, so one containing a zero
    // would need an explicit length. The plain input is cut to the salt's size, which drops the
    // block padding before it is hashed.
    const std::string input = Decrypted(
        keyFor("\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79"), iv, p.encryptedVerifierInput, AesChaining::Cbc)
                                  .substr(0, p.password.salt.size());
    const std::string value = Decrypted(
        keyFor("\xD7\xAA\x0F\x6D\x30\x61\x34\x4E"), iv, p.encryptedVerifierHash, AesChaining::Cbc);
    // Only the digest's length is compared, as padding may follow it: 20 of 32 bytes for SHA-1. A
    // value that is too short simply compares unequal.
    if (value.substr(0, HashSize(hash)) != Hash(hash, { input }))
        RefusePasswordProtected();
    std::string key = Decrypted(
        keyFor("\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6"), iv, p.encryptedKey, AesChaining::Cbc);
    // Checked again because Decrypted may have dropped a partial block: for a 24-byte key, 30
    // encrypted bytes pass the earlier test but decrypt to 16.
    if (key.size() < p.keyData.keyBytes)
        RefusePasswordProtected();
    key.resize(p.keyData.keyBytes);
    return key;
}

// The package of agile encryption: segments of 4096 bytes in CBC, each with an IV of its own;
// the last one as long as the stream holds, in whole blocks, cut to the size.
void WriteAgilePackage(std::string_view key, const AgileParameters::Cipher& keyData,
    const EncryptedStream& package, const std::function<void(std::string_view)>& write)
{
    std::uint64_t dataBytes = 0;
    const std::uint64_t size = PackageSize(package, dataBytes);
    AesDecryptor aes(key, AesChaining::Cbc);
    std::string piece(kPieceBytes, '\0');
    std::size_t filled = 0;
    std::uint64_t done = 0;
    for (std::uint32_t segment = 0; done < size; ++segment) {
        const std::uint64_t at = std::uint64_t { segment } * kSegmentBytes;
        // A segment that would start beyond the data gets 0 here instead of a wrapped subtraction,
        // and is refused as short below.
        const std::size_t part = at < dataBytes
            ? static_cast<std::size_t>(std::min<std::uint64_t>(kSegmentBytes, dataBytes - at))
            : 0;
        if (part < 16)
            ThrowShort();
        // There is room for a full segment here, because `filled` grows by whole segments until
        // the last one.
        char* const out = piece.data() + filled;
        package.read(out, part);
        const std::size_t blocks = part / 16 * 16;
        // The IV comes from the salt and the segment number, so the counter has to advance in step
        // with the reads.
        aes.Decrypt(Iv(Hash(keyData.hash, { keyData.salt, Le32(segment) })), out, blocks);
        // With a size of 5000 and 5008 bytes of data, segment 0 keeps 4096; segment 1 decrypts 912
        // and keeps 904.
        const std::size_t kept
            = static_cast<std::size_t>(std::min<std::uint64_t>(blocks, size - done));
        filled += kept;
        done += kept;
        // Sixteen segments go out together; the second condition sends the remainder of the last,
        // partly filled piece.
        if (filled == piece.size() || done == size) {
            write({ piece.data(), filled });
            filled = 0;
        }
    }
}

} // namespace

void DecryptOoxmlPackage(std::string_view encryptionInfo, const EncryptedStream& package,
    const std::function<void(std::string_view)>& write)
{
    if (encryptionInfo.size() < 8)
        RefusePasswordProtected();
    const std::uint32_t version = Get32(encryptionInfo, 0);
    // The major version is in the low half: the bytes 04 00 04 00 give 4 and 4, the agile form.
    const std::uint32_t major = version & 0xFFFF;
    const std::uint32_t minor = version >> 16;
    if (major == 4 && minor == 4) {
        AgileParameters parameters;
        const std::string key = AgileKey(encryptionInfo, parameters);
        return WriteAgilePackage(key, parameters.keyData, package, write);
    }
    // StandardKey runs as an argument, so it has accepted the password before WriteStandardPackage
    // reads anything.
    if (major >= 2 && major <= 4 && minor == 2)
        return WriteStandardPackage(StandardKey(encryptionInfo), package, write);
    RefusePasswordProtected();
}

} // namespace quillmere
