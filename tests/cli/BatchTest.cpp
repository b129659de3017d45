// Several projects in one call, and the options for scripts: -j, --dry-run, --quiet, --json.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "project/ProjectFile.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Stderr is compared with this UTF-8 literal byte for byte; messages taken from ErrorMessageFor go
// through Cp1251ToUtf8 first.
const std::string kSuccess = "Процесс успешно завершен";
constexpr std::size_t kSamplePages = 6; // four pages, the index and the sitemap

// A project file `name` in `dir` converting the sample into its own folder `name`-pages,
// after `change` has had its say.
std::string WriteProject(
    const TempDir& dir, const std::string& name,
    void (*change)(RunParameters&) = [](RunParameters&) {})
{
    // The folder has to exist before the run, since a missing output folder is a failure of its
    // own (status 19).
    const fs::path pages = dir.path() / (name + "-pages");
    fs::create_directories(pages);
    RunParameters params = SampleProject(pages);
    // Runs last, so a change can replace the workbook, the sheet and also the output folder that
    // SampleProject has just set.
    change(params);
    const std::string file = (dir.path() / (name + ".ini")).string();
    WriteProjectFile(file, params);
    return file;
}

void NoWorkbook(RunParameters& p) { p.ExcellFileName = W("/nonexistent/none.xlsx"); }
void NoSheet(RunParameters& p) { p.ExcellSheetName = W("Нет такого"); }

std::size_t FilesIn(const fs::path& folder)
{
    // The empty braces become an end iterator. Entries directly in the folder are counted,
    // subfolders included, and a folder that does not exist throws instead of giving 0.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(QuillmereCliBatch, ReportsEachProjectInOrderAndFirstFailure)
{
    // The same checks hold for one job and for three, so neither the order of the output nor the
    // status may depend on which project finishes first.
    for (const char* jobs : { "1", "3" }) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        // A new folder each round, so pages left by the "-j 1" round cannot satisfy the checks of
        // the "-j 3" round.
        TempDir dir;
        const std::string a = WriteProject(dir, "a");
        const std::string b = WriteProject(dir, "b", NoWorkbook);
        const std::string c = WriteProject(dir, "c");
        const Outcome run = RunCli(dir, { "-j", jobs, a, b, c });
        // 18 is the status of b's missing workbook. The failure in the middle does not stop the
        // run: c is still converted.
        EXPECT_EQ(run.status, 18);

        // The pages of one project together, projects in command-line order.
        const std::vector<std::string> pages = Lines(run.out);
        // Only a and c print pages: 2 * 6 = 12 lines, of which 0 to 5 must lie in a-pages and 6 to
        // 11 in c-pages.
        ASSERT_EQ(pages.size(), 2 * kSamplePages) << run.out;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const fs::path expected = dir.path() / (i < kSamplePages ? "a-pages" : "c-pages");
            EXPECT_EQ(fs::path(pages[i]).parent_path(), expected) << pages[i];
            EXPECT_TRUE(fs::is_regular_file(pages[i])) << pages[i];
        }
        const std::vector<std::string> messages = Lines(run.err);
        // One line each for a and c and two for b, whose message is followed by a reason. That
        // puts c's result at index 3; the reason at index 2 is not compared here.
        ASSERT_EQ(messages.size(), 4u) << run.err;
        EXPECT_EQ(messages[0], a + ": " + kSuccess);
        EXPECT_EQ(
            messages[1], b + ": " + Cp1251ToUtf8(ErrorMessageFor(ErrorCode::WorkbookNotFound)));
        EXPECT_EQ(messages[3], c + ": " + kSuccess);
        EXPECT_EQ(FilesIn(dir.path() / "b-pages"), 0u);
    }

    TempDir dir;
    const std::string sheetless = WriteProject(dir, "sheetless", NoSheet);
    const std::string bookless = WriteProject(dir, "bookless", NoWorkbook);
    // The two orders together pin the rule. The first failure on the command line decides, giving
    // 13 and then 18; the highest status would give 18 twice, and the last failure 18 and then 13.
    EXPECT_EQ(RunCli(dir, { sheetless, bookless }).status, 13);
    EXPECT_EQ(RunCli(dir, { bookless, sheetless }).status, 18);
}

