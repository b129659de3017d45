/*
 * Finds and reads the relationships of a package part. ReadRels derives the name of the
 * relationships entry, loads it from the archive and parses it with a handler, which passes each
 * target that is not external through ResolveTarget. The part names that come out have no leading
 * slash, as the archive's entry names require.
 */
#include "workbook/OpcPackage.h"

#include <utility>

#include "engine/Cp1251.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr std::size_t kMaxRelsBytes = 16 << 20;

// A '%' without two hex digits after it is kept as plain text, so "50%" stays "50%".
std::string PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0
            && HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Collects relationships in document order. It keeps only a view of the source part's name, so
// that text must outlive the handler.
class RelsHandler final : public XmlHandler {
public:
    explicit RelsHandler(std::string_view sourcePart)
        : m_sourcePart(sourcePart)
    { }

    void StartElement(std::string_view name, const char** attributes) override
    {
        if (LocalName(name) != "Relationship")
            return;
        const char* id = FindAttribute(attributes, "Id");
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        const char* mode = FindAttribute(attributes, "TargetMode");
        // An element lacking one of these attributes is skipped, and the rest of the part is still
        // read.
        if (!id || !type || !target)
            return;
        const bool external = mode && std::string_view(mode) == "External";
        // An external target is not a path in the package, so it is not resolved and the part
        // stays empty.
        relationships.push_back(
            { id, type, external ? std::string() : ResolveTarget(m_sourcePart, target) });
    }
    void EndElement(std::string_view) override { }
    void Text(std::string_view) override { }

    std::vector<Relationship> relationships;

private:
    std::string_view m_sourcePart;
};

} // namespace

std::string ResolveTarget(std::string_view sourcePart, std::string_view target)
{
    std::string path;
    // The fragment is cut before decoding, so an encoded "%23" stays in the name as '#'. Decoding
    // comes before the split below, so "%2F" separates segments like a plain slash.
    const std::string decoded = PercentDecoded(target.substr(0, target.find('#')));
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded;
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        path = std::string(slash == std::string_view::npos ? "" : sourcePart.substr(0, slash + 1));
        path += decoded;
    }
    // The segments are views into path, which must not change until they are joined. From
    // "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" gives xl, worksheets, then
    // ".." removes worksheets, leaving "xl/drawings/drawing1.xml".
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Dropping empty segments also removes the leading slash of an absolute target.
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string resolved;
    for (const std::string_view segment : segments) {
        if (!resolved.empty())
            resolved += '/';
        resolved += segment;
    }
    return resolved;
}

// "xl/workbook.xml" keeps its relationships in "xl/_rels/workbook.xml.rels"; the package's own
// are in "_rels/.rels".
std::string RelsPartOf(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos)
        return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1))
        + ".rels";
}

std::vector<Relationship> ReadRels(const ZipArchive& archive, std::string_view sourcePart)
{
    const std::string relsPart = RelsPartOf(sourcePart);
    // A part need not have relationships, so a missing entry is an empty result and not an error.
    if (!archive.Contains(relsPart))
        return {};
    const auto xml = archive.ReadSmallEntry(relsPart, kMaxRelsBytes);
    RelsHandler handler(sourcePart);
    ParseXmlText(*xml, relsPart, handler);
    return std::move(handler.relationships);
}

} // namespace quillmere
