/*
 * Runs the program on whole projects and checks what a user or a script would see: exit status,
 * stdout, stderr and the files written. Successful runs are judged by the page list and the pages'
 * contents, failures by a status paired with the first line of stderr. Most tests save their
 * settings as a project file in a temporary folder and pass it to RunCli, which returns once the
 * program has ended. Later runs in the same folder overwrite the output files, but each Outcome
 * holds its own copy of the text.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

TEST(QuillmereCli, ConvertsSamplePriceList)
{
    TempDir dir;
    const fs::path pages = dir.path() / "pages";
    // The program is given an existing folder; a missing one is a failure, tested further down.
    fs::create_directory(pages);
    // The sample names its workbook relative to its own folder, so it converts from any
    // current folder.
    fs::current_path(dir.path());
    const std::string project = (SourceFolder() / "examples" / "PriceList.ini").string();
    ASSERT_EQ(RunCli(dir, { "--out", pages.string(), project }).status, 0);
    fs::current_path(SourceFolder());
    // The second run names the project relative to the current folder, which the program inherits.
    // It writes the same names into the same folder, so the file count below stays that of one
    // run.
    const Outcome run = RunCli(dir, { "--out", pages.string(), "examples/PriceList.ini" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Процесс успешно завершен\n"); // no progress line off a terminal

    // A set of bare names, so the order in which the pages are printed plays no part in this test.
    std::set<std::string> printed;
    for (const std::string& line : Lines(run.out)) {
        EXPECT_TRUE(fs::is_regular_file(line)) << line;
        printed.insert(fs::path(line).filename().string());
    }
    // The sample is a site: its pages, the index its return links lead to, and a sitemap.
    const std::set<std::string> expected
        = { "ofisnaya_mebel_1.html", "kompyuternaya_tehnika_1.html", "kancelyarskie_tovarii_1.html",
              "kancelyarskie_tovarii_2.html", "index.html", "sitemap.xml" };
    EXPECT_EQ(printed, expected);
    // The folder holds nothing beyond the expected files, so no temporary or partial file was left
    // behind by either run.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(pages), {})),
        expected.size());

    // UTF-8 throughout, declared as such.
    const std::string page = ReadFileBytes(pages / "ofisnaya_mebel_1.html");
    // The literals are UTF-8 and find compares bytes, so a page in another encoding would not
    // match.
    EXPECT_NE(page.find("<title>Офисная мебель</title>"), std::string::npos);
    EXPECT_NE(page.find("Кресла и стулья"), std::string::npos);
    EXPECT_NE(page.find("Телефон: <b>+7 (495) 000-00-00</b>"), std::string::npos);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    // The declaration must be the only one: a leftover windows-1251 one would contradict the bytes
    // of the page.
    EXPECT_EQ(page.find("charset=windows-1251"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"index.html\">"), std::string::npos);
    // The list that is split over two pages links its second page back to the first.
    EXPECT_NE(ReadFileBytes(pages / "kancelyarskie_tovarii_2.html")
                  .find("<a href=\"kancelyarskie_tovarii_1.html\">&larr; Предыдущая</a>"),
        std::string::npos);
    const std::string index = ReadFileBytes(pages / "index.html");
    EXPECT_NE(
        index.find("<a href=\"ofisnaya_mebel_1.html\">Офисная мебель</a>"), std::string::npos);
    // The sitemap needs full addresses, so the file name appears behind the site's address.
    EXPECT_NE(ReadFileBytes(pages / "sitemap.xml")
                  .find("<loc>https://www.example.com/price/kancelyarskie_tovarii_2.html</loc>"),
        std::string::npos);
}

// The program loads the library for OLE2 containers only when a book needs it: an .xls gives
// the pages the same list gives from an .xlsx.
TEST(QuillmereCli, ReadsOle2BooksThroughTheLibraryLoadedForThem)
{
    TempDir dir;
    const fs::path books = SourceFolder() / "tests" / "data";
    std::vector<std::string> projects;
    for (const fs::path& book :
        { books / "crossformat" / "price.xlsx", books / "crossformat" / "price.xls" }) {
        // The extension without its dot names both the folder and the project file: "price.xlsx"
        // gives "xlsx" and "xlsx.ini". The two runs therefore never write over each other's pages.
        const fs::path pages = dir.path() / book.extension().string().substr(1);
        fs::create_directory(pages);
        RunParameters params = SampleProject(pages);
        params.ExcellFileName = W(book.string());
        projects.push_back((dir.path() / (book.extension().string().substr(1) + ".ini")).string());
        WriteProjectFile(projects.back(), params);
    }
    // Index 1 is the .xls book. Each book is converted by a process of its own, so this run has to
    // load the library by itself.
    const Outcome run = RunCli(dir, { projects[1] });
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(RunCli(dir, { projects[0] }).status, 0);
    std::size_t compared = 0;
    for (const fs::directory_entry& page : fs::directory_iterator(dir.path() / "xlsx")) {
        // Compared byte for byte, so nothing in a page may depend on the format or the name of the
        // book.
        EXPECT_EQ(
            ReadFileBytes(dir.path() / "xls" / page.path().filename()), ReadFileBytes(page.path()))
            << page.path().filename();
        ++compared;
    }
    // Guards against a loop that compared nothing: with an empty folder the checks above would
    // pass unnoticed.
    EXPECT_GT(compared, 2u);
}

TEST(QuillmereCli, ReportsFailuresByStatusAndMessage)
{
    TempDir dir;
    const fs::path sample = SourceFolder() / "examples";
    RunParameters base;
    ASSERT_EQ(LoadProjectFile((sample / "PriceList.ini").string(), base), ErrorCode::Success);
    // Absolute, because the project file is saved in the temporary folder and a relative workbook
    // name would be looked up there.
    base.ExcellFileName = W((sample / "PriceList.xlsx").string());
    base.OutHtmlDir = dir.path().string();
    // Begins with the signature of a zip entry but holds no archive. The file exists, so the
    // failure is 15, unavailable, and not 18, not found. The space after \x04 also ends the hex
    // escape.
    std::ofstream(dir.path() / "broken.xlsx", std::ios::binary) << "PK\x03\x04 not really a zip";

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the folder
        // reaches them as a parameter.
        void (*change)(RunParameters&, const fs::path& dir);
        int status;
        ErrorCode message;
        bool reason; // a second line after the message
    };
    // Each entry spoils a single aspect of a project that otherwise converts, so the status can be
    // traced to that change. The missing output folder is not among the results of
    // ValidateParameters; its status stands for a failed generation of the pages.
    const Case cases[] = {
        { "missing workbook",
            [](RunParameters& p, const fs::path& d) {
                p.ExcellFileName = (d / "none.xlsx").string();
            },
            18, ErrorCode::WorkbookNotFound, true },
        { "broken workbook",
            [](RunParameters& p, const fs::path& d) {
                p.ExcellFileName = (d / "broken.xlsx").string();
            },
            15, ErrorCode::WorkbookUnavailable, true },
        { "missing sheet",
            [](RunParameters& p, const fs::path&) { p.ExcellSheetName = W("Нет такого"); }, 13,
            ErrorCode::SheetNotFound, false },
        { "first row 0", [](RunParameters& p, const fs::path&) { p.FirstRow = 0; }, 12,
            ErrorCode::FieldsIncomplete, false },
        { "long separator", [](RunParameters& p, const fs::path&) { p.Delimeter = ";;"; }, 17,
            ErrorCode::DelimiterTooLong, false },
        { "no heading row",
            [](RunParameters& p, const fs::path&) {
                p.InfCells = -1;
                p.HeadRowNum = -1;
            },
            20, ErrorCode::HeadingRowMissing, false },
        { "missing output folder",
            [](RunParameters& p, const fs::path& d) { p.OutHtmlDir = (d / "none").string(); }, 19,
            ErrorCode::HtmlGenerationFailed, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that changes do not add up. The project file is
        // overwritten every time.
        RunParameters params = base;
        c.change(params, dir.path());
        const std::string project = (dir.path() / "project.ini").string();
        WriteProjectFile(project, params);
        const Outcome run = RunCli(dir, { project });
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(FirstLine(run.err), Cp1251ToUtf8(ErrorMessageFor(c.message)));
        // Two lines mean the message and one reason, such as the path of the workbook; their
        // absence is not checked for the other cases.
        if (c.reason) {
            EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
        }
        // Stdout carries only pages that were written, so a failed run leaves it empty.
        EXPECT_EQ(run.out, "");
    }
}

TEST(QuillmereCli, TellsMendedDamageOnceAfterTheResult)
{
    TempDir dir;
    const fs::path sample = SourceFolder() / "examples";
    RunParameters params;
    ASSERT_EQ(LoadProjectFile((sample / "PriceList.ini").string(), params), ErrorCode::Success);
    params.ExcellFileName = W((SourceFolder() / "tests/data/realworld/damage.xlsx").string());
    params.ExcellSheetName = W("Лист1");
    params.OutHtmlDir = dir.path().string();
    const std::string project = (dir.path() / "project.ini").string();
    WriteProjectFile(project, params);
    // The number in brackets is part of the expected text, so the count of mended places is
    // checked along with the wording.
    const std::string repairs
        = "книга прочитана с исправлениями: несуществующий формат ячейки заменён обычным (3)";
    const Outcome run = RunCli(dir, { project });
    const std::vector<std::string> lines = Lines(run.err);
    // At least two lines, because the result must come before the note on repairs, which is the
    // last line.
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines.back(), repairs);
    // The first and the last occurrence are at the same position. The check above has already
    // shown that the text is there, so equal results cannot mean that both searches failed.
    EXPECT_EQ(run.err.find(repairs), run.err.rfind(repairs)); // once
    // The status is the run's own: the same book undamaged gives the same one.
    params.ExcellFileName = W((SourceFolder() / "tests/data/realworld/strict-times.xlsx").string());
    // Same project file and settings with another book. `run` keeps its status although this run
    // replaces the output files.
    WriteProjectFile(project, params);
    // The two statuses are compared with each other, not with a fixed number: the repairs alone
    // must not change the result.
    EXPECT_EQ(run.status, RunCli(dir, { project }).status);
}

TEST(QuillmereCli, RefusesWhatIsNoProjectOrCommandLine)
{
    TempDir dir;
    // A readable ini file that is no project, to tell status 14 from the 10 of a file that does
    // not exist.
    std::ofstream(dir.path() / "notes.ini") << "[Notes]\nx=1\n";
    const std::string missing = (dir.path() / "missing.ini").string();
    const std::string notes = (dir.path() / "notes.ini").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* firstLine; // of stderr, UTF-8
    };
    // Status 2 belongs to the command line, which is checked before the project files are read:
    // notes.ini alone gives 14, but given twice after --out, or behind an unknown option, it gives
    // 2. The name outside Windows-1251 is likewise refused with 2, not reported as a missing file
    // with 10.
    const Case cases[] = {
        { { missing }, 10, "Не найден ini файл - \"Quillmere.ini\"" },
        { { notes }, 14, "Неправильный формат ini файла" },
        { {}, 2, "quillmere-cli: no project file given" },
        { { "--out", dir.path().string(), notes, notes }, 2,
            "quillmere-cli: --out takes only one project file: each project has its own folder" },
        { { "--out" }, 2, "quillmere-cli: option '--out' needs an argument" },
        { { "--frobnicate", notes }, 2, "quillmere-cli: unknown option '--frobnicate'" },
        // A name outside Windows-1251.
        { { "--out", dir.path().string(), "\xE4\xB8\xAD.ini" }, 2,
            "quillmere-cli: the project file's name has characters outside Windows-1251" },
    };
    for (const Case& c : cases) {
        // One case has no arguments, and front() on an empty vector is undefined.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        const Outcome run = RunCli(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(FirstLine(run.err), c.firstLine);
        EXPECT_EQ(run.out, "");
    }

    // Help and version need no project file, print to stdout and succeed.
    const Outcome help = RunCli(dir, { "--help" });
    EXPECT_EQ(help.status, 0);
    // rfind limited to position 0 tests for a prefix, so the rest of the help may change freely.
    EXPECT_EQ(help.out.rfind("Usage: quillmere-cli [--out DIR] PROJECT_FILE\n", 0), 0u);
    const Outcome version = RunCli(dir, { "--version" });
    EXPECT_EQ(version.status, 0);
    // Only the program's name is fixed here, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("quillmere-cli ", 0), 0u);
}

} // namespace
} // namespace quillmere
