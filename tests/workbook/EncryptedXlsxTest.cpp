// .xlsx books saved with a password: the package is decrypted into a scratch file in the
// temporary folder, which holds nothing of it, whatever the outcome.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/Ole2Bytes.h"
#include "tests/support/ReaderFailure.h"
#include "tests/support/TestSupport.h"
#include "workbook/Crypto.h"
#include "workbook/EncryptedPackage.h"
#include "workbook/Ole2Container.h"
#include "workbook/ReadFailure.h"
#include "workbook/ScratchFile.h"
#include "workbook/XlsWorkbook.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

fs::path RealWorld(const char* name) { return TestData("realworld") / name; }

// TMPDIR set for the life of the object.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetting()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

private:
    std::optional<std::string> m_old;
};

bool IsEmpty(const fs::path& folder) { return fs::is_empty(folder); }

// The container of `file` again, its package stating `size` bytes instead of its own.
std::string WithDeclaredSize(const char* file, std::uint64_t size)
{
    const std::string bytes = ReadFileBytes(RealWorld(file));
    const Ole2Contents contents = ReadOle2ContentsFromBytes(bytes);
    std::string package(contents.encryptedPackage->Size(), '\0');
    contents.encryptedPackage->Read(package.data(), package.size());
    for (int i = 0; i < 8; ++i)
        package[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    return Ole2({ { "EncryptionInfo", contents.encryptionInfo }, { "EncryptedPackage", package } });
}

// default-agile.xlsx with a link of its allocation table, in a sector no stream uses, pointing
// past the file: its streams are then read from a mended copy of the file.
std::string WithBrokenLink()
{
    std::string bytes = ReadFileBytes(RealWorld("default-agile.xlsx"));
    const std::size_t lastLink = 512 + 127 * 4; // the first table sector, its last entry
    for (int i = 0; i < 4; ++i)
        bytes[lastLink + static_cast<std::size_t>(i)] = static_cast<char>(1000 >> (8 * i));
    return bytes;
}

TEST(EncryptedXlsx, LeavesNothingInTheTemporaryFolderWhateverTheOutcome)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<WorkbookSource>()> open;
        ReadPhase phase; // where it fails, None when it reads
        std::optional<ReadFailureKind> kind;
    };
    const auto file
        = [](const char* name) { return [name] { return OpenXlsWorkbook(RealWorld(name)); }; };
    const std::string cut = WithDeclaredSize("default-agile.xlsx", 1000);
    const std::string mended = WithBrokenLink();
    const Case cases[] = {
        { "agile", file("default-agile.xlsx"), ReadPhase::None, std::nullopt },
        { "standard", file("default-standard.xlsx"), ReadPhase::None, std::nullopt },
        { "another password", file("password-agile.xlsx"), ReadPhase::Open,
            ReadFailureKind::Encrypted },
        { "shorter than it says", file("default-standard-short.xlsx"), ReadPhase::Open,
            ReadFailureKind::Damaged },
        { "container mended", [&mended] { return OpenXlsWorkbookFromBytes(mended); },
            ReadPhase::None, std::nullopt },
        // Decrypted in full, then found to be no whole zip.
        { "package cut", [&cut] { return OpenXlsWorkbookFromBytes(cut); }, ReadPhase::Open,
            ReadFailureKind::Damaged },
    };
    TempDir scratch;
    const TemporaryFolderSetting setting(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadOutcome outcome = ReadFirstSheet([&] {
            auto book = c.open();
            // Open, and read from its file: that file has no name in the folder.
            EXPECT_TRUE(IsEmpty(scratch.path()));
            return book;
        });
        EXPECT_EQ(outcome.phase, c.phase) << outcome.message;
        EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
        EXPECT_TRUE(IsEmpty(scratch.path()));
    }
}

// The EncryptedPackage stream of `package` as default-agile.xlsx's key encrypts it: the key and
// its IVs' salt are those its generator (tests/fixtures-gen) chose.
std::string AgileStream(const std::string& package)
{
    std::string key;
    for (int i = 0x40; i < 0x60; ++i)
        key += static_cast<char>(i);
    std::string salt;
    for (int i = 0x10; i < 0x20; ++i)
        salt += static_cast<char>(i);
    gcry_check_version(nullptr);
    gcry_cipher_hd_t cipher = nullptr;
    gcry_cipher_open(&cipher, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, 0);
    gcry_cipher_setkey(cipher, key.data(), key.size());
    std::string stream;
    for (int i = 0; i < 8; ++i)
        stream += static_cast<char>(static_cast<std::uint64_t>(package.size()) >> (8 * i));
    for (std::uint32_t segment = 0; segment * 4096ULL < package.size(); ++segment) {
        std::string block = package.substr(segment * 4096ULL, 4096);
        block.resize((block.size() + 15) / 16 * 16, '\0');
        const std::string index { static_cast<char>(segment), static_cast<char>(segment >> 8),
            static_cast<char>(segment >> 16), static_cast<char>(segment >> 24) };
        const std::string iv = Hash(HashAlgorithm::Sha512, { salt, index }).substr(0, 16);
        gcry_cipher_setiv(cipher, iv.data(), iv.size());
        gcry_cipher_encrypt(cipher, block.data(), block.size(), nullptr, 0);
        stream += block;
    }
    gcry_cipher_close(cipher);
    return stream;
}

