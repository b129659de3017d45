#include "engine/PageFileName.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(Transliterate, FollowsLetterTableAndFoldsSeparators)
{
    struct Case {
        const char* title; // UTF-8 here, converted below
        const char* base;
    };
    const Case cases[] = {
        { "Мебель для офиса", "mebel_dlya_ofisa" },
        { "Шкафы-купе", "shkafii-kype" },        // hyphen kept, У gives "y"
        { "ОБЪЯВЛЕНИЯ", "obyavleniya" },         // capitals give lower case; the hard sign vanishes
        { "Щётки, ёршики", "xhyotki_yorshiki" }, // comma and space make one "_"
        { "Товары.", "tovarii_" },               // a trailing separator survives
        { "\"Эконом\"", "iekonom_" },
        { "Sony TV", "Sony_TV" },               // Latin letters keep their case
        { "Цех №5: Жюри?", "ceh_№5:_zhyuri?" }, // other characters pass unchanged
        { "ЙйУу", "yyyy" },
        { " ,.;_~'\"", "" },
        { "", "" },
        { "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "abvgdeyozhziyklmnoprstyfhcchshxhiiieyuya" },
        { "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "abvgdeyozhziyklmnoprstyfhcchshxhiiieyuya" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Transliterate(W(c.title)), W(c.base));
    }
}

TEST(PageFileName, JoinsFolderBaseAndNumber)
{
    struct Case {
        const char* folder;
        bool translit;
        const char* title;
        int pageNo;
        const char* path; // UTF-8, as the file system gets it
    };
    const Case cases[] = {
        { "/pages", true, "Мебель для офиса", 1, "/pages/mebel_dlya_ofisa_1.html" },
        { "/pages", true, "Шкафы-купе", 2, "/pages/shkafii-kype_2.html" },
        { "/pages", true, "Товары.", 1, "/pages/tovarii__1.html" },
        { "/pages", true, "", 1, "/pages/_1.html" },
        { "/pages", true, "...", 12, "/pages/_12.html" },
        { "/pages", false, "Мебель/Стулья", 1, "/pages/МебельСтулья_1.html" },
        { "/pages", false, "\"Эконом\"", 3, "/pages/Эконом_3.html" },
        { "/pages", false, "a\\b", 1, "/pages/a\\b_1.html" }, // a backslash is a plain character
        // The folder is taken as it is: its slashes and quotes stay, nothing is added or removed.
        { "/srv/\"web\"/", false, "x", 1, "/srv/\"web\"//x_1.html" },
        { "Страницы", false, "x", 1, "Страницы/x_1.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RunParameters params;
        params.OutHtmlDir = W(c.folder);
        params.TranslitHtmlFileName = c.translit;
        EXPECT_EQ(PageFileName(params, W(c.title), c.pageNo).string(), c.path);
    }
}

TEST(PageFileLeaf, CutsTheBaseOfANameTooLongForTheFileSystem)
{
    const std::string latin(300, 'x');
    const std::string russian = W("Ж"); // two bytes on disk
    struct Case {
        const char* what;
        std::string base;
        std::int32_t pageNo;
        std::int64_t clash;
        std::string leaf;
    };
    std::string longRussian;
    for (int i = 0; i < 300; ++i)
        longRussian += russian;
    const Case cases[] = {
        { "short name as it was", "Base", 3, 1, "Base_3.html" },
        { "clash suffix as it was", "Base", 3, 2, "Base-2_3.html" },
        { "exactly at the limit", latin.substr(0, 248), 1, 1, latin.substr(0, 248) + "_1.html" },
        { "one byte past it", latin.substr(0, 249), 1, 1, latin.substr(0, 248) + "_1.html" },
        { "a longer number cuts more", latin, 100, 1, latin.substr(0, 246) + "_100.html" },
        // 124 letters of two bytes and "_1.html" make 255; the cut never splits a letter.
        { "Cyrillic title", longRussian, 1, 1, longRussian.substr(0, 124) + "_1.html" },
        { "Cyrillic title, clash suffix kept", longRussian, 1, 2,
            longRussian.substr(0, 123) + "-2_1.html" },
        { "quotes and slashes removed before the cut", "\"/" + latin, 1, 1,
            latin.substr(0, 248) + "_1.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string leaf = PageFileLeaf(c.base, c.pageNo, c.clash);
        EXPECT_EQ(leaf, c.leaf);
        EXPECT_LE(Cp1251ToUtf8(leaf).size(), kMaxFileNameBytes);
    }
    // Sections whose long titles differ only past the cut still get names of their own.
    EXPECT_NE(PageFileLeaf(latin + "a", 1, 1), PageFileLeaf(latin + "b", 1, 2));
}

} // namespace
} // namespace quillmere
