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

// Generous, so that a loaded machine or a sanitizer build only waits longer; what the program
// promises, a run 300 ms after the last change, shows in the delays each test records.
constexpr auto kDeadline = 30s;

// Waits for the `count`th successful run after a change made just before; records the delay.
void ExpectRunAfterChange(RunningCli& cli, std::size_t count, const char* property)
{
    const auto changed = std::chrono::steady_clock::now();
    EXPECT_TRUE(cli.WaitForLines(kSuccess, count, kDeadline)) << cli.Err();
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - changed);
    ::testing::Test::RecordProperty(property, static_cast<int>(delay.count()));
}

TEST(QuillmereCliWatch, RunsOnceMorePerSavedChange)
{
    TempDir dir;
    const fs::path book = dir.path() / "book.xlsx";
    fs::copy_file(SampleWorkbook(), book);
    RunningCli cli(dir, { "--watch", WriteProject(dir, book) });
    ASSERT_TRUE(cli.WaitForLines(kSuccess, 1, kDeadline)) << cli.Err();

    // A save as editors do it: a new file renamed over the old one.
    fs::copy_file(SampleWorkbook(), dir.path() / "book.xlsx~new");
    fs::rename(dir.path() / "book.xlsx~new", book);
    ExpectRunAfterChange(cli, 2, "rename_to_run_ms");
    // A save in place.
    {
        const std::string bytes = ReadFileBytes(SampleWorkbook());
        std::ofstream(book, std::ios::binary | std::ios::trunc) << bytes;
    }
    ExpectRunAfterChange(cli, 3, "rewrite_to_run_ms");
    // Each save was one change: a second run for it would have begun 300 ms after it.
    std::this_thread::sleep_for(1s);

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
    ASSERT_TRUE(cli.WaitForLines(missing, 1, kDeadline)) << cli.Err();

    // The folder arrives with the workbook in it, as when it is copied or unpacked in.
    const fs::path staging = dir.path() / "staging";
    fs::create_directory(staging);
    fs::copy_file(SampleWorkbook(), staging / "book.xlsx");
    fs::rename(staging, book.parent_path());
    ExpectRunAfterChange(cli, 1, "arrival_to_run_ms");

    cli.Signal(SIGTERM);
    const Outcome run = cli.Wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(CountOf(run.err, missing), 1u) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 6u);
}

} // namespace
} // namespace quillmere
