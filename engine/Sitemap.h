#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The name of the sitemap in the output folder.
inline constexpr std::string_view kSitemapFileName = "sitemap.xml";

// True for an absolute address that pages can be published under: "http://" or "https://" (any
// letter case), a host of letters, digits, "-" and "." with an optional ":port", then an
// optional path. Blanks, control characters, quotes, "<", ">", "\", "?" and "#" are refused
// anywhere; letters beyond ASCII only in the path. Windows-1251.
bool IsSitemapBaseUrl(std::string_view url);

// The address of a page: the base (Windows-1251, as IsSitemapBaseUrl takes it) with one "/"
// between it and the file name, the name and any non-ASCII letter of the base percent-encoded
// as UTF-8.
std::string SitemapLocation(std::string_view baseUrl, std::string_view leaf);

// The sitemap (sitemaps.org schema 0.9, UTF-8): one <url> per file name, in the order given,
// each with its <loc> and the date as <lastmod>.
std::string SitemapText(
    std::string_view baseUrl, std::span<const std::string> leaves, std::string_view date);

// The most addresses one sitemap file may list.
inline constexpr std::size_t kSitemapMaxUrls = 50000;

// One file of a sitemap: its name in the output folder and its text (UTF-8).
struct SitemapFile {
    std::string name;
    std::string text;
};

// The sitemap of the file names: sitemap.xml alone while they fit into one file; else
// sitemap-1.xml, sitemap-2.xml ... of at most `maxUrls` names each, and sitemap.xml as the
// sitemap index (sitemaps.org schema 0.9) that lists them, so search engines take all of them.
std::vector<SitemapFile> SitemapFiles(std::string_view baseUrl, std::span<const std::string> leaves,
    std::string_view date, std::size_t maxUrls = kSitemapMaxUrls);

// Whether a name is one that SitemapFiles may give.
bool IsSitemapFileName(std::string_view name);

// Today's date in the local time zone, as YYYY-MM-DD.
std::string LocalDateToday();

} // namespace quillmere
