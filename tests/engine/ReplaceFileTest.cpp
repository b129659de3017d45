/*
 * Checks the replacing of a file through a temporary one. ReplaceFileContents does it in one call,
 * while TemporaryFile takes the steps singly: create, write, close, rename, and removal if the
 * rename never came.
 */
#include "engine/ReplaceFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFileContents, ReplacesWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const fs::path file = dir.path() / "project.ini";
    // The old text is the longer one, so writing over it in place would leave a tail that the
    // comparison catches.
    std::ofstream(file) << "old text that is longer than the new one";
    ASSERT_TRUE(ReplaceFileContents(file, "new"));
    EXPECT_EQ(ReadFileBytes(file), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(ReplaceFileContents, FailsWithErrnoInMissingFolder)
{
    TempDir dir;
    // Cleared first, so that the ENOENT seen below must come from this call.
    errno = 0;
    EXPECT_FALSE(ReplaceFileContents(dir.path() / "missing" / "project.ini", "text"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TemporaryFile, VanishesUnlessPutInPlace)
{
    TempDir dir;
    {
        // The scope ends without a rename, so the destructor has to remove the file.
        TemporaryFile file;
        ASSERT_TRUE(file.CreateNamed(dir.path()));
        EXPECT_EQ(file.Path().parent_path(), dir.path());
        EXPECT_TRUE(file.Write("bytes"));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    TemporaryFile file;
    ASSERT_TRUE(file.CreateNamed(dir.path()));
    ASSERT_TRUE(file.Write("bytes"));
    ASSERT_TRUE(file.Close(TemporaryFile::Sync::Yes));
    ASSERT_TRUE(file.RenameTo(dir.path() / "final"));
    file.Discard(); // nothing is left to remove: the file belongs to its name now
    EXPECT_EQ(ReadFileBytes(dir.path() / "final"), "bytes");
}

} // namespace
} // namespace quillmere
