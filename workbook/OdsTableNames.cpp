/*
 * Finds the names of the outermost tables in content.xml with a small tag scanner instead of a
 * full XML parse. TableNameScan reads the part in chunks, turns each into UTF-8 and feeds it to
 * TableNameScanner, whose state carries over, so a tag may be cut anywhere. Text and the tags of
 * other elements are skipped by search, while table tags, comments and CDATA go through Step byte
 * by byte. Once ReadPast has reached a sheet, TakePlace can hand over the open read, to go on
 * behind that sheet's tag; a later ReadPast that needs more names starts again from the beginning.
 */
#include "workbook/OdsTableNames.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "workbook/ReadFailure.h"
#include "workbook/XmlEncoding.h"
#include "workbook/XmlValues.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmere {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// The first quote or '>' from p on, or end.
const char* FindQuoteOrTagEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    // Bit i of the mask stands for byte i, so the lowest set bit is the first hit: a quote at p +
    // 5 gives 32, and countr_zero 5. Fewer than 16 bytes are left to the loop below, as a full
    // load would read past `end`.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i close = _mm_set1_epi8('>');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, apostrophe)),
            _mm_cmpeq_epi8(bytes, close));
        if (const int mask = _mm_movemask_epi8(hits))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != '"' && *p != '\'' && *p != '>')
        ++p;
    return p;
}

} // namespace

std::uint64_t CountLineBreaks(std::string_view text)
{
    // An empty view may hold a null pointer, which memchr must not be given.
    if (text.empty())
        return 0;
    // Parts written by spreadsheet applications hold few line breaks, if any: a search finds the
    // first, and only a text that has one is counted, 16 bytes a step.
    const char* const end = text.data() + text.size();
    const char* p = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    if (!p)
        return 0;
    // p stands on the first break itself, so that one is counted with the rest.
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        count += static_cast<std::uint64_t>(std::popcount(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))));
    }
#endif
    for (; p < end; ++p)
        count += *p == '\n' ? 1 : 0;
    return count;
}

// Returns how many bytes were used, which can be fewer than the chunk holds once the scan has
// stopped at its last wanted table. m_sheetTagEnd is then the offset just behind the last
// outermost table tag completed in this chunk, or npos when there was none.
std::size_t TableNameScanner::Feed(std::string_view chunk)
{
    const char* at = chunk.data();
    const char* const end = at + chunk.size();
    m_sheetTagEnd = std::string::npos;
    while (at < end && !m_stopped) {
        // Text, the insides of tags and quoted values are skipped in one search each.
        if (m_state == State::Text) {
            at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
            if (!at)
                return chunk.size();
            // Sixteen bytes cover the furthest look ahead, at[13], the byte after a closing tag's
            // name. A shorter rest goes through Step, which keeps a partial name for the next
            // chunk; '!' and '?' go there too, for comments and CDATA.
            if (end - at >= 16 && at[1] != '!' && at[1] != '?') {
                // The usual case, a whole tag name in this chunk: told at once.
                const bool closing = at[1] == '/';
                const char* name = at + (closing ? 2 : 1);
                m_isTable = std::memcmp(name, "table:table", 11) == 0 && IsDelimiter(name[11]);
                if (!m_isTable) {
                    at = SkipOtherTag(name, end);
                    continue;
                }
                m_name = closing ? "/table:table" : "table:table";
                m_tag.clear();
                m_state = State::Tag;
                // Stops on the delimiter, not behind it, so that Step still sees a '>' and keeps a
                // '/'.
                at = name + 11;
                continue;
            }
        } else if (m_state == State::Tag && !m_isTable) {
            // Reached when a chunk ended inside another element's tag, or when its name was read
            // byte by byte.
            at = FindQuoteOrTagEnd(at, end);
            if (at == end)
                return chunk.size();
        } else if (m_state == State::Quote && !m_isTable) {
            at = static_cast<const char*>(
                std::memchr(at, m_quote, static_cast<std::size_t>(end - at)));
            if (!at)
                return chunk.size();
        }
        Step(*at++);
        // `at` is already behind the '>': a bare table:table tag of 13 bytes that starts at 100
        // gives 113.
        if (m_foundSheet) {
            m_foundSheet = false;
            m_sheetTagEnd = static_cast<std::size_t>(at - chunk.data());
        }
    }
    return static_cast<std::size_t>(at - chunk.data());
}

