#include "engine/SiteIndex.h"

#include "engine/PageLinks.h"
#include "engine/TextHelpers.h"

namespace quillmere {
namespace {

// The list of a large site runs to megabytes: it goes out in pieces of about this size.
constexpr std::size_t kPieceBytes = std::size_t { 64 } << 10;

void AppendSection(std::string& text, const SiteSection& section)
{
    text += "<li>";
    AppendPageLink(text, section.leaves.front(), section.title);
    if (section.leaves.size() > 1) {
        for (std::size_t i = 0; i < section.leaves.size(); ++i) {
            text += ' ';
            AppendPageLink(text, section.leaves[i], std::to_string(i + 1));
        }
    }
    if (!section.subsections.empty()) {
        text += "\n<ul>\n";
        for (const SiteSubsection& subsection : section.subsections) {
            text += "<li>";
            AppendPageLink(text, section.leaves[subsection.page], subsection.title);
            text += "</li>\n";
        }
        text += "</ul>";
    }
    text += "</li>\n";
}

// A title's last word is followed by no blank, and the helper takes only blank-ended words;
// the blank added here lets a one-word title count as well.
KeyWordList IndexKeyWords(const RunParameters& params, const std::vector<SiteSection>& sections)
{
    KeyWordList KeyWords;
    StartPageKeyWords(params, KeyWords);
    for (const SiteSection& section : sections) {
        AddTextKeyWords(KeyWords, section.title + ' ');
        for (const SiteSubsection& subsection : section.subsections)
            AddTextKeyWords(KeyWords, subsection.title + ' ');
    }
    return KeyWords;
}

} // namespace

void WriteIndexPage(const RunParameters& params, const std::vector<SiteSection>& sections,
    const std::function<void(std::string_view)>& write)
{
    const KeyWordList KeyWords = IndexKeyWords(params, sections);
    std::string text = params.HtmlTop;
    text += params.SHtmlHeader;
    text += params.SHtmlTitle;
    text += params.IndexTitle;
    text += params.EHtmlTitle;
    text += params.HtmlMetaContent;
    text += params.HtmlOtherMeta;
    text += params.HtmlMetaUrl;
    text += params.SHtmlMetaKeyWords;
    text += JoinKeyWords(params, KeyWords);
    text += params.EHtmlMetaKeyWords;
    text += params.SHtmlMetaDescription;
    text += MakeDescription(params, KeyWords);
    text += params.EHtmlMetaDescription;
    text += params.EHtmlHeader;
    text += params.SHtmlBody;
    if (!params.IndexTitle.empty()) // the pages show their title above the table; so does the index
        text += "<h1>" + params.IndexTitle + "</h1>\n";
    text += "<ul>\n";
    for (const SiteSection& section : sections) {
        AppendSection(text, section);
        if (text.size() >= kPieceBytes) {
            write(text);
            text.clear();
        }
    }
    text += "</ul>\n";
    text += params.HtmlAddressRec;
    text += params.HtmlBannerCode;
    text += params.EHtmlBody;
    text += params.HtmlFoot;
    write(text);
}

std::string IndexPageText(const RunParameters& params, const std::vector<SiteSection>& sections)
{
    std::string text;
    WriteIndexPage(params, sections, [&text](std::string_view piece) { text += piece; });
    return text;
}

} // namespace quillmere
