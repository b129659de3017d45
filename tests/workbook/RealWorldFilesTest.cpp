// Workbooks as they come from the wild, one class of file per test, each through the programs'
// WorksheetAccess as a run reads them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

std::string RealWorldFile(const char* name)
{
    return Utf8ToCp1251((TestData("realworld") / name).string());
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
        // The default password, but more hashing than a reader should be held up by.
        { "default-agile-spin.xlsx", false },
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

TEST(RealWorldFiles, EncryptedPackageShorterThanItSaysIsDamaged)
{
    WorkbookFile book;
    const std::string failure = OpenFailure(book, "default-standard-short.xlsx", "Прайс");
    EXPECT_NE(failure.find("файл повреждён: зашифрованный пакет короче, чем указано в нём"),
        std::string::npos)
        << failure;
}

TEST(RealWorldFiles, WorkbookStreamStatedPastTheFileIsDamageNotAbsence)
{
    WorkbookFile book;
    const std::string failure = OpenFailure(book, "damage-lost-workbook.xls", "Лист1");
    EXPECT_NE(failure.find("файл повреждён: размер потока Workbook в каталоге контейнера OLE2 "
                           "больше самого файла"),
        std::string::npos)
        << failure;
}

// Column A of the first rows of a sheet, one text a row; `sheet` is Windows-1251.
std::vector<std::string> ColumnA(const char* file, int rows, const std::string& sheet = W("Лист1"))
{
    WorkbookFile book;
    book.OpenWorkbookCopy(RealWorldFile(file));
    book.SelectWorksheet(sheet);
    std::vector<std::string> texts;
    for (int row = 1; row <= rows; ++row)
        texts.push_back(book.CellText(row, 1));
    return texts;
}

TEST(RealWorldFiles, EscapesDecodedInEveryKindOfText)
{
    const std::vector<std::string> expected = {
        "abc\r",          // a shared string
        "_x000D_",        // an escaped underscore keeps the rest literal
        "x\ty&#128512;",  // the runs of a rich string, a pair making one character
        "a&#66565;b",     // an inline string
        "abc\r",          // a formula's string result
        "?z?",            // surrogates without their partners
        "_x12G4_ &#233;", // no escape, then one in lower-case hex
    };
    EXPECT_EQ(ColumnA("escapes.xlsx", 7), expected);
}

TEST(RealWorldFiles, IsoTimesAndDurationsReadAsDateSerials)
{
    struct Case {
        const char* file;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        { "strict-times.xlsx",
            {
                "11:00:00",            // a time of day, rounded to the second
                "01.01.1900",          // 24 hours are serial 1
                "01.01.1900 12:00:00", //
                "01.01.1900 06:30:00", // days and hours
                "-0,25",               // a negative duration is no date
                "01.03.2024 10:20:30", // a date-time as before
                "P1Y",                 // years have no fixed length: the text as stored
                "25:00:00",            // no time of day
                W("утро"),             //
            } },
        { "times.ods",
            { "01.01.1900", "01.01.1900 12:00:00", "01.01.1900 06:30:00", "-0,25", "P1Y" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ColumnA(c.file, static_cast<int>(c.texts.size())), c.texts);
    }
}

TEST(RealWorldFiles, SmallDamageMendedAndToldOnce)
{
    struct Case {
        const char* file;
        std::vector<std::string> texts;
        bool firstBold;
        const char* summary;
    };
    const Case cases[] = {
        { "damage.xls", { W("Стол письменный"), W("Стул"), "12,5", W("Диван углов") }, false,
            "книга прочитана с исправлениями: несуществующий формат ячейки заменён обычным (1); "
            "несуществующий шрифт фрагмента текста заменён шрифтом ячейки (1); оборванная строка "
            "таблицы строк прочитана до места обрыва (1)" },
        // s="", a row format and a cell format past the table.
        { "damage.xlsx", { W("пусто"), W("жирный"), "12,5" }, false,
            "книга прочитана с исправлениями: несуществующий формат ячейки заменён обычным (3)" },
        // A link of the OLE2 allocation table that no stream uses points past the file.
        { "damage-container.xls", { W("Мебель") }, false,
            "книга прочитана с исправлениями: ссылки таблицы размещения контейнера OLE2 за конец "
            "файла отброшены (1)" },
        // Entries that state a stream size past the file, one above the Workbook's in the
        // directory: both read from their sectors, or the other one, whose sectors are not
        // there, made empty.
        { "damage-stream-size.xls", { W("Мебель") }, false,
            "книга прочитана с исправлениями: размер потока в каталоге контейнера OLE2 больше "
            "файла исправлен по его секторам (2)" },
        { "damage-lost-stream.xls", { W("Мебель") }, false,
            "книга прочитана с исправлениями: размер потока в каталоге контейнера OLE2 больше "
            "файла исправлен по его секторам (1)" },
        { "strict-times.xlsx", { "11:00:00" }, false, "" }, // an undamaged book says nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WorkbookFile book;
        book.OpenWorkbookCopy(RealWorldFile(c.file));
        book.SelectWorksheet(W("Лист1"));
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(book.CellText(static_cast<int>(i) + 1, 1), c.texts[i]) << "row " << i + 1;
        EXPECT_EQ(book.CellBold(1, 1), c.firstBold);
        book.ReleaseApplication();
        EXPECT_EQ(book.RepairsSummary(), c.summary); // still there for the caller after the run
    }
}

TEST(RealWorldFiles, Biff5TextInTheCodePageOfItsFonts)
{
    struct Case {
        const char* file;
        std::string sheet; // Windows-1251
        std::string text;
    };
    const Case cases[] = {
        { "biff5-cyrillic-fonts.xls", W("Прайс"), W("Стол письменный") }, // no CODEPAGE
        { "biff5-mixed-fonts.xls", "Cennik", "&#321;&#243;d&#378;" },     // 1250 outvotes 1251
        { "biff5-greek-fonts.xls", "Sheet1", "&#932;&#953;&#956;&#942;" },
        { "biff5-mac-roman.xls", W("Preis €"), "&#196;rkusz caf&#233;" }, // CODEPAGE beats fonts
        { "biff5-mac-cyrillic.xls", W("Прайс"), W("Стол письменный") },
        { "biff5-mac-ce.xls", "Cennik", "&#321;&#243;d&#378;" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> expected = { c.text, "12,5" };
        EXPECT_EQ(ColumnA(c.file, 2, c.sheet), expected);
    }
}

} // namespace
} // namespace quillmere