// Returns the place behind the tag's '>', or `end` with the state set so that the next chunk goes
// on inside the tag or its quoted value. m_isTable must be false by then.
const char* TableNameScanner::SkipOtherTag(const char* at, const char* end)
{
    // Tags of other elements are the bulk of the part: passed over whole, quoted values included,
    // without a step per byte.
    for (;;) {
        at = FindQuoteOrTagEnd(at, end);
        if (at == end) {
            // A name left from an earlier table tag would make EndTag count this tag as a table
            // when it closes in a later chunk.
            m_name.clear();
            m_state = State::Tag;
            return end;
        }
        if (*at == '>')
            return at + 1;
        m_quote = *at;
        at = static_cast<const char*>(
            std::memchr(at + 1, m_quote, static_cast<std::size_t>(end - at - 1)));
        if (!at) {
            m_name.clear();
            m_state = State::Quote;
            return end;
        }
        ++at;
    }
}

void TableNameScanner::Step(char c)
{
    switch (m_state) {
    case State::Text:
        if (c == '<') {
            m_state = State::TagStart;
            m_name.clear();
        }
        break;
    case State::TagStart:
        // Taken without a check for a delimiter, so the '/' of a closing tag becomes part of the
        // name, as in "/table:table".
        m_name.assign(1, c);
        m_state = c == '!' || c == '?' ? State::Other : State::Name;
        break;
    case State::Name:
        StepName(c);
        break;
    case State::Tag:
        if (m_isTable)
            Keep(c);
        if (c == '"' || c == '\'') {
            m_quote = c;
            m_state = State::Quote;
        } else if (c == '>') {
            EndTag();
            m_state = State::Text;
        }
        break;
    case State::Quote:
        if (m_isTable)
            Keep(c);
        if (c == m_quote)
            m_state = State::Tag;
        break;
    case State::Other:
        StepOther(c);
        break;
    case State::Comment:
    case State::CData:
        StepSkipped(c);
        break;
    }
}

void TableNameScanner::StepName(char c)
{
    if (IsDelimiter(c)) {
        m_tag.clear();
        m_isTable = m_name == "table:table" || m_name == "/table:table";
        m_state = State::Tag;
        // The delimiter belongs to the tag: a '>' has to end it at once, and a '/' has to reach
        // m_tag for EndTag.
        Step(c);
    } else if (m_name.size() < 64) {
        // Cut at 64 characters, well past the 12 of "/table:table", so a cut name cannot match.
        m_name += c;
    }
}

void TableNameScanner::StepOther(char c)
{
    // "<!--", "<![CDATA[" and the rest are told apart by their first characters.
    m_name += c;
    // m_name holds everything since the '<', so these match just at the start of the markup.
    // Anything else, such as an XML declaration, ends at its first '>'.
    if (m_name == "!--") {
        m_state = State::Comment;
        m_tail.clear();
    } else if (m_name == "![CDATA[") {
        m_state = State::CData;
        m_tail.clear();
    } else if (c == '>' && m_name != "!-" && !std::string_view("![CDATA[").starts_with(m_name)) {
        m_state = State::Text;
    }
}

// The last three characters are enough to find the end mark, even one cut between chunks. m_tail
// starts out empty, so the dashes that open a comment do not count towards closing it.
void TableNameScanner::StepSkipped(char c)
{
    m_tail += c;
    if (m_tail.size() > 3)
        m_tail.erase(0, 1);
    if ((m_state == State::Comment && m_tail == "-->")
        || (m_state == State::CData && m_tail == "]]>"))
        m_state = State::Text;
}

bool TableNameScanner::IsDelimiter(char c) { return IsBlank(c) || c == '>' || c == '/'; }

void TableNameScanner::Keep(char c)
{
    // A table tag that does not end would otherwise gather the rest of the part in memory.
    if (m_tag.size() >= kMaxTagBytes)
        ThrowDamaged("content.xml: слишком длинный тег таблицы");
    m_tag += c;
}

// Tables inside a table are counted in m_depth but not named: a sheet with one nested table takes
// it through 0, 1, 2, 1, 0, and a tag met at 0 is a sheet's.
void TableNameScanner::EndTag()
{
    if (m_name == "/table:table") {
        if (m_depth > 0)
            --m_depth;
        return;
    }
    if (m_name != "table:table")
        return;
    // m_tag ends with its '>', so an empty element has the '/' just before it. No closing tag
    // follows one, so it must not raise the depth.
    const bool empty = m_tag.size() >= 2 && m_tag[m_tag.size() - 2] == '/';
    if (m_depth == 0) {
        // Added even when the name is missing and comes back empty, so that a table's index in
        // `names` stays its index in the part.
        names.push_back(NameAttribute());
        m_sheetTag = "<table:table" + m_tag;
        m_foundSheet = true;
        m_stopped = names.size() == m_stopAfter;
    }
    if (!empty)
        ++m_depth;
}

