#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The bytes of a UTF-8 text with everything but the unreserved characters of an address
// (A-Z a-z 0-9 - . _ ~) written as %XX, so the result is plain ASCII that needs no escaping
// inside an attribute or an XML element.
std::string PercentEncode(std::string_view utf8);

// A relative link to a page of the output folder: its file name (Windows-1251) as UTF-8,
// percent-encoded, which is the name on disk whatever encoding the linking page has.
std::string PageHref(std::string_view leaf);

// Appends <a href="PageHref(leaf)">label</a>; the label goes in as it is.
void AppendPageLink(std::string& text, std::string_view leaf, std::string_view label);

// The line of links under the table of page `current` (from 0) of a section whose pages have
// the file names `leaves`, in page order: a link to the previous page, the numbers of all pages
// (the current one in bold, not a link), a link to the next page. Windows-1251; "" for a section
// of one page.
std::string PageLinksLine(std::span<const std::string> leaves, std::size_t current);

// The lines of links of one section's pages. Every page's line names every page, so each page's
// address is worked out once here rather than once for each page that links it.
class SectionLinks final {
public:
    explicit SectionLinks(std::span<const std::string> leaves);
    // PageLinksLine(leaves, current); "" for a page past the section's pages.
    std::string Line(std::size_t current) const;

private:
    std::vector<std::string> m_hrefs;
    std::size_t m_lineBytes = 0; // about what a line takes, for its room
};

} // namespace quillmere
