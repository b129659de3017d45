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
{ }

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

void SiteBuilder::ClosePage(std::unique_ptr<PageFile> page)
{
    if (!m_params.PageLinks) {
        WritePageEnd(*page, m_params, {});
        Place(*page);
        return;
    }
    // The first pages of a section wait open, so a section of a few pages costs no file
    // operation more than loose pages; the rest wait closed, so a long one costs no descriptors.
    page->Suspend(
        m_waiting.size() < kOpenWaiting ? PageFile::Waiting::Open : PageFile::Waiting::Closed);
    m_waiting.push_back(std::move(page));
}

void SiteBuilder::EndSection()
{
    if (m_waiting.empty())
        return;
    const std::vector<std::string>& leaves = m_sections.back().leaves;
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        PageFile& page = *m_waiting[i];
        page.Resume();
        WritePageEnd(page, m_params, i < leaves.size() ? PageLinksLine(leaves, i) : "");
        Place(page);
        m_waiting[i].reset(); // its name is all that is left of it
    }
    m_waiting.clear();
}

void SiteBuilder::Finish()
{
    EndSection();
    // All are written whole before any is put in place.
    std::unique_ptr<PageFile> index;
    std::vector<std::unique_ptr<PageFile>> sitemap;
    if (!m_params.IndexFileName.empty()) {
        index
            = std::make_unique<PageFile>(PageFilePath(m_params.OutHtmlDir, m_params.IndexFileName),
                PageFile::Unfinished::Automatic, OutputOf(m_params));
        index->Write(IndexPageText(m_params, m_sections));
    }
    if (!m_params.SitemapUrl.empty()) {
        std::vector<std::string> leaves;
        if (!m_params.IndexFileName.empty())
            leaves.push_back(m_params.IndexFileName);
        for (const SiteSection& section : m_sections)
            leaves.insert(leaves.end(), section.leaves.begin(), section.leaves.end());
        for (const SitemapFile& file :
            SitemapFiles(m_params.SitemapUrl, leaves, LocalDateToday())) {
            sitemap.push_back(
                std::make_unique<PageFile>(PageFilePath(m_params.OutHtmlDir, file.name)));
            sitemap.back()->Write(file.text);
        }
    }
    if (index)
        Place(*index);
    // The parts before the sitemap index that names them.
    for (auto part = sitemap.rbegin(); part != sitemap.rend(); ++part)
        Place(**part);
}

void SiteBuilder::Place(PageFile& file)
{
    file.Commit();
    if (m_placed)
        m_placed(file.FinalPath());
}

} // namespace quillmere
