/*
 * Turns a page title, a page number and a clash number into the path of the page's file. The title
 * is first transliterated if the settings ask for it, then shortened so that the name with its
 * numbered ending fits the length limit, and last joined to the output folder. Text stays in
 * Windows-1251 until that join, where it becomes UTF-8, so lengths are measured in the bytes it
 * will take there.
 */
#include "engine/PageFileName.h"

#include <array>

#include "engine/Cp1251.h"
#include "engine/TextHelpers.h"

namespace quillmere {
namespace {

// Latin text of the small Russian letters а to я, in code-page order; Ъ and Ь give nothing.
constexpr std::array<std::string_view, 32> kSmallLetters = {
    "a",
    "b",
    "v",
    "g",
    "d",
    "e",
    "zh",
    "z",
    "i",
    "y",
    "k",
    "l",
    "m",
    "n",
    "o",
    "p",
    "r",
    "s",
    "t",
    "y",
    "f",
    "h",
    "c",
    "ch",
    "sh",
    "xh",
    "",
    "ii",
    "",
    "ie",
    "yu",
    "ya",
};
constexpr unsigned char kCapitalYo = 0xA8;
constexpr unsigned char kSmallYo = 0xB8;

bool IsSeparator(char c)
{
    switch (c) {
    case ' ':
    case '"':
    case '\'':
    case ',':
    case '.':
    case ';':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string Transliterate(std::string_view text)
{
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A run of separators gives one underscore and leading ones give none, while a trailing
        // one stays: "Цена, руб." becomes "cena_ryb_".
        if (IsSeparator(c)) {
            if (!result.empty() && result.back() != '_')
                result += '_';
        } else if (byte >= 0xC0) {
            // Both cases share one table row, so Russian capitals come out small: Ц is 0xD6 and ц
            // 0xF6, and both give index 22, "c". Ё and ё lie outside this block and are tested on
            // their own.
            result += kSmallLetters[(byte - 0xC0) % 32]; // capitals 0xC0-0xDF, small 0xE0-0xFF
        } else if (byte == kCapitalYo || byte == kSmallYo) {
            result += "yo";
        } else {
            result += c;
        }
    }
    return result;
}

std::string PageFileBase(const RunParameters& params, std::string_view PageTitle)
{
    return params.TranslitHtmlFileName ? Transliterate(PageTitle) : std::string(PageTitle);
}

std::string PageFileLeaf(std::string_view base, std::int32_t PageNo, std::int64_t clash)
{
    // Base "price" with page 3 and clash 2 gives "price-2_3.html"; a clash of 1 or less adds
    // nothing.
    std::string tail = clash > 1 ? "-" + std::to_string(clash) : std::string();
    tail += '_';
    tail += std::to_string(PageNo);
    tail += ".html"; // ASCII: as many bytes on disk as here
    std::string leaf = StripQuotesAndSlashes(base);
    std::size_t bytes = 0; // of the base on disk
    std::size_t kept = 0;
    // The bytes each character takes in UTF-8, worked out once from the conversion itself.
    static const std::array<std::uint8_t, 256> kUtf8Bytes = [] {
        std::array<std::uint8_t, 256> bytes {};
        for (int c = 0; c < 256; ++c) {
            const char one = static_cast<char>(c);
            bytes[static_cast<std::size_t>(c)]
                = static_cast<std::uint8_t>(Cp1251ToUtf8(std::string_view(&one, 1)).size());
        }
        return bytes;
    }();
    // Only the base is shortened, never the tail that tells pages apart. If 9 bytes are left for
    // the base, four Russian letters of 2 bytes each fit and the fifth ends the loop.
    for (const char c : leaf) {
        const std::size_t size = kUtf8Bytes[static_cast<unsigned char>(c)];
        if (bytes + size + tail.size() > kMaxFileNameBytes)
            break;
        bytes += size;
        ++kept;
    }
    leaf.resize(kept);
    return leaf + tail;
}

std::filesystem::path PageFilePath(std::string_view OutHtmlDir, std::string_view leaf)
{
    return PageFolder(OutHtmlDir).PathOf(leaf);
}

// The folder is converted once here, so a PageFolder kept for many pages converts only each leaf,
// whereas PageFilePath converts the folder on every call.
PageFolder::PageFolder(std::string_view OutHtmlDir)
    : m_prefixUtf8(Cp1251ToUtf8(OutHtmlDir) + '/')
{ }

std::filesystem::path PageFolder::PathOf(std::string_view leaf) const
{
    std::string pathUtf8 = m_prefixUtf8;
    AppendCp1251AsUtf8(pathUtf8, leaf);
    return std::filesystem::path(std::move(pathUtf8));
}

std::filesystem::path PageFileName(
    const RunParameters& params, std::string_view PageTitle, std::int32_t PageNo)
{
    return PageFilePath(params.OutHtmlDir, PageFileLeaf(PageFileBase(params, PageTitle), PageNo));
}

} // namespace quillmere
