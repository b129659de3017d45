#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/RunParameters.h"

namespace quillmere {

// The Latin form of a Windows-1251 text: Russian letters of either case by the letter table (in
// lower case), each run of separators (space " ' , . ; _ ~) as one "_" except at the start, and
// every other character unchanged.
std::string Transliterate(std::string_view text);

// The title part of a page's file name: the title as it is, or its Latin form when
// TranslitHtmlFileName is set.
std::string PageFileBase(const RunParameters& params, std::string_view PageTitle);

// The most bytes a file name may have on disk, where names are UTF-8.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// base, "-" + clash for a section that takes a clash suffix (clash above 1), "_" + page number +
// ".html", with double quotes and forward slashes removed, so the name never leads out of the
// output folder. Windows-1251. A name that would pass kMaxFileNameBytes as UTF-8 keeps its
// suffixes and loses the end of its base, cut between two characters, so every page can be
// written; every other name is as it was.
std::string PageFileLeaf(std::string_view base, std::int32_t PageNo, std::int64_t clash = 1);

// OutHtmlDir, the separator '/', then the file name; both parts turned into UTF-8 for the file
// system. The folder is taken as it is.
std::filesystem::path PageFilePath(std::string_view OutHtmlDir, std::string_view leaf);

// PageFilePath for the pages of one folder, which is converted once.
class PageFolder final {
public:
    explicit PageFolder(std::string_view OutHtmlDir);
    std::filesystem::path PathOf(std::string_view leaf) const;

private:
    std::string m_prefixUtf8; // the folder and the separator
};

// The full path of a page's file from its cleaned title and its number within its section.
std::filesystem::path PageFileName(
    const RunParameters& params, std::string_view PageTitle, std::int32_t PageNo);

} // namespace quillmere
