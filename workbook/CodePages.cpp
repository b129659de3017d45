/*
 * Converts 8-bit text of a numbered code page to UTF-8 through iconv, and finds a page from font
 * character sets when a book names none. A page number is first turned into an iconv name, then
 * one call converts the whole string, so the result is complete or nullopt. The vote counts
 * character sets and maps the leader to a page only when asked, through the same table that
 * filters the votes.
 */
#include "workbook/CodePages.h"

#include <cerrno>
#include <memory>

#include <iconv.h>

namespace quillmere {

namespace {

constexpr int kWestern = 1252;
constexpr int kAnsiCharset = 0;

std::string IconvName(int codePage)
{
    switch (codePage) {
    case 367:
        return "ASCII";
    case 1200: // 8-bit text under a UTF-16 code page: taken as Latin
    case 32769:
        return "CP1252";
    case 10000:
    case 32768:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 10079:
        return "MAC-IS";
    case 10017:
        return "MACUKRAINIAN";
    // Other numbers pass straight through, 1251 as "CP1251"; one iconv does not know makes
    // iconv_open fail, and CodePageToUtf8 gives nullopt.
    default:
        return "CP" + std::to_string(codePage);
    }
}

struct IconvCloser {
    void operator()(void* descriptor) const { iconv_close(static_cast<iconv_t>(descriptor)); }
};

} // namespace

std::optional<std::string> CodePageToUtf8(std::string_view bytes, int codePage)
{
    const iconv_t descriptor = iconv_open("UTF-8", IconvName(codePage).c_str());
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const std::unique_ptr<void, IconvCloser> owner(descriptor);
    // No 8-bit page needs more than four bytes of UTF-8 a character.
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    if (iconv(descriptor, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    // outLeft is the unused room: two Cyrillic letters of page 1251 get 8 bytes, fill 4 and leave
    // 4, so 4 remain.
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<int> CodePageOfCharset(int charset)
{
    switch (charset) {
    case kAnsiCharset:
        return kWestern;
    case 77: // the Macintosh set
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return std::nullopt;
    }
}

void CharsetVote::Add(int charset)
{
    // The range test guards the index into the 256 counters, and dropping sets without a page lets
    // CodePage dereference its lookup.
    if (charset < 0 || charset > 255 || charset == kAnsiCharset || !CodePageOfCharset(charset))
        return;
    const unsigned count = ++m_counts[static_cast<std::size_t>(charset)];
    if (m_leader < 0 || count > m_counts[static_cast<std::size_t>(m_leader)])
        m_leader = charset;
}

int CharsetVote::CodePage() const { return m_leader < 0 ? kWestern : *CodePageOfCharset(m_leader); }

} // namespace quillmere
