/*
 * Gives the user's wording for result codes and system errors, and computes rounded percentages.
 * The functions share no changing state. ErrorMessageFor converts its texts to Windows-1251 while
 * SystemErrorText leaves them in UTF-8, so the two results need converting before they are joined.
 */
#include "engine/Tools.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/Cp1251.h"

namespace quillmere {
namespace {

// Indexed by |code| - 10. The -10 message names a fixed file whatever file was chosen, and
// the misspellings are the program's own: both are kept as users know them.
constexpr std::array<std::string_view, 13> kMessages = {
    "Не найден ini файл - \"Quillmere.ini\"",
    "В одно из числовых полей введено не нелое число",
    "Не все поля заполнены",
    "Неправильно указано имя листа",
    "Неправильный формат ini файла",
    "Файл прайс-листа уже открыт. Закройте его.",
    "Не могу открыть Html файл. Системная ошибка",
    "В качестве символа разделителя введено несколько символов",
    "Не найден Excel файл прайс-листа. Проверьте правильность имени файла",
    "Ошибка формирования Html файлов",
    "Не задана строка заголовка столбцов для автоматического подсчета их количества. Укажите "
    "либо количество столбцов, либо номер строки заголовка столбцов",
    "Адрес сайта для карты сайта должен быть полным адресом, начинающимся с http:// или https://, "
    "например https://www.example.com/price/",
    "Имя файла оглавления должно быть именем файла в папке страниц, без символа \"/\", и не "
    "совпадать с sitemap.xml",
};
constexpr std::string_view kUnknownCode = "Неизвестный код ошибки";
constexpr std::string_view kRunCancelled = "Обработка прервана";

} // namespace

std::string ErrorMessageFor(ErrorCode code)
{
    // Its magnitude of 30 lies past the table, so without this test it would get the text for an
    // unknown code.
    if (code == ErrorCode::RunCancelled)
        return Utf8ToCp1251(kRunCancelled);
    // Widened first, because the magnitude of the lowest 32-bit value does not fit into 32 bits.
    // Code -12 gives 12 and so entry 2; the order of the table must therefore follow the codes.
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(code));
    if (magnitude >= 10 && magnitude < 10 + std::ssize(kMessages))
        return Utf8ToCp1251(kMessages[static_cast<std::size_t>(magnitude - 10)]);
    return Utf8ToCp1251(kUnknownCode);
}

std::string SystemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "часть пути не является папкой";
    case EACCES:
    case EPERM:
        return "доступ запрещён";
    case ENOSPC:
        return "нет места на диске";
    case EDQUOT:
        return "превышена квота на диске";
    case EROFS:
        return "файловая система доступна только для чтения";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case EIO:
        return "ошибка ввода-вывода";
    default:
        // Copied into the returned string at once, since a later strerror call may overwrite its
        // text.
        return std::strerror(error);
    }
}

std::int32_t Percent(std::int32_t part, std::int32_t total)
{
    // A floating-point division by 0 would not throw, but give an infinity or NaN that has no
    // valid conversion to an integer.
    if (total == 0)
        throw std::domain_error("percentage of a total of 0");
    // The product is taken in 64 bits, as it passes the 32-bit range from a part of 21474837 on. 3
    // of 8 gives 37.5, which rounds to 38.
    const double share = static_cast<double>(static_cast<std::int64_t>(part) * 100) / total;
    return static_cast<std::int32_t>(std::nearbyint(share)); // the default mode rounds half to even
}

} // namespace quillmere
