#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace quillmere {

// The only two crossings between the program's Windows-1251 text and Qt's strings. A character
// that Windows-1251 lacks becomes '?'.
QString ToQString(std::string_view cp1251);
std::string ToCp1251(const QString& text);

// A name of the program's own (a control, a page, a menu item): ASCII.
QString FromAscii(std::string_view name);

} // namespace quillmere
