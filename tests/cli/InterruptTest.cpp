// Ctrl-C during a conversion: the run stops at a row, keeping whole pages only.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/SmallPackages.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One bold title over `rows` numbered rows, in sheet "A" of an .xlsx: with 100 rows a page, a
// conversion long enough to be stopped halfway.
void WriteLongSheet(const fs::path& file, int rows)
{
    std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\">"
                        "<is><t>Title</t></is></c></row>";
    for (int row = 2; row <= rows + 1; ++row) {
        const std::string r = std::to_string(row);
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string styles = "<styleSheet><fonts><font><sz val=\"11\"/></font><font><b/>"
                               "<sz val=\"14\"/></font></fonts><cellXfs><xf fontId=\"0\"/>"
                               "<xf fontId=\"1\"/></cellXfs></styleSheet>";
    std::ofstream(file, std::ios::binary) << XlsxPackage(sheet, "<sst/>", styles);
}

TEST(QuillmereCliInterrupt, StopsAtARowAndKeepsWholePagesOnly)
{
    TempDir dir;
    const fs::path pages = dir.path() / "pages";
    fs::create_directory(pages);
    const fs::path book = dir.path() / "long.xlsx";
    constexpr int kRows = 200'000;
    WriteLongSheet(book, kRows);
    RunParameters params = SampleProject(pages);
    params.ExcellFileName = W(book.string());
    params.ExcellSheetName = "A";
    params.FirstRow = 1;
    params.InfCol = 1;
    params.InfColNumber = 1;
    params.InfCells = 1;
    params.HeadRowNum = 0;
    params.MaxHtmlRow = 100;
    params.NotCuttedRowNum = 1;
    // Plain pages, each put in place as soon as it is done.
    params.PageLinks = false;
    params.IndexFileName.clear();
    params.SitemapUrl.clear();
    const std::string project = (dir.path() / "long.ini").string();
    WriteProjectFile(project, params);

    RunningCli cli(dir, { project });
    ASSERT_TRUE(cli.WaitForLines(".html", 1, 60s, /*inOut=*/true)) << cli.Err();
    cli.Signal(SIGINT);
    const Outcome run = cli.Wait();
    EXPECT_EQ(run.status, 30);
    EXPECT_EQ(FirstLine(run.err), Cp1251ToUtf8(ErrorMessageFor(ErrorCode::RunCancelled)));

    // Stopped early, and what is in the folder is exactly the pages reported, each whole.
    const std::vector<std::string> printed = Lines(run.out);
    EXPECT_LT(printed.size(), static_cast<std::size_t>(kRows / 100));
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(pages)) {
        ++files;
        EXPECT_TRUE(ReadFileBytes(entry.path()).ends_with(params.HtmlFoot)) << entry.path();
    }
    EXPECT_EQ(files, printed.size());
}

} // namespace
} // namespace quillmere
