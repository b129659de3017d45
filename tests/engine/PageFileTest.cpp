/*
 * Checks how a page reaches the disk: the constructor prepares it, Write adds text, and Commit
 * puts the result under the page's name. Until Commit, an earlier page of that name stays as it
 * was, and a page dropped before it leaves nothing behind. The tests seed a temporary folder, run
 * that sequence, then compare both the page's bytes and the number of entries in the folder,
 * because a forgotten temporary file shows only in the count. Several of them repeat the sequence
 * for both Unfinished modes, which must look the same from outside.
 */
#include "engine/PageFile.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Counts the entries directly inside the folder, whatever their names, without going into
// subfolders. A subfolder therefore counts as one, which FailsToReplaceFolder relies on.
std::size_t CountFiles(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(PageFile, AppearsWholeOrNotAtAll)
{
    for (const PageFile::Unfinished unfinished :
        { PageFile::Unfinished::Automatic, PageFile::Unfinished::Named }) {
        SCOPED_TRACE(unfinished == PageFile::Unfinished::Named ? "named" : "automatic");
        TempDir dir;
        const fs::path page = dir.path() / "page_1.html";
        std::ofstream(page) << "earlier run";
        {
            // The inner scope matters: the destructor has to run before the checks below, since
            // dropping the page is what is tested.
            PageFile file(page, unfinished);
            file.Write("half a page");
        } // never committed: the earlier page stays and nothing else is left
        EXPECT_EQ(ReadFileBytes(page), "earlier run");
        EXPECT_EQ(CountFiles(dir.path()), 1u);

        const std::string big(200000, 'x'); // more than one buffer
        {
            PageFile file(page, unfinished);
            file.Write("<html>");
            file.Write(big);
            file.Write("</html>");
            file.Commit();
        }
        EXPECT_EQ(ReadFileBytes(page), "<html>" + big + "</html>");
        EXPECT_EQ(CountFiles(dir.path()), 1u);

        const fs::path fresh = dir.path() / "page_2.html";
        // A page committed with no Write at all still appears, as an empty file. It is read while
        // the object is alive, so Commit alone must have finished the work.
        PageFile file(fresh, unfinished);
        file.Commit();
        EXPECT_EQ(ReadFileBytes(fresh), "");
    }
}

TEST(PageFile, WritesUtf8WholeAcrossItsBuffer)
{
    TempDir dir;
    const fs::path page = dir.path() / "page_1.html";
    std::string all;
    {
        PageFile file(page, PageFile::Unfinished::Automatic, PageFile::Output::Utf8);
        // Pieces that fit the buffer converted, that fill it, and that pass it alone.
        for (const std::size_t size : { 1, 100, 30000, 5, 70000, 21000, 3 }) {
            std::string piece;
            // The text is built in the one-byte encoding, so resize can cut at any length without
            // splitting a letter. Its UTF-8 form is longer, as a Cyrillic letter takes two bytes
            // and № three, so a piece that fits the buffer before conversion may not fit after it.
            while (piece.size() < size)
                piece += W("Цена <b>№ 5</b> ё ");
            piece.resize(size);
            file.Write(piece);
            all += piece;
        }
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(page), Cp1251ToUtf8(all));
}

TEST(PageFile, RefusesWhatCannotBeCreated)
{
    TempDir dir;
    // A folder that does not exist, a name of 256 bytes where 255 is the limit, and a name with a
    // zero byte inside. The last needs its length of 3 given, or the string would end at "a".
    const fs::path cases[] = {
        dir.path() / "missing" / "page_1.html",
        dir.path() / std::string(256, 'x'),
        dir.path() / std::string("a\0b", 3),
    };
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        EXPECT_THROW(PageFile { path }, PageWriteError);
        EXPECT_THROW((PageFile { path, PageFile::Unfinished::Named }), PageWriteError);
    }
    EXPECT_EQ(CountFiles(dir.path()), 0u);
}

