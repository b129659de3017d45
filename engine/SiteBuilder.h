#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PageFile.h"
#include "engine/PageText.h"
#include "engine/PageWriter.h"
#include "engine/RunParameters.h"
#include "engine/SiteIndex.h"

namespace quillmere {

// The site that a run makes around its pages: the sections and pages that the index and the
// sitemap list, and, with PageLinks, the pages of the current main section that wait for their
// line of links. The files themselves are written on page writer threads while the walk goes
// on, and put in place in the order the walk hands the pages over.
//
// A page learns how many pages its section has only when the section ends. So with PageLinks
// the first pages of a section wait in memory, up to a few hundred kilobytes, and are written
// whole when it ends. A longer section's later pages are written up to the end of their table
// and then suspended without their buffer: the first few stay open as nameless files, the
// others are closed under temporary names in the output folder, and only their names are kept.
// When the section ends, they are made writable again one after another, get their link line
// and the rest of their end appended, and are put in place under their own names, each in one
// step. Memory holds a bounded amount of text and of open files; a file under a page's name is
// always a whole page; and when the run fails the waiting pages go and an earlier run's pages
// of those names stay as they were.
class SiteBuilder final {
public:
    // Told of each file put in place, with its path, on the thread that calls the builder, at
    // its next call after the file is in place.
    using Placed = std::function<void(const std::filesystem::path&)>;

    // The record is the run's, fragments as the files declare them; it must outlive the builder
    // and stay as it is while the builder lives, since the writer reads it.
    SiteBuilder(const RunParameters& params, Placed placed);
    // Removes the pages that wait and any not yet in place.
    ~SiteBuilder();
    SiteBuilder(const SiteBuilder&) = delete;
    SiteBuilder& operator=(const SiteBuilder&) = delete;

    // Whether a section base would give a page the index's name; such a section takes the
    // "-2" suffix rule like a second section of the same name.
    bool ReservesBase(std::string_view base) const;

    // The main sections and their pages, in sheet order; StartSection ends the one before.
    void StartSection(std::string title);
    bool HasSection() const { return !m_sections.empty(); }
    void AddPage(std::string leaf);
    // A subsection that starts on the page opened last or, with `onNextPage`, on the next one.
    void AddSubsection(std::string_view title, bool onNextPage);

    // Takes the text of a page whose table is written: ends it and puts it in place under
    // `path`, or, with PageLinks, keeps it waiting until its section ends. Throws PageWriteError
    // when an earlier page failed.
    void ClosePage(std::filesystem::path path, PageText text);

    // After a successful walk: ends the last section, then writes the index and the sitemap
    // when they are asked for, and puts them in place; returns once every file is in place.
    // Throws PageWriteError.
    void Finish();

    // After a failed walk: the pages handed over so far are put in place; those that wait for
    // their section's end go with the builder. Throws PageWriteError when writing a page failed,
    // since that failure came first.
    void Abandon();

private:
    // The memory of the pages that may wait for the writer. Writing is the slower end of a run,
    // so its queue stays full: a few dozen pages keep it busy, and more would only hold memory.
    static constexpr std::size_t kWriterBytes = std::size_t { 1 } << 20;

    // The bytes of the pages of a section that wait in memory for its end.
    static constexpr std::size_t kHeldBytes = std::size_t { 256 } << 10;

    struct HeldPage {
        std::filesystem::path path;
        PageText text;
    };

    void EndSection();
    // On a writer's thread: the page written whole into a file that waits open to be placed.
    std::unique_ptr<PageFile> WrittenPage(
        const std::filesystem::path& path, const PageText& text, const PageText& end = {}) const;
    // The index page written whole, from the sections, into a file that waits open.
    std::unique_ptr<PageFile> WrittenIndex() const;
    void Place(PageFile& file);
    void TellPlaced();

    const RunParameters& m_params;
    Placed m_placed;
    bool m_keepSections; // the index or the sitemap needs every section; else the last one only
    std::optional<std::string> m_reservedBase;
    std::vector<SiteSection> m_sections;
    std::vector<HeldPage> m_held; // the current section's first pages, in order
    std::size_t m_heldBytes = 0;
    std::size_t m_waitingCount = 0; // the current section's later pages handed over to wait
    PageFile::Output m_output;

    // Only the writer's jobs touch it, in their commits, and the destructor once the writer has
    // ended.
    std::vector<std::unique_ptr<PageFile>> m_waiting; // the section's later pages, in order

    std::mutex m_placedLock;
    std::vector<std::filesystem::path> m_placedPaths; // in place, not yet told

    PageWriter m_writer; // last: it ends before the files its jobs use go
};

} // namespace quillmere