// Looks in the raw tag for the whole name, then '=' and a quoted value; "table:name-x" fails at
// the '='. References are decoded last, so an escaped quote cannot end the value early.
std::string TableNameScanner::NameAttribute() const
{
    const std::string_view tag(m_tag);
    for (std::size_t at = tag.find("table:name"); at != std::string_view::npos;
         at = tag.find("table:name", at + 10)) {
        if (at == 0 || !IsBlank(tag[at - 1]))
            continue; // the end of another attribute's name
        std::size_t i = SkipBlanks(tag, at + 10);
        if (i == tag.size() || tag[i] != '=')
            continue;
        i = SkipBlanks(tag, i + 1);
        if (i == tag.size() || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close != std::string_view::npos)
            return DecodeXmlReferences(tag.substr(i + 1, close - i - 1));
    }
    return {};
}

namespace {
constexpr std::size_t kScanChunkBytes = 256 * 1024;
}

// The reader is opened from this object's own reopened archive, not from the one passed in, so the
// archive has to be set up before it.
ContentRead::ContentRead(const ZipArchive& from)
    : archive(from.Reopen())
    , reader(archive.OpenEntry("content.xml"))
    , utf8(reader.Name()) // the scanner reads UTF-8, as the table handler does
{ }

TableNameScan::TableNameScan(const ZipArchive& archive)
    : m_source(archive.Reopen())
    , m_chunk(std::make_unique_for_overwrite<char[]>(kScanChunkBytes))
{ }

// Reads until the name at index `count` is known or the part ends: 0 needs one name. A chunk may
// bring several, so more may be known than asked for. A failure is kept and thrown again by each
// later call, since the scan cannot go on from a half-handled chunk.
void TableNameScan::ReadPast(std::size_t count)
{
    if (m_failure)
        std::rethrow_exception(m_failure);
    try {
        while (!m_ended && m_names.size() <= count)
            ReadChunk();
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
}

void TableNameScan::ReadChunk()
{
    // Also the case after TakePlace has moved the read away.
    if (!m_read) {
        // From the start, the names found before counted again as they come.
        m_read = std::make_unique<ContentRead>(m_source);
        m_scanner = TableNameScanner {};
        m_lines = m_bytes = 0;
        m_chunkUtf8 = {};
    }
    // m_lines and m_bytes cover the chunks before the current one, so the old chunk is added just
    // before it is replaced. They count the UTF-8 text, not the part's own bytes.
    m_lines += CountLineBreaks(m_chunkUtf8);
    m_bytes += m_chunkUtf8.size();
    const std::size_t got = m_read->reader.Read(m_chunk.get(), kScanChunkBytes);
    if (got == 0) {
        m_ended = true;
        m_chunkUtf8 = m_read->utf8.Finish();
    } else {
        m_chunkUtf8 = m_read->utf8.Feed(std::string_view(m_chunk.get(), got));
    }
    m_scanner.Feed(m_chunkUtf8);
    // Comes before the names are passed on: when this throws, m_names keeps what it had.
    m_read->utf8.ThrowIfFaulty();
    const std::vector<std::string>& found = m_scanner.names;
    // After a restart the scanner finds the known names again, and just those beyond them are
    // added.
    while (m_names.size() < found.size())
        m_names.push_back(found[m_names.size()]);
}

// Works when the last table found is the one asked for and its tag ended in the current chunk. If
// tables 0 and 1 both start in one chunk, just the place of 1 can be had.
std::optional<SheetPlace> TableNameScan::TakePlace(std::size_t index)
{
    const std::size_t end = m_scanner.SheetTagEnd();
    if (m_failure || m_ended || !m_read || m_scanner.names.size() != index + 1
        || end == std::string::npos)
        return std::nullopt;
    SheetPlace place;
    place.startTag = m_scanner.StartTag();
    const std::string_view through = m_chunkUtf8.substr(0, end);
    // Holds for a tag begun in an earlier chunk too, whose first breaks are already in m_lines.
    place.linesBefore = m_lines + CountLineBreaks(through) - CountLineBreaks(place.startTag);
    const std::uint64_t tagEnd = m_bytes + end;
    // With 262144 bytes before the chunk, a tag of 40 bytes that ends at 500 starts at 262604. The
    // minimum keeps the unsigned difference from wrapping.
    place.bytesBefore = tagEnd - std::min<std::uint64_t>(tagEnd, place.startTag.size());
    place.rest = std::string(m_chunkUtf8.substr(end));
    // Leaves the scan without a read, so a second call returns nothing until ReadPast has started
    // over.
    place.read = std::move(m_read);
    return place;
}

std::vector<std::string> ScanTableNames(const ZipArchive& archive)
{
    TableNameScan scan(archive);
    // No number of names exceeds SIZE_MAX, so the end of the part is what stops the reading.
    scan.ReadPast(SIZE_MAX);
    return scan.Names();
}

} // namespace quillmere
