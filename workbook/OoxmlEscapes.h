#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// Undoes the escapes an .xlsx writes for characters XML cannot carry: "_x000D_" is a carriage
// return, "_x005F_" the underscore that would otherwise start an escape (hex digits in either
// case). Two escapes that make a UTF-16 surrogate pair ("_xD801__xDC05_") are one character; a
// surrogate without its partner becomes "?". Text is UTF-8; what is no escape stays as it is.
std::string DecodeOoxmlEscapes(std::string_view text);

} // namespace quillmere
