#include "workbook/BiffDecryption.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "workbook/Crypto.h"

namespace quillmere {

namespace {

// The key stream restarts with a fresh key every 1024 bytes of the stream, counted from its start.
constexpr std::size_t kBlockBytes = 1024;

std::uint32_t Get32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint16_t Get16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string Le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// How the key of each block comes from the password: RC4 with MD5 (FILEPASS version 1.1) or
// RC4 CryptoAPI with SHA-1.
struct BlockKeys {
    bool cryptoApi = false;
    std::string base;          // the hash of salt and password the block number is added to
    std::size_t keyBytes = 16; // of the block key; CryptoAPI's 40-bit keys are padded to 16

    std::string For(std::uint32_t block) const
    {
        if (!cryptoApi)
            return Hash(HashAlgorithm::Md5, { base, Le32(block) });
        std::string key = Hash(HashAlgorithm::Sha1, { base, Le32(block) }).substr(0, keyBytes);
        if (keyBytes == 5)
            key.resize(16, '\0');
        return key;
    }
};

struct Verifier {
    std::string_view salt, encryptedVerifier, encryptedHash;
};

// RC4 (version 1.1): salt, verifier and its MD5, 16 bytes each.
std::optional<BlockKeys> Rc4Keys(std::string_view info, Verifier& verifier)
{
    if (info.size() < 6 + 48)
        return std::nullopt;
    verifier = { info.substr(6, 16), info.substr(22, 16), info.substr(38, 16) };
    const std::string truncated = Hash(HashAlgorithm::Md5, { DefaultPasswordUtf16() }).substr(0, 5);
    std::string buffer;
    for (int i = 0; i < 16; ++i)
        buffer += truncated + std::string(verifier.salt);
    BlockKeys keys;
    keys.base = Hash(HashAlgorithm::Md5, { buffer }).substr(0, 5);
    return keys;
}

// RC4 CryptoAPI: flags, a header naming RC4 and SHA-1 with the key size, then the verifier.
std::optional<BlockKeys> CryptoApiKeys(std::string_view info, Verifier& verifier)
{
    if (info.size() < 14)
        return std::nullopt;
    const std::uint32_t headerSize = Get32(info, 10);
    if (headerSize < 32 || headerSize > info.size() - 14)
        return std::nullopt;
    const std::string_view header = info.substr(14, headerSize);
    const std::uint32_t algorithm = Get32(header, 8);
    const std::uint32_t hash = Get32(header, 12);
    std::uint32_t keyBits = Get32(header, 16);
    if (keyBits == 0)
        keyBits = 40;
    if ((algorithm != 0 && algorithm != 0x6801) || (hash != 0 && hash != 0x8004) || keyBits < 40
        || keyBits > 128 || keyBits % 8 != 0)
        return std::nullopt;
    const std::string_view rest = info.substr(14 + headerSize);
    if (rest.size() < 4 + 16 + 16 + 4 + 20 || Get32(rest, 0) != 16 || Get32(rest, 36) != 20)
        return std::nullopt;
    verifier = { rest.substr(4, 16), rest.substr(20, 16), rest.substr(40, 20) };
    BlockKeys keys;
    keys.cryptoApi = true;
    keys.base = Hash(HashAlgorithm::Sha1, { verifier.salt, DefaultPasswordUtf16() });
    keys.keyBytes = keyBits / 8;
    return keys;
}

bool PasswordMatches(const BlockKeys& keys, const Verifier& verifier)
{
    std::string plain
        = std::string(verifier.encryptedVerifier) + std::string(verifier.encryptedHash);
    Rc4 cipher(keys.For(0));
    cipher.Apply(plain.data(), plain.size());
    const std::string expected = Hash(keys.cryptoApi ? HashAlgorithm::Sha1 : HashAlgorithm::Md5,
        { std::string_view(plain).substr(0, 16) });
    return plain.substr(16) == expected;
}

// The key stream laid over the stream's bytes by their offsets, which only grow.
class StreamCipher {
public:
    explicit StreamCipher(const BlockKeys& keys)
        : m_keys(keys)
    { }

    void Apply(std::span<char> stream, std::size_t offset, std::size_t count)
    {
        while (count > 0) {
            const auto block = static_cast<std::uint32_t>(offset / kBlockBytes);
            const std::size_t within = offset % kBlockBytes;
            if (!m_cipher || block != m_block || within < m_position) {
                m_cipher = std::make_unique<Rc4>(m_keys.For(block));
                m_block = block;
                m_position = 0;
            }
            m_cipher->Discard(within - m_position);
            const std::size_t step = std::min(count, kBlockBytes - within);
            m_cipher->Apply(stream.data() + offset, step);
            m_position = within + step;
            offset += step;
            count -= step;
        }
    }

private:
    const BlockKeys& m_keys;
    std::unique_ptr<Rc4> m_cipher;
    std::uint32_t m_block = 0;
    std::size_t m_position = 0;
};

// Records the format never encrypts: BOF, FILEPASS, USREXCL, FILELOCK, INTERFACEHDR, RRDINFO
// and RRDHEAD.
bool StaysPlain(std::uint16_t id)
{
    switch (id) {
    case 0x0809:
    case 0x002F:
    case 0x0194:
    case 0x0195:
    case 0x00E1:
    case 0x0196:
    case 0x0138:
        return true;
    default:
        return false;
    }
}

} // namespace

void DecryptBiffRecords(std::span<char> stream, std::string_view filePass, std::size_t from)
{
    const std::string_view bytes(stream.data(), stream.size());
    const std::string info(filePass);
    if (info.size() < 6 || Get16(info, 0) != 1) // 0 is the XOR obfuscation of older versions
        RefusePasswordProtected();
    const std::uint16_t major = Get16(info, 2);
    const std::uint16_t minor = Get16(info, 4);
    Verifier verifier;
    std::optional<BlockKeys> keys;
    if (major == 1 && minor == 1)
        keys = Rc4Keys(info, verifier);
    else if (major >= 2 && major <= 4 && minor == 2)
        keys = CryptoApiKeys(info, verifier);
    if (!keys || !PasswordMatches(*keys, verifier))
        RefusePasswordProtected();

    StreamCipher cipher(*keys);
    for (std::size_t pos = from; pos + 4 <= stream.size();) {
        const std::uint16_t id = Get16(bytes, pos);
        const std::size_t length = Get16(bytes, pos + 2);
        const std::size_t body = pos + 4;
        if (length > stream.size() - body)
            break; // the reader reports the record that runs past the end
        if (!StaysPlain(id)) {
            // BOUNDSHEET keeps the offset of its sheet plain.
            const std::size_t plain = id == 0x0085 ? std::min<std::size_t>(4, length) : 0;
            cipher.Apply(stream, body + plain, length - plain);
        }
        pos = body + length;
    }
}

} // namespace quillmere
