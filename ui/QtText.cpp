/*
 * Converts between Windows-1251 text and Qt's strings with UTF-8 as the step between, so the code
 * page tables stay in the engine and Qt only ever sees UTF-8 or plain names.
 */
#include "ui/QtText.h"

#include <QByteArray>

#include "engine/Cp1251.h"

namespace quillmere {

QString ToQString(std::string_view cp1251)
{
    const std::string utf8 = Cp1251ToUtf8(cp1251);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp1251(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FromAscii(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace quillmere
