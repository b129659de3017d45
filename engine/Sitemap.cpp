/*
 * Checks the address a site is published under and turns page file names into sitemap XML.
 * SitemapFiles chooses between a single list and numbered lists under an index; SitemapText builds
 * each list, and both make their addresses with SitemapLocation and escape them with
 * AppendXmlText. The builders take a base address that IsSitemapBaseUrl accepts and do not test it
 * again. No state is kept between calls, and the texts are returned for the caller to store.
 */
#include "engine/Sitemap.h"

#include <algorithm>
#include <ctime>

#include "engine/Cp1251.h"
#include "engine/PageLinks.h"

namespace quillmere {
namespace {

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.';
}

bool IsRefused(char c)
{
    // Where char is signed, a letter from 0x80 up would be negative without the cast and be
    // refused as a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || byte == 0x98) // 0x98 is no character in the code page
        return true;
    switch (c) {
    case '"':
    case '\'':
    case '<':
    case '>':
    case '\\':
    case '?':
    case '#':
    case '`':
    case '{':
    case '}':
    case '|':
    case '^':
        return true;
    default:
        return false;
    }
}

bool IsHost(std::string_view host)
{
    // Without a colon the position is npos, and substr then takes the whole text as the name.
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-')
        return false;
    for (const char c : name)
        if (!IsHostCharacter(c))
            return false;
    if (colon == std::string_view::npos)
        return true;
    // A colon promises a port, so "host:" with nothing after it is refused.
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5)
        return false;
    for (const char c : port)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::size_t SchemeLength(std::string_view url)
{
    const std::string folded = FoldCase(url.substr(0, 8));
    if (folded.starts_with("http://"))
        return 7;
    if (folded.starts_with("https://"))
        return 8;
    return 0;
}

// Of what an accepted address holds only "&" needs escaping in XML text; the others are cheap
// insurance.
void AppendXmlText(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

} // namespace

bool IsSitemapBaseUrl(std::string_view url)
{
    const std::size_t scheme = SchemeLength(url);
    if (scheme == 0)
        return false;
    for (const char c : url)
        if (IsRefused(c))
            return false;
    const std::string_view rest = url.substr(scheme);
    return IsHost(rest.substr(0, rest.find('/')));
}

std::string SitemapLocation(std::string_view baseUrl, std::string_view leaf)
{
    std::string location;
    // The conversion comes first, so that a Cyrillic letter is encoded as its two UTF-8 bytes and
    // not as its one Windows-1251 byte. ASCII passes unchanged, which keeps the ":" and "/" of the
    // address working.
    for (const char c : Cp1251ToUtf8(baseUrl)) {
        if (static_cast<unsigned char>(c) < 0x80)
            location += c;
        else
            location += PercentEncode(std::string_view(&c, 1));
    }
    if (!location.ends_with('/'))
        location += '/';
    location += PageHref(leaf);
    return location;
}

std::string SitemapText(
    std::string_view baseUrl, std::span<const std::string> leaves, std::string_view date)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const std::string& leaf : leaves) {
        text += "<url><loc>";
        AppendXmlText(text, SitemapLocation(baseUrl, leaf));
        text += "</loc><lastmod>";
        text += date;
        text += "</lastmod></url>\n";
    }
    text += "</urlset>\n";
    return text;
}

std::vector<SitemapFile> SitemapFiles(std::string_view baseUrl, std::span<const std::string> leaves,
    std::string_view date, std::size_t maxUrls)
{
    // An empty list ends here too and gives a sitemap without entries. Past this point maxUrls
    // must be at least 1, since the loop below steps and divides by it.
    if (leaves.size() <= maxUrls)
        return { { std::string(kSitemapFileName), SitemapText(baseUrl, leaves, date) } };
    // The first element is held for the index, whose text is complete only after the loop, so that
    // sitemap.xml stays at the front.
    std::vector<SitemapFile> files(1);
    std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    // With 5 names and maxUrls 2, start takes 0, 2 and 4, which gives sitemap-1.xml to
    // sitemap-3.xml, the last with one name.
    for (std::size_t start = 0; start < leaves.size(); start += maxUrls) {
        const std::string name = "sitemap-" + std::to_string(start / maxUrls + 1) + ".xml";
        files.push_back({ name,
            SitemapText(
                baseUrl, leaves.subspan(start, std::min(maxUrls, leaves.size() - start)), date) });
        index += "<sitemap><loc>";
        AppendXmlText(index, SitemapLocation(baseUrl, name));
        index += "</loc><lastmod>";
        index += date;
        index += "</lastmod></sitemap>\n";
    }
    index += "</sitemapindex>\n";
    files.front() = { std::string(kSitemapFileName), std::move(index) };
    return files;
}

bool IsSitemapFileName(std::string_view name)
{
    if (name == kSitemapFileName)
        return true;
    if (!name.starts_with("sitemap-") || !name.ends_with(".xml"))
        return false;
    // 12 is the length of "sitemap-" and ".xml" together. The two cannot overlap, so a name that
    // passed both tests is at least that long and the subtraction cannot wrap.
    const std::string_view number = name.substr(8, name.size() - 12);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string LocalDateToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char date[32];
    // strftime returns the number of characters written, which gives the string its length.
    return std::string(date, std::strftime(date, sizeof date, "%Y-%m-%d", &local));
}

} // namespace quillmere