TEST(EncryptedXlsx, DecryptsAPackageOfAnySizeInPiecesOfAtMost64KiB)
{
    const Ole2Contents fixture
        = ReadOle2ContentsFromBytes(ReadFileBytes(RealWorld("default-agile.xlsx")));
    for (const std::size_t size : { 1, 4095, 4096, 4097, 65536, 65537, 200'003 }) {
        SCOPED_TRACE(size);
        std::string package(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            package[i] = static_cast<char>(i * 7 + i / 4096);
        const std::string stream = AgileStream(package);
        std::size_t at = 0;
        const EncryptedStream source { stream.size(), [&](char* out, std::size_t count) {
                                          ASSERT_LE(at + count, stream.size());
                                          stream.copy(out, count, at);
                                          at += count;
                                      } };
        std::string decrypted;
        DecryptOoxmlPackage(fixture.encryptionInfo, source, [&](std::string_view piece) {
            EXPECT_LE(piece.size(), std::size_t { 65536 });
            decrypted += piece;
        });
        EXPECT_TRUE(decrypted == package);
    }
}

TEST(EncryptedXlsx, AnUnusableTemporaryFolderIsNamedInTheError)
{
    TempDir scratch;
    const fs::path missing = scratch.path() / "нет такой";
    const TemporaryFolderSetting setting(missing);
    const ReadOutcome opened
        = ReadFirstSheet([] { return OpenXlsWorkbook(RealWorld("default-agile.xlsx")); });
    EXPECT_EQ(opened.phase, ReadPhase::Open);
    EXPECT_EQ(opened.kind, ReadFailureKind::FileUnavailable);
    EXPECT_NE(opened.message.find("не удалось записать расшифрованную книгу во временную папку «"
                  + missing.string() + "»"),
        std::string::npos)
        << opened.message;
    // A book it cannot open anyway says why, not where it would have been written.
    const ReadOutcome refused
        = ReadFirstSheet([] { return OpenXlsWorkbook(RealWorld("password-agile.xlsx")); });
    EXPECT_EQ(refused.kind, ReadFailureKind::Encrypted) << refused.message;
}

// A container of 4096-byte sectors written to `path` by hand, its streams' bytes left as holes
// of the file: streams of any size cost the disk only their allocation table. Each stream is
// a name and a size of at least 4096 bytes (smaller ones would go to the mini stream).
void WriteSparseContainer(
    const fs::path& path, const std::vector<std::pair<std::string, std::uint64_t>>& streams)
{
    constexpr std::uint64_t kSector = 4096;
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD,
                            kDifat = 0xFFFFFFFC;
    std::uint64_t data = 0;
    for (const auto& [name, size] : streams)
        data += (size + kSector - 1) / kSector;
    // The table's own sectors, those of its overflow list, one of the directory, the data.
    std::uint64_t fat = 1, difat = 0;
    for (int i = 0; i < 4; ++i) {
        difat = fat > 109 ? (fat - 109 + 1022) / 1023 : 0;
        fat = (fat + difat + 1 + data + 1023) / 1024;
    }
    std::vector<std::uint32_t> table((fat)*1024, kFree);
    std::uint32_t next = 0;
    for (std::uint64_t i = 0; i < fat; ++i)
        table[next++] = kFat;
    for (std::uint64_t i = 0; i < difat; ++i)
        table[next++] = kDifat;
    const std::uint32_t directory = next++;
    table[directory] = kEnd;
    std::string entries(kSector, '\0');
    const auto put32 = [](std::string& bytes, std::uint64_t at, std::uint64_t value) {
        for (std::uint64_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    const auto entry = [&](std::size_t index, const std::string& name, int type,
                           std::uint32_t start, std::uint64_t size) {
        const std::size_t at = index * 128;
        for (std::size_t i = 0; i < name.size(); ++i)
            entries[at + 2 * i] = name[i];
        entries[at + 0x40] = static_cast<char>(2 * (name.size() + 1));
        entries[at + 0x42] = static_cast<char>(type);
        entries[at + 0x43] = 1; // black
        put32(entries, at + 0x44, kFree);
        put32(entries, at + 0x48, index + 1 < streams.size() + 1 && index > 0 ? index + 1 : kFree);
        put32(entries, at + 0x4C, index == 0 ? 1 : kFree);
        put32(entries, at + 0x74, start);
        put32(entries, at + 0x78, size);
        put32(entries, at + 0x7C, size >> 32);
    };
    entry(0, "Root Entry", 5, kEnd, 0);
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const std::uint64_t sectors = (streams[s].second + kSector - 1) / kSector;
        entry(s + 1, streams[s].first, 2, next, streams[s].second);
        for (std::uint64_t i = 0; i < sectors; ++i, ++next)
            table[next] = i + 1 < sectors ? next + 1 : kEnd;
    }
    std::string header(kSector, '\0');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put32(header, 0x18, 0x0004003E); // version 4
    put32(header, 0x1C, 0x000CFFFE); // little-endian, sectors of 2^12 bytes
    header[0x20] = 6;
    put32(header, 0x28, 1);
    put32(header, 0x2C, fat);
    put32(header, 0x30, directory);
    put32(header, 0x38, 4096);
    put32(header, 0x3C, kEnd);
    put32(header, 0x44, difat > 0 ? fat : kEnd);
    put32(header, 0x48, difat);
    std::string lists((1 + fat + difat) * kSector, '\0');
    lists.replace(0, kSector, header);
    for (std::uint64_t i = 0; i < 109; ++i)
        put32(lists, 0x4C + 4 * i, i < fat ? i : kFree);
    for (std::uint64_t i = 0; i < table.size(); ++i)
        put32(lists, kSector + 4 * i, table[i]);
    for (std::uint64_t d = 0; d < difat; ++d) {
        const std::uint64_t at = (1 + fat + d) * kSector;
        for (std::uint64_t i = 0; i < 1023; ++i) {
            const std::uint64_t listed = 109 + d * 1023 + i;
            put32(lists, at + 4 * i, listed < fat ? listed : kFree);
        }
        put32(lists, at + 4092, d + 1 < difat ? fat + d + 1 : kEnd);
    }
    std::ofstream out(path, std::ios::binary);
    out << lists << entries;
    out.close();
    fs::resize_file(path, (1 + std::uint64_t { next }) * kSector);
}

// Streams that say they are larger than any price list are refused by name before they are
// read: nothing of them is taken into memory.
TEST(EncryptedXlsx, AStreamPast512MiBIsRefusedWithAReason)
{
    constexpr std::uint64_t kPast = (std::uint64_t { 512 } << 20) + 1;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::uint64_t>> streams;
    };
    const Case cases[] = {
        { "EncryptedPackage", { { "EncryptionInfo", 4096 }, { "EncryptedPackage", kPast } } },
        { "EncryptionInfo", { { "EncryptionInfo", kPast }, { "EncryptedPackage", 4096 } } },
        { "Workbook", { { "Workbook", kPast } } },
    };
    TempDir folder;
    const fs::path file = folder.path() / "large.xlsx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSparseContainer(file, c.streams);
        const ReadOutcome outcome = ReadFirstSheet([&file] { return OpenXlsWorkbook(file); });
        EXPECT_EQ(outcome.phase, ReadPhase::Open);
        EXPECT_EQ(outcome.kind, ReadFailureKind::TooLarge) << outcome.message;
        EXPECT_EQ(outcome.message, std::string("поток ") + c.what + " больше 512 МиБ");
    }
}

// Either kind of scratch file: the named one is what a file system without nameless files gets.
TEST(ScratchFile, LeavesNoNameAndReadsBackForItsOwnerAlone)
{
    std::string bytes;
    for (int i = 0; i < 100'000; ++i)
        bytes += static_cast<char>(i * 13);
    for (const ScratchKind kind : { ScratchKind::Nameless, ScratchKind::Named }) {
        SCOPED_TRACE(kind == ScratchKind::Named ? "named" : "nameless");
        TempDir scratch;
        const TemporaryFolderSetting setting(scratch.path());
        {
            ScratchFile file(kind);
            EXPECT_TRUE(IsEmpty(scratch.path()));
            file.Write(std::string_view(bytes).substr(0, 5));
            file.Write(std::string_view(bytes).substr(5));
            const int fd = file.Duplicate();
            struct stat facts { };
            ASSERT_EQ(::fstat(fd, &facts), 0);
            EXPECT_EQ(facts.st_nlink, 0u);
            EXPECT_EQ(facts.st_mode & 077, 0u) << std::oct << facts.st_mode;
            std::string back(bytes.size() + 1, '\0');
            EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(bytes.size()));
            back.pop_back();
            EXPECT_TRUE(back == bytes);
            ::close(fd);
        }
        EXPECT_TRUE(IsEmpty(scratch.path()));
        const TemporaryFolderSetting missing(scratch.path() / "нет такой");
        try {
            ScratchFile file(kind);
            ADD_FAILURE() << "made";
        } catch (const WorkbookReadError& e) {
            EXPECT_EQ(e.Kind(), ReadFailureKind::FileUnavailable);
            EXPECT_NE(std::string(e.what()).find("нет такой"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace quillmere