TEST(PageFile, ReplacesWhatStandsUnderItsNameAndNothingElse)
{
    enum class Earlier { Page, LinkToFile, HardLinkedPage };
    for (const Earlier earlier : { Earlier::Page, Earlier::LinkToFile, Earlier::HardLinkedPage }) {
        for (const PageFile::Unfinished unfinished :
            { PageFile::Unfinished::Automatic, PageFile::Unfinished::Named }) {
            SCOPED_TRACE(static_cast<int>(earlier) * 2 + static_cast<int>(unfinished));
            TempDir dir;
            // The linked file lives in a second folder, so that it does not add to the count taken
            // in the first.
            TempDir elsewhere;
            const fs::path page = dir.path() / "page_1.html";
            const fs::path other = elsewhere.path() / "other.html";
            std::ofstream(other) << "earlier run";
            if (earlier == Earlier::Page)
                fs::rename(other, page);
            else if (earlier == Earlier::LinkToFile)
                fs::create_symlink(other, page);
            else
                fs::create_hard_link(other, page);
            PageFile file(page, unfinished);
            file.Write("new page");
            file.Commit();
            EXPECT_FALSE(fs::is_symlink(page));
            EXPECT_EQ(ReadFileBytes(page), "new page");
            EXPECT_EQ(CountFiles(dir.path()), 1u); // neither the old page nor a temporary one
            // A file that the old name led to, or that shared its text, keeps it.
            if (earlier != Earlier::Page) {
                EXPECT_EQ(ReadFileBytes(other), "earlier run");
            }
        }
    }
}

TEST(PageFile, RemovesAnEarlierPageWhenItGoesIfAskedSo)
{
    TempDir dir;
    const fs::path page = dir.path() / "page_1.html";
    for (int round = 0; round < 3; ++round) { // the first round finds the name free
        SCOPED_TRACE(round);
        {
            PageFile file(page);
            file.Write("round " + std::to_string(round));
            // With Old::Later the replaced page is only renamed by Commit, and it goes when the
            // PageFile does. Hence the folder is counted twice, inside the scope and after it.
            file.Commit(TemporaryFile::Old::Later);
            EXPECT_EQ(ReadFileBytes(page), "round " + std::to_string(round));
            EXPECT_EQ(CountFiles(dir.path()), round == 0 ? 1u : 2u); // the old page, renamed
        }
        EXPECT_EQ(CountFiles(dir.path()), 1u);
    }
    fs::remove(page); // names were taken lately, and now this one is free again
    {
        PageFile file(page);
        file.Write("fresh");
        file.Commit(TemporaryFile::Old::Later);
    }
    EXPECT_EQ(ReadFileBytes(page), "fresh");
    EXPECT_EQ(CountFiles(dir.path()), 1u);
}

TEST(PageFile, ShowsTheStartOfALongNameInItsMessage)
{
    TempDir dir;
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "я"; // UTF-8, as the file system gets it
    try {
        PageFile file(dir.path() / name);
        ADD_FAILURE() << "created";
    } catch (const PageWriteError& e) {
        // The 300 letters take 600 bytes, and the message keeps the first 200, which is 100 whole
        // letters, before the ellipsis. The folder part is shown in full.
        EXPECT_EQ(std::string(e.what()),
            "не удалось создать страницу \"" + (dir.path() / name.substr(0, 200)).string()
                + "…\": слишком длинное имя файла");
    }
}

TEST(PageFile, FailsToReplaceFolder)
{
    TempDir dir;
    fs::create_directory(dir.path() / "page_1.html");
    PageFile file(dir.path() / "page_1.html");
    file.Write("page");
    EXPECT_THROW(file.Commit(), PageWriteError);
    EXPECT_TRUE(fs::is_directory(dir.path() / "page_1.html"));
    // Counted while the PageFile still exists: the failed Commit has already left nothing but the
    // folder itself.
    EXPECT_EQ(CountFiles(dir.path()), 1u);
}

} // namespace
} // namespace quillmere
