#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere {

// Undoes the escapes an .xlsx writes for characters XML cannot carry: "_x000D_" is a carriage
// return, "_x005F_" the underscore that would otherwise start an escape (hex digits in either
// case). Two escapes that make a UTF-16 surrogate pair ("_xD801__xDC05_") are one character; a
// surrogate without its partner becomes "?". Text is UTF-8; what is no escape stays as it is.
std::string DecodeOoxmlEscapes(std::string_view text);

// The same for text that arrives in pieces: appends to `out` what the bytes after `text` cannot
// change and returns how many bytes of `text` that took, so the rest waits for the next piece (at
// most 13 bytes, an escape or a pair not yet whole). With EscapesEnd::Here all of it is decoded.
enum class EscapesEnd { Later, Here };
std::size_t DecodeOoxmlEscapes(std::string_view text, std::string& out, EscapesEnd end);

} // namespace quillmere
