// Feeds a whole conversion run: eight bytes of settings (page rows, look-ahead, informative
// columns, heading row, first row, title and number columns, switches), then a workbook: a whole
// file (zip or OLE2) as it is, or the XML of the parts that XlsxPackage or OdsPackage pack. The
// run writes its pages into a fresh folder; whatever its result, every file there must be a page
// it reported, whole from its first fragment to its last. Anything else, a crash or a sanitizer
// report, is a bug.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/RunConversion.h"
#include "engine/WorksheetAccess.h"
#include "fuzz/Packages.h"
#include "fuzz/SmallSheetRanges.h"
#include "project/SettingsCatalogue.h"
#include "workbook/OdsWorkbook.h"
#include "workbook/WorkbookFile.h"
#include "workbook/WorkbookSource.h"
#include "workbook/XlsWorkbook.h"
#include "workbook/XlsxWorkbook.h"
#include "workbook/ZipArchive.h"

namespace {

namespace fs = std::filesystem;
using namespace quillmere;

constexpr std::size_t kSettingBytes = 8;
constexpr std::string_view kTop = "<!--top-->";
constexpr std::string_view kFoot = "<!--foot-->";

bool StartsAsFile(const std::string& bytes)
{
    return bytes.starts_with("PK") || bytes.starts_with("\xD0\xCF\x11\xE0");
}

// The name the run is to select: the book's first worksheet, or one it does not have.
std::string FirstWorksheetName(const fs::path& file, const std::string& bytes)
{
    try {
        std::unique_ptr<WorkbookSource> book;
        if (!bytes.starts_with("PK"))
            book = OpenXlsWorkbook(file);
        else if (DetectZipWorkbook(file) == ZipWorkbookKind::Ods)
            book = OpenOdsWorkbook(file);
        else
            book = OpenXlsxWorkbook(file);
        for (const SheetEntry& sheet : book->Sheets())
            if (sheet.kind == SheetKind::Worksheet)
                return sheet.name;
    } catch (const WorksheetError&) { }
    return "Sheet1";
}

RunParameters Settings(const std::uint8_t* b)
{
    RunParameters params;
    SetDefaultValues(params);
    params.HtmlTop = kTop;
    params.HtmlFoot = kFoot;
    params.MaxHtmlRow = 1 + b[0] % 64;
    params.NotCuttedRowNum = b[1] % 80;
    params.InfCells = b[2] % 6;   // 0: the run counts them
    params.HeadRowNum = b[3] % 4; // 0: no heading row
    params.FirstRow = 1 + b[4] % 4;
    params.InfCol = 1 + b[5] % 3;
    params.InfColNumber = 1 + b[5] / 3 % 3;
    params.AutoNumHtmlRow = (b[6] & 1) != 0;
    params.TranslitHtmlFileName = (b[6] & 2) != 0;
    params.AutoTblWidth = (b[6] & 4) != 0;
    return params;
}

void CheckPages(const fs::path& folder, const std::set<std::string>& reported)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!reported.contains(entry.path().filename().string()))
            std::abort(); // a file the run never finished
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string page((std::istreambuf_iterator<char>(in)), {});
        if (!page.starts_with(kTop) || !page.ends_with(kFoot))
            std::abort(); // a page cut short
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kSettingBytes)
        return 0;
    const std::string payload(
        reinterpret_cast<const char*>(data) + kSettingBytes, size - kSettingBytes);
    std::string book = payload;
    if (!StartsAsFile(payload))
        book = (data[7] & 1) ? fuzz::OdsPackage(payload) : fuzz::XlsxPackage(payload);

    std::string folderTemplate = (fs::temp_directory_path() / "run-fuzz-XXXXXX").string();
    if (!mkdtemp(folderTemplate.data()))
        std::abort();
    const fs::path folder(folderTemplate);
    const fs::path out = folder / "pages";
    const fs::path file = folder / "book";
    fs::create_directory(out);
    std::ofstream(file, std::ios::binary) << book;

    RunParameters params = Settings(data);
    params.ExcellFileName = file.string();
    params.ExcellSheetName = FirstWorksheetName(file, book);
    params.OutHtmlDir = out.string();
    std::set<std::string> reported;
    RunObserver observer;
    observer.pageWritten = [&reported](std::string_view path) {
        reported.emplace(fs::path(path).filename().string());
    };
    // Batches, queue and window as small as the settings say, so that the hand-over is fuzzed too.
    WorkbookFile sheet(StreamLimits { 1 + (data[6] >> 3) % 16,
        static_cast<std::size_t>(data[7] >> 1) * 64, static_cast<std::size_t>(data[6] >> 3) % 4 });
    (void)RunConversion(params, sheet, observer);
    CheckPages(out, reported);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
