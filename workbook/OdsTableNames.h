#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/XmlEncoding.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The names of the tables, found by a scan of content.xml's markup that skips text, comments,
// CDATA sections and quoted attribute values but builds nothing: a full parse of a large
// spreadsheet takes several times longer than inflating it, and loading the chosen table parses
// it properly anyway. Tables nested in cells are not sheets and are skipped. This is the one place
// that tells which table is which sheet: the table reader starts where it says.
class TableNameScanner final {
public:
    // The next bytes of content.xml, in pieces of any size; how many of them it took, all unless
    // it stopped among them.
    std::size_t Feed(std::string_view chunk);

    // From now on Feed stops right after the start tag of the sheet of that index (from 0).
    void StopAfterSheet(std::size_t index) { m_stopAfter = index + 1; }
    bool Stopped() const { return m_stopped; }
    // The start tag of the last sheet found, whole, as the part spells it.
    const std::string& StartTag() const { return m_sheetTag; }
    // Where in the chunk of the last Feed that tag ended (past its '>'); npos when the chunk
    // ended none.
    std::size_t SheetTagEnd() const { return m_sheetTagEnd; }

    std::vector<std::string> names; // UTF-8

private:
    enum class State { Text, TagStart, Name, Tag, Quote, Comment, CData, Other };
    static constexpr std::size_t kMaxTagBytes = 1 << 20;

    // The hot states, text and the insides of tags, stay in Step itself.
    void Step(char c);
    // Past the tag of an element other than a table whose name starts at `at`, or to `end`
    // when the tag goes on in the next chunk.
    const char* SkipOtherTag(const char* at, const char* end);
    void StepName(char c);
    void StepOther(char c);   // after "<!" or "<?"
    void StepSkipped(char c); // inside a comment or a CDATA section
    static bool IsDelimiter(char c);
    void Keep(char c);
    void EndTag();

    // The value of table:name in the kept tag, its entities resolved.
    std::string NameAttribute() const;

    State m_state = State::Text;
    std::string m_name;
    std::string m_tag;
    std::string m_tail;
    char m_quote = '"';
    bool m_isTable = false;
    int m_depth = 0;
    std::size_t m_stopAfter = SIZE_MAX; // names
    bool m_stopped = false;
    bool m_foundSheet = false; // by the last Step
    std::string m_sheetTag;
    std::size_t m_sheetTagEnd = std::string::npos;
};

// The line breaks in the text, for messages that name a line of a part read only in part.
std::uint64_t CountLineBreaks(std::string_view text);

// One read of content.xml: a handle on the archive of its own, the entry being inflated, and its
// conversion to UTF-8. It is not moved, so the stream may keep the entry's name.
struct ContentRead {
    explicit ContentRead(const ZipArchive& from);

    ZipArchive archive;
    ZipEntryReader reader;
    Utf8PartStream utf8;
};

// A read of content.xml stopped just past the start tag of a sheet, for the sheet's own read to
// go on from there.
struct SheetPlace {
    std::unique_ptr<ContentRead> read;
    std::string startTag;
    std::string rest;              // the UTF-8 of the chunk after the tag
    std::uint64_t linesBefore = 0; // before the tag
    std::uint64_t bytesBefore = 0; // of UTF-8, before the tag
};

// The names of content.xml's tables read only as far as they are asked for, in UTF-8 whatever
// the part's encoding (see Utf8PartStream): a run that wants the first sheet of a large book
// reads the head of the part and no more. It reads on a handle of its own, so a sheet may stream
// from the archive meanwhile. A failure (a damaged part) is thrown again by every later call.
class TableNameScan final {
public:
    explicit TableNameScan(const ZipArchive& archive);

    // Reads on until more than `count` names are known or the part has ended.
    void ReadPast(std::size_t count);
    const std::vector<std::string>& Names() const { return m_names; }

    // The read itself, when it stands just past the start tag of that sheet, the last name it
    // knows: so the sheet's read takes over what is inflated and scanned already. Else nothing.
    // A later ReadPast reads from the start again (on a read of its own) to go further.
    std::optional<SheetPlace> TakePlace(std::size_t index);

private:
    void ReadChunk();

    ZipArchive m_source; // what each read reopens
    std::unique_ptr<ContentRead> m_read;
    TableNameScanner m_scanner;
    std::vector<std::string> m_names; // as far as any read has found them
    std::unique_ptr<char[]> m_chunk;
    std::string_view m_chunkUtf8; // of the last chunk
    std::uint64_t m_lines = 0;    // before the last chunk
    std::uint64_t m_bytes = 0;
    bool m_ended = false;
    std::exception_ptr m_failure;
};

// The names of the spreadsheet's tables in content.xml, in their order (TableNameScan to the end).
std::vector<std::string> ScanTableNames(const ZipArchive& archive);

} // namespace quillmere
