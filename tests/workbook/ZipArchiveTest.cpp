#include "workbook/ZipArchive.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

std::filesystem::path DataFile(const char* name)
{
    const char* root = std::getenv("QUILLMERE_TEST_DATA");
    return std::filesystem::path(root ? root : "tests/data") / name;
}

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
    EXPECT_EQ(
        archive.ReadSmallEntry("mimetype", 100), "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_EQ(archive.ReadSmallEntry("nothing", 100), std::nullopt);
    EXPECT_THROW(archive.ReadSmallEntry("content.xml", 100), WorksheetError);
    EXPECT_THROW(archive.OpenEntry("nothing"), WorksheetError);
}

TEST(ZipArchive, StopsAnEntryThatInflatesFarTooMuch)
{
    const ZipArchive archive = ZipArchive::Open(DataFile("xlsx/bomb.xlsx"));
    ZipEntryReader reader = archive.OpenEntry("xl/worksheets/sheet1.xml");
    std::string chunk(1 << 20, '\0');
    try {
        while (reader.Read(chunk.data(), chunk.size()) > 0) { }
        ADD_FAILURE() << "read to the end";
    } catch (const WorksheetError& e) {
        EXPECT_NE(std::string(e.what()).find("слишком большой объём"), std::string::npos)
            << e.what();
    }
}

TEST(ZipArchive, RefusesBytesThatAreNoZip)
{
    EXPECT_THROW(ZipArchive::FromBytes("not a zip at all"), WorksheetError);
    EXPECT_THROW(ZipArchive::FromBytes(""), WorksheetError);
    std::string head = ReadFileBytes(DataFile("xlsx/rules.xlsx"));
    head.resize(head.size() / 3);
    EXPECT_THROW(ZipArchive::FromBytes(head), WorksheetError);
}

} // namespace
} // namespace quillmere