TEST(QuillmereCliBatch, RefusesParallelProjectsSharingAFolder)
{
    TempDir dir;
    const std::string a = WriteProject(dir, "a");
    // The same folder spelt another way.
    const std::string b = WriteProject(dir, "b", [](RunParameters& p) {
        // Gives "b-pages/../a-pages/", which differs from a's folder as text but names the same
        // one. The ".." resolves on disk because WriteProject has already created b-pages.
        p.OutHtmlDir = W((fs::path(Cp1251ToUtf8(p.OutHtmlDir)) / ".." / "a-pages/").string());
    });
    // The clash is found before any conversion starts: status 2, as for a wrong command line,
    // nothing on stdout and a-pages still empty.
    const Outcome refused = RunCli(dir, { "-j", "2", a, b });
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(FirstLine(refused.err).find(a + " and " + b + " write into the same folder"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(FilesIn(dir.path() / "a-pages"), 0u);

    // One after the other, the second simply replaces the first one's pages.
    EXPECT_EQ(RunCli(dir, { "-j", "1", a, b }).status, 0);
    // Both projects produce the same file names, so six files remain, not twelve.
    EXPECT_EQ(FilesIn(dir.path() / "a-pages"), kSamplePages);
}

TEST(QuillmereCliBatch, RefusesBadJobCounts)
{
    TempDir dir;
    const std::string a = WriteProject(dir, "a");
    struct Case {
        std::vector<std::string> args;
        const char* firstLine;
    };
    // Zero is a number but below the minimum, "two" is no number, and "3x" shows that the whole
    // argument must be numeric, not just its leading digits. The message quotes the argument as
    // typed. The case with "-j" last has no argument left to take.
    const Case cases[] = {
        { { "-j", "0", a },
            "quillmere-cli: the number of jobs must be a whole number of at least "
            "1, not '0'" },
        { { a, "-j" }, "quillmere-cli: option '-j' needs an argument" },
        { { "--jobs=two", a },
            "quillmere-cli: the number of jobs must be a whole number of at "
            "least 1, not 'two'" },
        { { "-j", "3x", a },
            "quillmere-cli: the number of jobs must be a whole number of at "
            "least 1, not '3x'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome run = RunCli(dir, c.args);
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = Lines(run.err);
        // Exactly the error and the hint, so a refused command line adds no project result.
        ASSERT_EQ(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[0], c.firstLine);
        EXPECT_EQ(lines[1], "Try 'quillmere-cli --help' for more information.");
    }
    // The project itself is valid, so an empty folder shows that none of the refused calls went on
    // to convert it.
    EXPECT_EQ(FilesIn(dir.path() / "a-pages"), 0u);
}

TEST(QuillmereCliBatch, DryRunWritesNothing)
{
    TempDir dir;
    // The program inherits TMPDIR because StartProcess hands it this process's environment. RunCli
    // returns only after the program has ended, so the variable can be removed right after it.
    const fs::path scratch = dir.path() / "tmp";
    fs::create_directory(scratch);
    ::setenv("TMPDIR", scratch.c_str(), 1); // to see that the scratch folder goes again
    const std::string a = WriteProject(dir, "a");
    const Outcome run = RunCli(dir, { "--dry-run", a });
    ::unsetenv("TMPDIR");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FirstLine(run.err), "Проверка завершена, ничего не записано");
    // The dry run lists the paths in the project's own folder, not in the scratch folder, although
    // none of these files exists afterwards.
    const std::vector<std::string> pages = Lines(run.out);
    EXPECT_EQ(pages.size(), kSamplePages);
    for (const std::string& page : pages)
        EXPECT_EQ(fs::path(page).parent_path(), dir.path() / "a-pages") << page;
    EXPECT_EQ(FilesIn(dir.path() / "a-pages"), 0u);
    EXPECT_EQ(FilesIn(scratch), 0u);

    // What a real run would fail at, a dry one fails at too.
    const std::string lost = WriteProject(
        dir, "lost", [](RunParameters& p) { p.OutHtmlDir = W("/nonexistent/pages"); });
    // "-n" is the short form of --dry-run. The missing output folder gives 19 here, just as it
    // does in a real run.
    const Outcome failed = RunCli(dir, { "-n", lost });
    EXPECT_EQ(failed.status, 19);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(RunCli(dir, { "-n", WriteProject(dir, "b", NoSheet) }).status, 13);
}

TEST(QuillmereCliBatch, JsonGivesOneObjectPerProject)
{
    TempDir dir;
    const std::string a = WriteProject(dir, "a");
    const std::string b = WriteProject(dir, "b", NoWorkbook);
    // With --json the results go to stdout, one object per line and in command-line order even
    // with two jobs. Stderr stays empty although b fails.
    const Outcome run = RunCli(dir, { "--json", "-j", "2", a, b });
    EXPECT_EQ(run.status, 18);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;

    // parse throws on malformed text and at() throws on an absent key, so either one fails the
    // test.
    const nlohmann::json done = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(done.at("project"), a);
    EXPECT_EQ(done.at("exit_code"), 0);
    EXPECT_EQ(done.at("message"), kSuccess);
    // The key is present on success too, holding null; on failure it holds a string.
    EXPECT_TRUE(done.at("reason").is_null());
    ASSERT_EQ(done.at("pages").size(), kSamplePages);
    EXPECT_TRUE(fs::is_regular_file(done.at("pages")[0].get<std::string>()));
    // Row count and time are checked by lower bounds only, since the time differs from run to run.
    EXPECT_GT(done.at("rows").get<std::int64_t>(), 10);
    EXPECT_GE(done.at("seconds").get<double>(), 0.0);

    const nlohmann::json failed = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(failed.at("project"), b);
    EXPECT_EQ(failed.at("exit_code"), 18);
    EXPECT_EQ(failed.at("message"), Cp1251ToUtf8(ErrorMessageFor(ErrorCode::WorkbookNotFound)));
    EXPECT_EQ(failed.at("reason"), "quillmere-cli: /nonexistent/none.xlsx");
    EXPECT_TRUE(failed.at("pages").empty());
}

TEST(QuillmereCliBatch, QuietPrintsNoPageList)
{
    TempDir dir;
    const std::string a = WriteProject(dir, "a");
    // Only the page list is dropped: the six pages are still written and the result still goes to
    // stderr. With a single project the message has no "file: " prefix, unlike in a run of
    // several.
    const Outcome run = RunCli(dir, { "--quiet", a });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kSuccess + "\n");
    EXPECT_EQ(FilesIn(dir.path() / "a-pages"), kSamplePages);
}

} // namespace
} // namespace quillmere
