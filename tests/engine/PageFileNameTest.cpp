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

} // namespace
} // namespace quillmere
