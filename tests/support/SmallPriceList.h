#pragma once

#include <filesystem>
#include <string>

#include "engine/RunParameters.h"
#include "tests/support/MemoryWorksheet.h"

namespace quillmere {

// The small price list whose pages tests/data/engine-small holds byte for byte: a heading row,
// a main section of two pages with a subsection, and a main section of one page, wrapped in
// fragments that each end a line, so a difference shows as a line. The site settings stay off.
void SetUpSmallPriceList(
    RunParameters& params, MemoryWorksheet& sheet, const std::filesystem::path& outDir);

// Compares two files line by line and names the first line that differs (Windows-1251 lines
// are shown as UTF-8), then the whole bytes.
void ExpectSameFile(const std::filesystem::path& expectedFile,
    const std::filesystem::path& actualFile, bool cp1251 = true);

// Every file of the folder compared with its namesake in the output, and no other file there.
void ExpectSameFolder(const std::filesystem::path& expectedFolder,
    const std::filesystem::path& actualFolder, bool cp1251 = true);

} // namespace quillmere
