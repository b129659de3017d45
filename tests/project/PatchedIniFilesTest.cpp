/*
 * Checks the ini classes against real files in a temporary folder. TIniFile goes to the file at
 * each call, so it sees changes made by others; TMemIniFile reads once at creation, collects
 * changes in memory and writes them in UpdateFile. The later tests make that write fail in several
 * ways and check that IniWriteError is thrown and the old contents survive.
 */
#include "project/PatchedIniFiles.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as given. The stream is a temporary, so it is flushed and closed
// at the end of the statement, before the caller reads the file.
void WriteBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// Counts the direct entries, not those in subfolders; the tests use it to detect a leftover
// temporary file.
std::size_t EntriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(TCustomIniFile, ReadsNumbersAndFlagsWithDefaults)
{
    // One stored text and what it reads as. The number -7 is the default passed below, so it means
    // the text was not accepted as a number.
    struct Case {
        const char* text; // nullptr: the key is missing
        std::int32_t number;
        bool flagWithTrueDefault;
        bool flagWithFalseDefault;
    };
    // The smallest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit in
    // an int before the minus is applied. "$80000000" is that same 2147483648, one past the
    // largest value, and is refused instead of wrapping to a negative number.
    const Case cases[] = {
        { "42", 42, true, true },
        { "-1", -1, true, true },
        { "0x10", 16, true, true },
        { "0X1f", 31, true, true },
        { "$FF", 255, true, true },
        { "0", 0, false, false },
        { "2", 2, true, true }, // any number but 0 is true
        { "abc", -7, true, false },
        { "yes", -7, true, false },
        { "", -7, true, false },
        { "0x", -7, true, false }, // no digits after the prefix
        { "1.5", -7, true, false },
        { "12 3", -7, true, false },
        { "2147483648", -7, true, false },
        { "-2147483648", -2147483647 - 1, true, true },
        { "$80000000", -7, true, false }, // past the signed range
        { "\" 5 \"", -7, true, false },   // the quotes go, the inner blanks stay
        { nullptr, -7, true, false },
    };
    TempDir dir;
    const std::string file = (dir.path() / "values.ini").string();
    std::string text = "[S]\r\n";
    // Each case gets its own key, k0, k1 and so on; a case without text writes no line, so its key
    // is really absent.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].text)
            text += "k" + std::to_string(i) + "=" + cases[i].text + "\r\n";
    WriteBytes(file, text);

    TIniFile ini(file);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(ini.ReadInteger("S", key, -7), c.number);
        // Reading with both defaults tells a parsed flag from a fallback: "0" gives false twice,
        // while "abc" gives back whichever default was passed.
        EXPECT_EQ(ini.ReadBool("S", key, true), c.flagWithTrueDefault);
        EXPECT_EQ(ini.ReadBool("S", key, false), c.flagWithFalseDefault);
    }
}

TEST(TIniFile, WorksOnTheFileAtEachCall)
{
    TempDir dir;
    const fs::path path = dir.path() / "Проект.ini";
    TIniFile ini(W(path.string()));
    EXPECT_FALSE(fs::exists(path)); // creation reads and tests nothing
    EXPECT_EQ(ini.ReadString("S", "k", "dflt"), "dflt");

    ini.WriteString("S", "k", W("значение"));
    ini.WriteInteger("S", "n", -12);
    ini.WriteBool("T", "b", true);
    // The file is created by the first write, and true is stored as 1.
    EXPECT_EQ(ReadFileBytes(path), W("[S]\r\nk=значение\r\nn=-12\r\n[T]\r\nb=1\r\n"));

    // The whole file is replaced behind the object's back. The same object must find the new value
    // and no longer find section T.
    WriteBytes(path, "[s]\nK = changed outside \n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "changed outside");
    EXPECT_TRUE(ini.SectionExists("S"));
    EXPECT_FALSE(ini.SectionExists("T"));
}

TEST(TIniFile, ReportsUnwritablePath)
{
    TempDir dir;
    const fs::path plainFile = dir.path() / "plain";
    WriteBytes(plainFile, "x");
    // No process, root included, can create a file under a regular file.
    const std::string bad = (plainFile / "p.ini").string();
    TIniFile ini(bad);
    // A try block is used instead of EXPECT_THROW because the message is compared too: it must
    // name the path and give the reason.
    try {
        ini.WriteString("S", "k", "v");
        FAIL() << "no error";
    } catch (const IniWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
            W("Не удалось записать файл ") + bad + W(": часть пути не является папкой"));
    }
    EXPECT_EQ(ReadFileBytes(plainFile), "x");
}

