// The floor of reader-bench: what inflating the XML parts, and the cheapest walks of them, cost.
#include "bench/ReaderBench.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <expat.h>
#include <zip.h>

namespace quillmere {

namespace fs = std::filesystem;

// The extension is compared exactly, in lower case. Macro workbooks (.xlsm) hold the same parts as
// .xlsx and share its format.
std::optional<Format> FormatOf(const fs::path& file)
{
    const std::string extension = file.extension().string();
    if (extension == ".xlsx" || extension == ".xlsm")
        return Format::Xlsx;
    if (extension == ".ods")
        return Format::Ods;
    if (extension == ".xls")
        return Format::Xls;
    return std::nullopt;
}

std::vector<std::string> XmlParts(Format format)
{
    switch (format) {
    case Format::Xlsx:
        return { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml" };
    case Format::Ods:
        return { "content.xml" };
    case Format::Xls:
        break;
    }
    return {};
}

// Adds up the sizes recorded in the archive's directory, so nothing is inflated. A part that is
// missing or has no recorded size adds nothing, and an archive that cannot be opened gives 0.
double UncompressedMb(const fs::path& file, const std::vector<std::string>& parts)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return 0;
    std::uint64_t bytes = 0;
    for (const std::string& part : parts) {
        zip_stat_t stat;
        if (zip_stat(archive, part.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            bytes += stat.size;
    }
    zip_discard(archive);
    // Decimal megabytes: 25,000,000 bytes give 25.0.
    return static_cast<double>(bytes) / 1e6;
}

namespace {

// Walks every tag of a stream of markup the cheapest way there is: memchr to each '<' and '>',
// the tag's name, and each attribute as name="value", with no checks and no entity decoding.
// Not a parser; it gives the floor of a tokenizer written for these two grammars.
class TagWalk {
public:
    void Feed(const char* data, std::size_t size)
    {
        // A chunk can end in the middle of a tag, so new data is joined to what the last call left
        // over. The pointers are taken after the append because it may move the string's storage.
        m_carry.append(data, size);
        const char* p = m_carry.data();
        const char* const end = p + m_carry.size();
        for (;;) {
            const auto* open = static_cast<const char*>(std::memchr(p, '<', end - p));
            if (open == nullptr)
                break;
            const auto* close = static_cast<const char*>(std::memchr(open, '>', end - open));
            if (close == nullptr) {
                // The tag is cut off by the end of the chunk. Pointing p at its '<' makes the
                // erase below keep it whole for the next call.
                p = open;
                break;
            }
            const char* q = open + 1;
            while (q < close && *q != ' ' && *q != '/')
                ++q;
            // For <c r="A1" t="s"> the name adds 2 ('<' and 'c'), and the values add 3 and 2, each
            // measured from its opening quote to its closing one: 7 in all. A closing tag stops at
            // its '/' and adds 1.
            m_checksum += static_cast<std::size_t>(q - open);
            while (q < close) {
                const auto* equals = static_cast<const char*>(std::memchr(q, '=', close - q));
                if (equals == nullptr)
                    break;
                const auto* first
                    = static_cast<const char*>(std::memchr(equals, '"', close - equals));
                if (first == nullptr)
                    break;
                const auto* last
                    = static_cast<const char*>(std::memchr(first + 1, '"', close - first - 1));
                if (last == nullptr)
                    break;
                m_checksum += static_cast<std::size_t>(last - first);
                q = last + 1;
            }
            ++m_tags;
            p = close + 1;
        }
        // Drops what has been walked; p still points into m_carry here, so the offset is worked
        // out before the erase shifts the text.
        m_carry.erase(0, static_cast<std::size_t>(p - m_carry.data()));
    }
    // Using the checksum in the result makes it observable. Each tag adds at least 1 to it, so a
    // walk that met a tag returns the plain count.
    std::size_t Tags() const { return m_tags + (m_checksum == 0 ? 1 : 0); }

private:
    std::string m_carry;
    std::size_t m_tags = 0;
    std::size_t m_checksum = 0; // keeps the optimiser from dropping the walk
};

// Inflating is part of all three passes; the other two add their own work on top of it.
enum class FloorPass { Inflate, TagWalk, Expat };

constexpr int kChunk = 256 * 1024;

// One part inflated, and walked or parsed as the pass says; false when that fails.
bool PassOverPart(zip_file_t* entry, FloorPass kind, std::vector<char>& plain, std::size_t& tags)
{
    bool ok = true;
    TagWalk walk;
    XML_Parser parser = kind == FloorPass::Expat ? XML_ParserCreate(nullptr) : nullptr;
    if (parser != nullptr) {
        // The handlers do nothing, but with them set expat has to prepare and deliver each event,
        // as it would for a real reader.
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    }
    for (;;) {
        // Expat lends its own buffer, so the inflated bytes go straight into it without a copy.
        // Each buffer is handed back through XML_ParseBuffer before the next one is asked for.
        char* buffer
            = parser != nullptr ? static_cast<char*>(XML_GetBuffer(parser, kChunk)) : plain.data();
        const zip_int64_t got = zip_fread(entry, buffer, kChunk);
        if (got < 0) {
            ok = false;
            break;
        }
        // The empty read at the end of the part is passed on as the final call, which lets expat
        // report a document that breaks off early. The test for got == 0 therefore has to come
        // after this one.
        if (parser != nullptr
            && XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        if (kind == FloorPass::TagWalk)
            walk.Feed(buffer, static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    tags += walk.Tags();
    if (parser != nullptr)
        XML_ParserFree(parser);
    return ok;
}

// The seconds one pass over every part takes; `ok` is cleared when a part fails.
double TimedPass(zip_t* archive, const std::vector<std::string>& parts, FloorPass kind, bool& ok,
    std::size_t& tags)
{
    const Clock::time_point start = Clock::now();
    // One buffer serves all parts of the pass; it is as long as the most that zip_fread is asked
    // for.
    std::vector<char> plain(kChunk);
    for (const std::string& part : parts) {
        zip_file_t* entry = zip_fopen(archive, part.c_str(), 0);
        // A missing part marks the pass as failed, but the remaining parts are still timed.
        if (entry == nullptr) {
            ok = false;
            continue;
        }
        if (!PassOverPart(entry, kind, plain, tags))
            ok = false;
        zip_fclose(entry);
    }
    return SecondsSince(start);
}

} // namespace

int FloorOne(const fs::path& file)
{
    const std::optional<Format> format = FormatOf(file);
    // An unknown extension ends up with no parts, just as .xls does, and both get the same
    // message.
    const std::vector<std::string> parts = format ? XmlParts(*format) : std::vector<std::string> {};
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr || parts.empty()) {
        std::fprintf(stderr, "%s: not a zip workbook\n", file.c_str());
        return 1;
    }
    bool ok = true;
    std::size_t tags = 0;
    // Each pass opens and inflates the parts anew, so differences between the figures are
    // meaningful: zip=0.400 and scan=0.550 put the tag walk itself at 0.15 s.
    const double inflate = TimedPass(archive, parts, FloorPass::Inflate, ok, tags);
    const double scan = TimedPass(archive, parts, FloorPass::TagWalk, ok, tags);
    const double expat = TimedPass(archive, parts, FloorPass::Expat, ok, tags);
    zip_discard(archive);
    std::printf("zip=%.3f scan=%.3f expat=%.3f tags=%zu\n", inflate, scan, expat, tags);
    // The figures are printed even when a part failed; the exit status is what tells.
    return ok ? 0 : 1;
}

} // namespace quillmere
