/*
 * Checks the small helpers that turn error codes and system errors into Russian messages and
 * compute a whole percentage. The calls depend on their arguments alone here, so the tests share
 * no state and can run in any order.
 */
#include "engine/Tools.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

TEST(ErrorMessageFor, MapsCodesBySize)
{
    struct Case {
        std::int32_t code;
        const char* message;
    };
    // The sign of a code does not matter, but an unlisted number must still get the fallback text.
    // The codes -9 and -23 stand for such gaps. INT32_MIN is a case of its own because its
    // negative does not fit in 32 bits, so a plain negation would overflow.
    const Case cases[] = {
        { -10, "Не найден ini файл - \"Quillmere.ini\"" },
        { -13, "Неправильно указано имя листа" },
        { 15, "Файл прайс-листа уже открыт. Закройте его." }, // a positive code gives its
                                                              // negative's text
        { -19, "Ошибка формирования Html файлов" },
        { 20,
            "Не задана строка заголовка столбцов для автоматического подсчета их количества. "
            "Укажите либо количество столбцов, либо номер строки заголовка столбцов" },
        { -9, "Неизвестный код ошибки" },
        { -21,
            "Адрес сайта для карты сайта должен быть полным адресом, начинающимся с http:// или "
            "https://, например https://www.example.com/price/" },
        { 22,
            "Имя файла оглавления должно быть именем файла в папке страниц, без символа \"/\", "
            "и не совпадать с sitemap.xml" },
        { -23, "Неизвестный код ошибки" },
        { 0, "Неизвестный код ошибки" },
        { 1, "Неизвестный код ошибки" },
        { INT32_MIN, "Неизвестный код ошибки" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ErrorMessageFor(ErrorCode { c.code }), W(c.message));
    }
}

TEST(SystemErrorText, GivesCommonReasonsInRussian)
{
    EXPECT_EQ(SystemErrorText(ENOENT), "нет такого файла или папки");
    EXPECT_EQ(SystemErrorText(EACCES), "доступ запрещён");
    EXPECT_EQ(SystemErrorText(ENOSPC), "нет места на диске");
    EXPECT_EQ(SystemErrorText(EROFS), "файловая система доступна только для чтения");
    EXPECT_EQ(SystemErrorText(EBADF), std::strerror(EBADF)); // a rare one as the system says it
}

TEST(Percent, RoundsHalfToEven)
{
    // Ties go to the even neighbour: 1/8 is 12.5 and gives 12, while 7/8 is 87.5 and gives 88.
    // Rounding half up would give 13 for the first.
    EXPECT_EQ(Percent(1, 8), 12);
    EXPECT_EQ(Percent(7, 8), 88);
    EXPECT_EQ(Percent(1, 3), 33);
    EXPECT_EQ(Percent(3, 8), 38); // 37.5
    EXPECT_EQ(Percent(9, 36), 25);
    // A zero whole must throw instead of dividing; the cast drops the result, as only the
    // exception counts.
    EXPECT_THROW(static_cast<void>(Percent(5, 0)), std::domain_error);
}

} // namespace
} // namespace quillmere
