#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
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
    // Once stopped: that start tag, whole, as the part spells it.
    std::string StartTag() const { return "<table:table" + m_tag; }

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
    const std::vector<std::string>& Names() const { return m_scanner.names; }

private:
    void ReadChunk();

    ZipArchive m_archive;
    ZipEntryReader m_reader;
    Utf8PartStream m_utf8;
    TableNameScanner m_scanner;
    std::unique_ptr<char[]> m_chunk;
    bool m_ended = false;
    std::exception_ptr m_failure;
};

// The names of the spreadsheet's tables in content.xml, in their order (TableNameScan to the end).
std::vector<std::string> ScanTableNames(const ZipArchive& archive);

} // namespace quillmere
