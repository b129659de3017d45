/*
 * Opens archives from sample files, from bytes built in memory and from bare descriptors, and
 * checks both what is read and how damage is reported. Most built archives start as a deflated
 * entry whose directory fields are true; a test then spoils one field and reads the entry to its
 * end, since some disagreements show only once the data has been inflated. The descriptor tests
 * read two entries by turns through two handles, once normally and once in a child process that
 * cannot see /proc. Failures surface as exceptions, whose messages are checked where the reason
 * matters.
 */
#include "workbook/ZipArchive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/StoredZip.h"
#include "tests/support/TestSupport.h"
#include "workbook/ReadFailure.h"

namespace quillmere {
namespace {

std::filesystem::path DataFile(const char* name) { return TestData(name); }

TEST(ZipArchive, DetectsWorkbookKindByContent)
{
    struct Case {
        const char* file;
        ZipWorkbookKind kind;
    };
    const Case cases[] = {
        { "xlsx/rules.xlsx", ZipWorkbookKind::Xlsx },
        { "xlsx/libreoffice.xlsx", ZipWorkbookKind::Xlsx },
        { "ods/rules.ods", ZipWorkbookKind::Ods },
        { "ods/libreoffice.ods", ZipWorkbookKind::Ods },
        { "xlsx/text.xlsx", ZipWorkbookKind::Unknown },
        { "xlsx/encrypted.xlsx", ZipWorkbookKind::Unknown }, // OLE2, not a zip
        { "xls/values.xls", ZipWorkbookKind::Unknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(DetectZipWorkbook(DataFile(c.file)), c.kind);
    }
    // A zip cut short is a damaged workbook, not a foreign file.
    EXPECT_THROW(DetectZipWorkbook(DataFile("xlsx/truncated.xlsx")), WorksheetError);
}

TEST(ZipArchive, FindsEntriesWithoutRegardToCase)
{
    const ZipArchive archive = ZipArchive::FromBytes(ReadFileBytes(DataFile("ods/rules.ods")));
    EXPECT_TRUE(archive.Contains("CONTENT.XML"));
    EXPECT_FALSE(archive.Contains("content.xm"));
    // The second argument is a size limit: these 46 bytes fit in 100, while content.xml below
    // exceeds the limit and throws instead of coming back cut.
    EXPECT_EQ(
        archive.ReadSmallEntry("mimetype", 100), "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_EQ(archive.ReadSmallEntry("nothing", 100), std::nullopt);
    EXPECT_THROW(archive.ReadSmallEntry("content.xml", 100), WorksheetError);
    // ReadSmallEntry reports a missing entry as nullopt, but OpenEntry has no such answer and
    // throws.
    EXPECT_THROW(archive.OpenEntry("nothing"), WorksheetError);
}

TEST(ZipArchive, StopsAnEntryThatInflatesFarTooMuch)
{
    const ZipArchive archive = ZipArchive::Open(DataFile("xlsx/bomb.xlsx"));
    ZipEntryReader reader = archive.OpenEntry("xl/worksheets/sheet1.xml");
    std::string chunk(1 << 20, '\0');
    try {
        // The same buffer is overwritten on each pass, so the test holds one chunk however much
        // the entry inflates to. Only the exception is a pass; a 0 from Read means the end was
        // reached.
        while (reader.Read(chunk.data(), chunk.size()) > 0) { }
        ADD_FAILURE() << "read to the end";
    } catch (const WorksheetError& e) {
        EXPECT_NE(std::string(e.what()).find("слишком большой объём"), std::string::npos)
            << e.what();
    }
}

// Raw deflate, as a zip entry holds it.
std::string Deflate(std::string_view data)
{
    z_stream stream {};
    // Negative window bits make zlib write raw deflate, without the header and trailer that a zip
    // entry does not have.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // With room for the worst case, a single deflate call with Z_FINISH must reach Z_STREAM_END;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

RawZipEntry DeflatedEntry(std::string data)
{
    // The checksum and size are those of the inflated data, not of the bytes stored; 8 is the zip
    // method number for deflate.
    return { "part.xml", Deflate(data), 8, Crc32(data), static_cast<std::uint32_t>(data.size()) };
}

// Reads the one entry whole in chunks of `chunk` bytes; rethrows what the reader throws.
std::string ReadWhole(
    const RawZipEntry& entry, std::size_t chunk, EntryCheck check = EntryCheck::Whole)
{
    const ZipArchive archive = ZipArchive::FromBytes(RawZip({ entry }));
    ZipEntryReader reader = archive.OpenEntry(entry.name, check);
    std::string text;
    std::string buffer(chunk, '\0');
    // Read returns 0 at the end and may fill less than the buffer, so only the bytes it reports
    // are appended.
    while (const std::size_t got = reader.Read(buffer.data(), buffer.size()))
        text.append(buffer, 0, got);
    return text;
}

// Repeatable pseudo-random markup: the seed is fixed and its unsigned arithmetic wraps by
// definition, so every run gets the same text. Whole elements are appended, so the result may be
// somewhat longer than `size`.
std::string Varied(std::size_t size)
{
    std::string text;
    std::uint32_t seed = 12345;
    while (text.size() < size) {
        seed = seed * 1103515245 + 12345;
        text += "<c r=\"A" + std::to_string(seed >> 12) + "\"><v>" + std::to_string(seed % 977)
            + "</v></c>";
    }
    return text;
}

TEST(ZipArchive, InflatesDeflatedEntriesInAnyChunks)
{
    const std::string texts[] = { "", "x", Varied(3 << 20) };
    for (const std::string& text : texts) {
        // 4093 is odd, so the edges of its chunks keep shifting against any power-of-two boundary.
        // The 3 MiB text needs several reads in either size.
        for (const std::size_t chunk : { std::size_t { 1 } << 20, std::size_t { 4093 } }) {
            SCOPED_TRACE(std::to_string(text.size()) + " in " + std::to_string(chunk));
            EXPECT_EQ(ReadWhole(DeflatedEntry(text), chunk), text);
        }
    }
}

TEST(ZipArchive, RefusesDeflatedEntriesThatDisagreeWithTheDirectory)
{
    const std::string text = Varied(1 << 20);
    struct Case {
        const char* what;
        std::function<void(RawZipEntry&)> spoil;
        const char* reason;
    };
    // Each change breaks one thing and leaves the rest true, so the reason in the message can be
    // tied to it. The garbage row keeps the data's length; its first byte 0xFF sets both block
    // type bits, a type that deflate reserves, so inflating must fail.
    const Case cases[] = {
        { "crc", [](RawZipEntry& e) { e.crc ^= 1; }, "контрольная сумма" },
        { "size above", [](RawZipEntry& e) { ++e.size; }, "короче заявленного" },
        { "size below", [](RawZipEntry& e) { --e.size; }, "длиннее заявленного" },
        { "cut short", [](RawZipEntry& e) { e.data.resize(e.data.size() / 2); }, "обрываются" },
        { "garbage", [](RawZipEntry& e) { e.data.replace(0, 64, 64, '\xFF'); }, "испорчены" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawZipEntry entry = DeflatedEntry(text);
        c.spoil(entry);
        try {
            ReadWhole(entry, 1 << 16);
            ADD_FAILURE() << "read to the end";
        } catch (const WorksheetError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("часть part.xml не читается"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(ZipArchive, LooksWithoutTheCrcOnlyWhenAskedAndStillChecksSizes)
{
    const std::string text = Varied(1 << 20);
    RawZipEntry wrongCrc = DeflatedEntry(text);
    // The data stays intact, so with SizesOnly the text must come back whole; the default check
    // refuses the same entry.
    wrongCrc.crc ^= 1;
    EXPECT_EQ(ReadWhole(wrongCrc, 1 << 16, EntryCheck::SizesOnly), text);
    EXPECT_THROW(ReadWhole(wrongCrc, 1 << 16), WorksheetError);
    RawZipEntry longer = DeflatedEntry(text);
    // The entry now inflates to one byte more than it declares, which must be refused even with
    // the CRC check off.
    --longer.size;
    EXPECT_THROW(ReadWhole(longer, 1 << 16, EntryCheck::SizesOnly), WorksheetError);
}

TEST(ZipArchive, RefusesDeflate64ByName)
{
    RawZipEntry entry = DeflatedEntry("<x/>");
    // Only the method number changes, and the bytes are still plain deflate. The refusal must
    // therefore come from the number, when the entry is opened and before anything is read.
    entry.method = 9;
    const ZipArchive archive = ZipArchive::FromBytes(RawZip({ entry }));
    try {
        archive.OpenEntry("part.xml");
        ADD_FAILURE() << "opened";
    } catch (const WorksheetError& e) {
        EXPECT_NE(std::string(e.what()).find("Deflate64"), std::string::npos) << e.what();
    }
}

// `bytes` in a file that has no name by the time the descriptor is returned.
int UnnamedFile(const std::string& bytes)
{
    const TempDir folder;
    const std::filesystem::path path = folder.path() / "book.zip";
    {
        // The inner scope closes the stream, so all bytes are in the file before it is opened for
        // reading.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // On POSIX systems an unlinked file lives on while a descriptor holds it, so the data stays
    // readable though no path leads to it.
    std::filesystem::remove(path);
    return fd;
}

// Reads the two entries of an archive of FromDescriptor and of a Reopen of it by turns, chunk
// for chunk: each handle keeps its own place in the file. Empty when all agrees, else what not.
std::string ReadByTurns(int fd, const std::string& big, const std::string& small)
{
    const ZipArchive first = ZipArchive::FromDescriptor(fd);
    const ZipArchive second = first.Reopen();
    ZipEntryReader a = first.OpenEntry("big.xml");
    ZipEntryReader b = second.OpenEntry("small.xml");
    std::string readA;
    std::string readB;
    char chunk[4093];
    for (bool more = true; more;) {
        // The steps differ, 4093 bytes against 100, so the two readers drift apart in the file. A
        // shared file position would mix up their data. Both use one buffer, so each piece is
        // appended before the next read overwrites it.
        const std::size_t gotA = a.Read(chunk, sizeof chunk);
        readA.append(chunk, gotA);
        const std::size_t gotB = b.Read(chunk, 100);
        readB.append(chunk, gotB);
        // The shorter entry ends first and is still read on every later round, so Read must keep
        // returning 0 after the end.
        more = gotA > 0 || gotB > 0;
    }
    if (readA != big)
        return "big.xml differs";
    if (readB != small)
        return "small.xml differs";
    // The limit equals the entry's exact size, which must still be accepted.
    if (second.ReadSmallEntry("big.xml", big.size()) != big)
        return "big.xml differs read again";
    return {};
}

// Members are initialised in the order of declaration, so `bytes` must stay last: it is built from
// the other two. One entry is deflated and the other stored (method 0), which covers both ways of
// reading.
struct TwoEntryZip {
    std::string big = Varied(1 << 20);
    std::string small = Varied(5000);
    std::string bytes = RawZip(
        { { "big.xml", Deflate(big), 8, Crc32(big), static_cast<std::uint32_t>(big.size()) },
            { "small.xml", small, 0, Crc32(small), static_cast<std::uint32_t>(small.size()) } });
};

TEST(ZipArchive, ReadsAnOpenFileThroughHandlesOfTheirOwn)
{
    const TwoEntryZip zip;
    EXPECT_EQ(ReadByTurns(UnnamedFile(zip.bytes), zip.big, zip.small), "");
    // What Open refuses, the descriptor's archive refuses alike.
    EXPECT_THROW(ZipArchive::FromDescriptor(UnnamedFile("")), WorkbookReadError);
    EXPECT_THROW(ZipArchive::FromDescriptor(UnnamedFile("not a zip at all")), WorkbookReadError);
    // A zip keeps its directory at the end, so the first half begins like an archive but has lost
    // the list of its entries.
    EXPECT_THROW(ZipArchive::FromDescriptor(UnnamedFile(zip.bytes.substr(0, zip.bytes.size() / 2))),
        WorksheetError);
}

// Where /proc is not mounted (a container, a sandbox), the descriptor is all there is.
TEST(ZipArchive, ReadsAnOpenFileWhereProcIsMissing)
{
    const TwoEntryZip zip;
    // Opened before the fork, so the child inherits the descriptor and needs no path to the file.
    const int fd = UnnamedFile(zip.bytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports only through its exit status, as a test failure recorded in its memory
    // would not reach the parent. It leaves by _exit on every path, so it never runs the remaining
    // tests or the parent's exit handlers. Making the mounts private keeps the empty /proc from
    // spreading outside the child's namespace.
    if (child == 0) {
        // In a mount namespace of its own, with an empty folder over /proc.
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            ::_exit(77);
        // Without this check the test could pass while /proc was still in reach.
        if (::access("/proc/self/fd", F_OK) == 0)
            ::_exit(3);
        try {
            ::_exit(ReadByTurns(fd, zip.big, zip.small).empty() ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace to be had here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: bytes differ, 2: an error, 3: /proc still there";
}

TEST(ZipArchive, RefusesBytesThatAreNoZip)
{
    EXPECT_THROW(ZipArchive::FromBytes("not a zip at all"), WorksheetError);
    EXPECT_THROW(ZipArchive::FromBytes(""), WorksheetError);
    // A third of a real workbook starts with genuine zip bytes, so a look at the beginning alone
    // would not be enough to refuse it.
    std::string head = ReadFileBytes(DataFile("xlsx/rules.xlsx"));
    head.resize(head.size() / 3);
    EXPECT_THROW(ZipArchive::FromBytes(head), WorksheetError);
}

} // namespace
} // namespace quillmere
