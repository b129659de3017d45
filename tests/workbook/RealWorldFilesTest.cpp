// Workbooks as they come from the wild, one class of file per test, each through the programs'
// WorksheetAccess as a run reads them.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

std::string RealWorldFile(const char* name)
{
    const char* root = std::getenv("QUILLMERE_TEST_DATA");
    return Utf8ToCp1251((fs::path(root ? root : "tests/data") / "realworld" / name).string());
}

// The failure of opening the file and selecting `sheet`, in UTF-8; "" when both work.
std::string OpenFailure(WorkbookFile& book, const char* file, const char* sheet)
{
    try {
        book.OpenWorkbookCopy(RealWorldFile(file));
        book.SelectWorksheet(W(sheet));
        book.CellText(1, 1);
    } catch (const WorksheetError& e) {
        return e.what();
    }
    return {};
}

TEST(RealWorldFiles, DefaultPasswordOpensAndOthersAreRefused)
{
    struct Case {
        const char* file;
        bool opens; // else refused as protected by a password
    };
    const Case cases[] = {
        { "default-rc4.xls", true },
        { "default-cryptoapi.xls", true },
        { "default-cryptoapi40.xls", true }, // a 40-bit key, padded to 128 bits
        { "default-standard.xlsx", true },
        { "default-agile.xlsx", true },
        { "password-rc4.xls", false },
        { "password-cryptoapi.xls", false },
        { "password-standard.xlsx", false },
        { "password-agile.xlsx", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WorkbookFile book;
        const std::string failure = OpenFailure(book, c.file, "Прайс");
        if (!c.opens) {
            EXPECT_NE(failure.find("книга зашифрована (защищена паролем)"), std::string::npos)
                << failure;
            continue;
        }
        ASSERT_EQ(failure, "");
        EXPECT_EQ(book.CellText(1, 1), W("Мебель"));
        EXPECT_TRUE(book.CellBold(1, 1));
        EXPECT_EQ(book.CellFontSize(1, 1), 14);
        EXPECT_EQ(book.CellText(2, 1), W("Стол письменный"));
        EXPECT_EQ(book.CellText(2, 2), "1234,5");
        EXPECT_EQ(book.CellText(3, 2), "350");
    }
}

} // namespace
} // namespace quillmere
