#pragma once

#include <string>
#include <string_view>

#include "engine/RunParameters.h"

namespace quillmere {

// The two values of OutputCharset.
inline constexpr std::string_view kCharsetWindows1251 = "windows-1251";
inline constexpr std::string_view kCharsetUtf8 = "utf-8";

// True when OutputCharset names UTF-8, in any letter case: every file a run writes is then the
// UTF-8 form of the Windows-1251 text it builds.
bool WritesUtf8(const RunParameters& params);

// The fragment with every declaration charset=windows-1251 naming utf-8 instead: the word in any
// letter case, blanks allowed around "=", the value bare or in single or double quotes. The rest
// of the fragment, the quotes and the word's own spelling stay as they are.
std::string DeclareUtf8(std::string_view fragment);

// DeclareUtf8 on each HTML fragment of the record; the texts of the sheet are never touched.
void DeclareUtf8InFragments(RunParameters& params);

} // namespace quillmere
