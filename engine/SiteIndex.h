#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RunParameters.h"

namespace quillmere {

// A subsection as the index lists it: its title and the page of its section where it starts
// (from 0).
struct SiteSubsection {
    std::string title;
    std::size_t page = 0;
};

// One main section of a run, in sheet order: its cleaned title, the file names of its pages in
// page order (never empty) and its subsections in sheet order. Texts are Windows-1251.
struct SiteSection {
    std::string title;
    std::vector<std::string> leaves;
    std::vector<SiteSubsection> subsections;
};

// The index page, Windows-1251: HtmlTop, the head with IndexTitle and the meta fragments (the
// keywords and description made from the section titles by the pages' own helpers), the body
// with IndexTitle as its heading (when set) and one list item per section linking to its first
// page, followed by its page numbers when it has more than one and by its subsections linking to
// their pages, then HtmlAddressRec, HtmlBannerCode, EHtmlBody and HtmlFoot. Titles go in as they
// are, like on the pages. Given to `write` in pieces, one after another, so that the list of a
// site of many thousand pages is never held whole.
void WriteIndexPage(const RunParameters& params, const std::vector<SiteSection>& sections,
    const std::function<void(std::string_view)>& write);
// WriteIndexPage's pieces joined.
std::string IndexPageText(const RunParameters& params, const std::vector<SiteSection>& sections);

} // namespace quillmere
