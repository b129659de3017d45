// --watch: converting again when a project's files change, until Ctrl-C.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSuccess = "Процесс успешно завершен";
const std::string kRunLine = "] Преобразование: ";

// A project in `dir` whose workbook is `workbook`, with its pages in dir/pages.
std::string WriteProject(const TempDir& dir, const fs::path& workbook)
{
    fs::create_directory(dir.path() / "pages");
    RunParameters params = SampleProject(dir.path() / "pages");
    params.ExcellFileName = W(workbook.string());
    const std::string file = (dir.path() / "project.ini").string();
    WriteProjectFile(file, params);
    return file;
}

fs::path SampleWorkbook() { return SourceFolder() / "examples" / "PriceList.xlsx"; }

TEST(QuillmereCliWatch, RunsOnceMorePerSavedChange)
{
    TempDir dir;
    const fs::path book = dir.path() / "book.xlsx";
    fs::copy_file(SampleWorkbook(), book);
    RunningCli cli(dir, { "--watch", WriteProject(dir, book) });
    ASSERT_TRUE(cli.WaitForLines(kSuccess, 1, 10s)) << cli.Err();

    // A save as editors do it: a new file renamed over the old one.
    fs::copy_file(SampleWorkbook(), dir.path() / "book.xlsx~new");
    fs::rename(dir.path() / "book.xlsx~new", book);
    EXPECT_TRUE(cli.WaitForLines(kSuccess, 2, 1s)) << cli.Err();
    // A save in place, in several writes.
    {
        const std::string bytes = ReadFileBytes(SampleWorkbook());
        std::ofstream out(book, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), 1000).flush();
        std::this_thread::sleep_for(50ms);
        out.write(bytes.data() + 1000, static_cast<std::streamsize>(bytes.size() - 1000));
    }
    EXPECT_TRUE(cli.WaitForLines(kSuccess, 3, 1s)) << cli.Err();
    std::this_thread::sleep_for(700ms); // a second run per change would show by now

    cli.Signal(SIGINT);
    const Outcome run = cli.Wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(CountOf(run.err, kRunLine), 3u) << run.err;
    EXPECT_EQ(CountOf(run.err, kSuccess), 3u) << run.err;
    EXPECT_TRUE(run.err.ends_with("Наблюдение завершено\n")) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 18u); // the sample's six files, three times
}

TEST(QuillmereCliWatch, WaitsForAWorkbookThatIsNotThereYet)
{
    TempDir dir;
    const fs::path book = dir.path() / "later" / "book.xlsx"; // its folder is missing too
    RunningCli cli(dir, { "--watch", WriteProject(dir, book) });
    const std::string missing = Cp1251ToUtf8(ErrorMessageFor(ErrorCode::WorkbookNotFound));
    ASSERT_TRUE(cli.WaitForLines(missing, 1, 10s)) << cli.Err();

    fs::create_directory(book.parent_path());
    fs::copy_file(SampleWorkbook(), book);
    EXPECT_TRUE(cli.WaitForLines(kSuccess, 1, 2s)) << cli.Err();

    cli.Signal(SIGTERM);
    const Outcome run = cli.Wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(CountOf(run.err, missing), 1u) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 6u);
}

} // namespace
} // namespace quillmere
