#include "engine/SiteBuilder.h"

#include "engine/OutputCharset.h"
#include "engine/PageAssembly.h"
#include "engine/PageFileName.h"
#include "engine/PageLinks.h"
#include "engine/Sitemap.h"
#include "engine/TextHelpers.h"

namespace quillmere {
namespace {

constexpr std::size_t kOpenWaiting = 16;

// What a page holds while it waits for the writer: its blocks' room as well as their text.
std::size_t HeldBytes(const PageText& text)
{
    std::size_t bytes = 0;
    for (const std::string& block : text.Blocks())
        bytes += block.capacity();
    return bytes;
}

// The base B of a name B_N.html that a page could get, N being a page number; none for any
// other name.
std::optional<std::string> PageBaseOf(std::string_view leaf)
{
    constexpr std::string_view kExtension = ".html";
    if (!leaf.ends_with(kExtension))
        return std::nullopt;
    leaf.remove_suffix(kExtension.size());
    const std::size_t joint = leaf.rfind('_');
    if (joint == std::string_view::npos)
        return std::nullopt;
    const std::string_view number = leaf.substr(joint + 1);
    if (number.empty() || number.front() == '0')
        return std::nullopt;
    for (const char c : number)
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::string(leaf.substr(0, joint));
}

PageFile::Output OutputOf(const RunParameters& params)
{
    return WritesUtf8(params) ? PageFile::Output::Utf8 : PageFile::Output::AsGiven;
}

} // namespace

SiteBuilder::SiteBuilder(const RunParameters& params, Placed placed)
    : m_params(params)
    , m_placed(std::move(placed))
    , m_keepSections(!params.IndexFileName.empty() || !params.SitemapUrl.empty())
    , m_reservedBase(PageBaseOf(params.IndexFileName))
    , m_output(OutputOf(params))
    , m_writer(kWriterBytes, PageWriter::ThreadsThatPay())
{ }

SiteBuilder::~SiteBuilder() = default;

bool SiteBuilder::ReservesBase(std::string_view base) const
{
    return m_reservedBase && StripQuotesAndSlashes(base) == *m_reservedBase;
}

void SiteBuilder::StartSection(std::string title)
{
    EndSection();
    if (!m_keepSections)
        m_sections.clear();
    m_sections.push_back({ std::move(title), {}, {} });
}

void SiteBuilder::AddPage(std::string leaf) { m_sections.back().leaves.push_back(std::move(leaf)); }

void SiteBuilder::AddSubsection(std::string_view title, bool onNextPage)
{
    if (m_sections.empty() || Trim(title).empty())
        return;
    SiteSection& section = m_sections.back();
    const std::size_t page = section.leaves.size() - (onNextPage ? 0 : 1);
    section.subsections.push_back({ std::string(Trim(title)), page });
}

void SiteBuilder::ClosePage(std::filesystem::path path, PageText text)
{
    TellPlaced();
    const std::size_t bytes = HeldBytes(text);
    if (!m_params.PageLinks) {
        WritePageEnd(text, m_params, {});
        auto file = std::make_shared<std::unique_ptr<PageFile>>();
        m_writer.Submit([this, file, path = std::move(path),
                            text = std::move(text)] { *file = WrittenPage(path, text); },
            [this, file] { Place(**file); }, bytes);
        return;
    }
    // The first pages of a section wait in memory, so that each is written whole at once when
    // the section ends. A long section's later pages wait as files: the first few of those
    // open, the rest closed, so a long one costs neither memory nor descriptors.
    if (m_waitingCount == 0 && m_held.size() < kOpenWaiting && m_heldBytes + bytes <= kHeldBytes) {
        m_heldBytes += bytes;
        m_held.push_back({ std::move(path), std::move(text) });
        return;
    }
    const PageFile::Waiting waiting = m_held.size() + m_waitingCount < kOpenWaiting
        ? PageFile::Waiting::Open
        : PageFile::Waiting::Closed;
    ++m_waitingCount;
    m_writer.Submit(
        [this, waiting, path = std::move(path), text = std::move(text)] {
            auto file = std::make_unique<PageFile>(path, PageFile::Unfinished::Automatic, m_output);
            file->Write(text);
            file->Suspend(waiting);
            m_waiting.push_back(std::move(file));
        },
        bytes);
}

std::unique_ptr<PageFile> SiteBuilder::WrittenPage(
    const std::filesystem::path& path, const PageText& text, const PageText& end) const
{
    auto file = std::make_unique<PageFile>(path, PageFile::Unfinished::Automatic, m_output);
    file->Write(text);
    file->Write(end);
    file->Suspend(PageFile::Waiting::Open); // written out now, beside other pages
    return file;
}

void SiteBuilder::EndSection()
{
    if (m_held.empty() && m_waitingCount == 0)
        return;
    const std::size_t bytes = m_heldBytes;
    const std::size_t first = m_held.size();
    std::vector<HeldPage> pages = std::move(m_held);
    const auto links = std::make_shared<const SectionLinks>(m_sections.back().leaves);
    auto held = std::make_shared<std::vector<std::unique_ptr<PageFile>>>();
    // The pages held are all written before any is put in place, so a failure among them leaves
    // none of the section's pages, as when they waited as files.
    m_writer.Submit(
        [this, held, links, pages = std::move(pages)] {
            for (std::size_t i = 0; i < pages.size(); ++i) {
                PageText end;
                WritePageEnd(end, m_params, links->Line(i));
                held->push_back(WrittenPage(pages[i].path, pages[i].text, end));
            }
        },
        [this, held, links, first] {
            for (std::unique_ptr<PageFile>& page : *held)
                Place(*page);
            for (std::size_t i = 0; i < m_waiting.size(); ++i) {
                PageFile& page = *m_waiting[i];
                page.Resume();
                PageText end;
                WritePageEnd(end, m_params, links->Line(first + i));
                page.Write(end);
                Place(page);
                m_waiting[i].reset(); // its name is all that is left of it
            }
            m_waiting.clear();
        },
        bytes);
    m_held.clear();
    m_heldBytes = 0;
    m_waitingCount = 0;
}

void SiteBuilder::Finish()
{
    EndSection();
    std::vector<SitemapFile> sitemap;
    if (!m_params.SitemapUrl.empty()) {
        std::vector<std::string> leaves;
        if (!m_params.IndexFileName.empty())
            leaves.push_back(m_params.IndexFileName);
        for (const SiteSection& section : m_sections)
            leaves.insert(leaves.end(), section.leaves.begin(), section.leaves.end());
        sitemap = SitemapFiles(m_params.SitemapUrl, leaves, LocalDateToday());
    }
    std::size_t bytes = 0;
    for (const SitemapFile& file : sitemap)
        bytes += file.text.capacity();
    struct Files {
        std::unique_ptr<PageFile> index;
        std::vector<std::unique_ptr<PageFile>> parts;
    };
    auto files = std::make_shared<Files>();
    // All are written whole before any is put in place.
    m_writer.Submit(
        [this, files, sitemap = std::move(sitemap)] {
            if (!m_params.IndexFileName.empty())
                files->index = WrittenIndex();
            for (const SitemapFile& file : sitemap) {
                files->parts.push_back(
                    std::make_unique<PageFile>(PageFilePath(m_params.OutHtmlDir, file.name)));
                files->parts.back()->Write(file.text);
                files->parts.back()->Suspend(PageFile::Waiting::Open);
            }
        },
        [this, files] {
            if (files->index)
                Place(*files->index);
            // The parts before the sitemap index that names them.
            for (auto part = files->parts.rbegin(); part != files->parts.rend(); ++part)
                Place(**part);
        },
        bytes);
    m_writer.Wait();
    TellPlaced();
    m_writer.ThrowIfFailed();
}

void SiteBuilder::Abandon()
{
    m_writer.Wait();
    TellPlaced();
    m_writer.ThrowIfFailed();
}

// On the writer's thread, while Finish waits: the sections stay as they are.
std::unique_ptr<PageFile> SiteBuilder::WrittenIndex() const
{
    auto file
        = std::make_unique<PageFile>(PageFilePath(m_params.OutHtmlDir, m_params.IndexFileName),
            PageFile::Unfinished::Automatic, m_output);
    WriteIndexPage(m_params, m_sections, [&file](std::string_view piece) { file->Write(piece); });
    file->Suspend(PageFile::Waiting::Open);
    return file;
}

// On the writer's thread.
void SiteBuilder::Place(PageFile& file)
{
    file.Commit(TemporaryFile::Old::Later); // the files go with the job, off the commits' path
    const std::lock_guard lock(m_placedLock);
    m_placedPaths.push_back(file.FinalPath());
}

void SiteBuilder::TellPlaced()
{
    std::vector<std::filesystem::path> placed;
    {
        const std::lock_guard lock(m_placedLock);
        placed.swap(m_placedPaths);
    }
    if (m_placed)
        for (const std::filesystem::path& path : placed)
            m_placed(path);
}

} // namespace quillmere
