/*
 * Adds up repair counts and turns them into one line of text for the user. The value of a Repair
 * is the index into both m_counts and kDescriptions, so a new repair needs both six-element arrays
 * to grow with it.
 */
#include "workbook/ReadRepairs.h"

namespace quillmere {

namespace {
// What each repair did, as the user is told it, in the order of the enumeration.
constexpr std::array<const char*, 6> kDescriptions = {
    "несуществующий формат ячейки заменён обычным",
    "несуществующий шрифт фрагмента текста заменён шрифтом ячейки",
    "оборванная строка таблицы строк прочитана до места обрыва",
    "текст ячейки длиннее 1 МиБ обрезан",
    "ссылки таблицы размещения контейнера OLE2 за конец файла отброшены",
    "размер потока в каталоге контейнера OLE2 больше файла исправлен по его секторам",
};
} // namespace

void ReadRepairs::Add(const ReadRepairs& other)
{
    for (std::size_t i = 0; i < m_counts.size(); ++i)
        m_counts[i] += other.m_counts[i];
}

bool ReadRepairs::Any() const
{
    for (const std::uint64_t count : m_counts)
        if (count > 0)
            return true;
    return false;
}

std::string ReadRepairs::Summary() const
{
    std::string text;
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
        if (m_counts[i] == 0)
            continue;
        // Empty text marks the first repair found. Counts of 2, 0, 0, 1, 0, 0 give the prefix, the
        // first description with (2), a semicolon, then the fourth with (1).
        text += text.empty() ? "книга прочитана с исправлениями: " : "; ";
        text += kDescriptions[i];
        text += " (" + std::to_string(m_counts[i]) + ")";
    }
    return text;
}

} // namespace quillmere
