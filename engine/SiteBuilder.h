#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PageFile.h"
#include "engine/RunParameters.h"
#include "engine/SiteIndex.h"

namespace quillmere {

// The site that a run makes around its pages: the sections and pages that the index and the
// sitemap list, and, with PageLinks, the pages of the current main section that wait for their
// line of links.
//
// A page learns how many pages its section has only when the section ends. So with PageLinks
// each page is written up to the end of its table and then suspended without its buffer: the
// first few of a section stay open as nameless files, the others are closed under temporary
// names in the output folder, and only their names are kept. When the section ends, its pages
// are made writable again one after another, get their link line and the rest of their end
// appended, and are put in place under their own names, each in one step. Memory holds names,
// not text, and a bounded number of open files; a file under a page's name is always a whole
// page; and when the run fails the waiting files are removed and an earlier run's pages of
// those names stay as they were.
class SiteBuilder final {
public:
    // Told of each file put in place, with its path.
    using Placed = std::function<void(const std::filesystem::path&)>;

    // The record is the run's, fragments as the files declare them; it must outlive the builder.
    SiteBuilder(const RunParameters& params, Placed placed);

    // Whether a section base would give a page the index's name; such a section takes the
    // "-2" suffix rule like a second section of the same name.
    bool ReservesBase(std::string_view base) const;

    // The main sections and their pages, in sheet order; StartSection ends the one before.
    void StartSection(std::string title);
    bool HasSection() const { return !m_sections.empty(); }
    void AddPage(std::string leaf);
    // A subsection that starts on the page opened last or, with `onNextPage`, on the next one.
    void AddSubsection(std::string_view title, bool onNextPage);

    // Takes a page whose table is written: ends it and puts it in place, or, with PageLinks,
    // keeps it waiting until its section ends. Throws PageWriteError.
    void ClosePage(std::unique_ptr<PageFile> page);

    // After a successful walk: ends the last section, then writes the index and the sitemap
    // when they are asked for, and puts them in place. Throws PageWriteError.
    void Finish();

private:
    void EndSection();
    void Place(PageFile& file);

    const RunParameters& m_params;
    Placed m_placed;
    bool m_keepSections; // the index or the sitemap needs every section; else the last one only
    std::optional<std::string> m_reservedBase;
    std::vector<SiteSection> m_sections;
    std::vector<std::unique_ptr<PageFile>> m_waiting; // the current section's pages, in order
};

} // namespace quillmere