TEST(TMemIniFile, ReplacesFileWholeKeepingMode)
{
    TempDir dir;
    const fs::path path = dir.path() / "p.ini";
    WriteBytes(path, "[S]\nold=1\n");
    ::chmod(path.c_str(), 0640);
    TMemIniFile ini(path.string());
    WriteBytes(path, "[S]\nchanged=1\n"); // read once, at creation
    EXPECT_EQ(ini.ReadString("S", "old", ""), "1");
    ini.WriteString("S", "new", "2");
    EXPECT_EQ(ReadFileBytes(path), "[S]\nchanged=1\n"); // nothing before UpdateFile
    ini.UpdateFile();
    // The copy in memory replaces the whole file, so the line written from outside after creation
    // is gone.
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nold=1\r\nnew=2\r\n");
    // The mask leaves out the set-id and sticky bits; what remains must equal the 0640 set above,
    // even though the contents were replaced.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(EntriesIn(dir.path()), 1u); // no temporary file left
}

// Replacing the file by a rename onto the link's own name would turn the link into a regular file
// and leave the target stale.
TEST(TMemIniFile, KeepsSymbolicLinkAndWritesItsTarget)
{
    TempDir dir;
    WriteBytes(dir.path() / "real.ini", "[S]\nk=1\n");
    fs::create_symlink("real.ini", dir.path() / "link.ini");
    TMemIniFile ini((dir.path() / "link.ini").string());
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.ini"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "real.ini"), "[S]\r\nk=2\r\n");
}

TEST(TMemIniFile, LeavesOldFileIntactWhenWritingFails)
{
    TempDir dir;
    const fs::path path = dir.path() / "p.ini";
    const std::string old = "[S]\r\nk=old\r\n";
    WriteBytes(path, old);
    TMemIniFile ini(path.string());
    // The value is far longer than the 4096 bytes allowed below, so the write cannot finish.
    ini.WriteString("S", "k", std::string(100000, 'v'));

    // A file size limit stops every process, root included, in the middle of the write.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // call fail with an error that the class can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so a process without privileges can
    // raise the limit again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in a flag and checked after the limit is lifted, since the limit applies
    // to the whole process, including files a test report is written to.
    bool thrown = false;
    try {
        ini.UpdateFile();
    } catch (const IniWriteError&) {
        thrown = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(TMemIniFile, NeverReplacesWhatItCouldNotRead)
{
    TempDir dir;
    const fs::path folder = dir.path() / "p.ini";
    // A folder stands where the file should be, so reading yields nothing. The object then looks
    // like an empty file, and UpdateFile must refuse to put that in place of the folder.
    fs::create_directory(folder);
    WriteBytes(folder / "inside", "x");
    TMemIniFile ini(folder.string());
    EXPECT_FALSE(ini.SectionExists("S"));
    ini.WriteString("S", "k", "v");
    EXPECT_THROW(ini.UpdateFile(), IniWriteError);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadFileBytes(folder / "inside"), "x");
}

TEST(TMemIniFile, LeavesFileInReadOnlyFolderIntact)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    TempDir dir;
    const fs::path folder = dir.path() / "ro";
    fs::create_directory(folder);
    WriteBytes(folder / "p.ini", "[S]\r\nk=old\r\n");
    // Without write permission on the folder no new file can be created in it, although p.ini
    // itself stays writable. The update must fail rather than fall back to overwriting p.ini in
    // place.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    TMemIniFile ini((folder / "p.ini").string());
    ini.WriteString("S", "k", "new");
    EXPECT_THROW(ini.UpdateFile(), IniWriteError);
    EXPECT_EQ(ReadFileBytes(folder / "p.ini"), "[S]\r\nk=old\r\n");
    // Write permission is given back so that the folder's contents can be deleted again.
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace
} // namespace quillmere
