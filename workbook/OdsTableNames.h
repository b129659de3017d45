#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/ZipArchive.h"

namespace quillmere {

// The names of the tables, found by a scan of content.xml's markup that skips text, comments,
// CDATA sections and quoted attribute values but builds nothing: a full parse of a large
// spreadsheet takes several times longer than inflating it, and loading the chosen table parses
// it properly anyway. Tables nested in cells are not sheets and are skipped.
class TableNameScanner final {
public:
    // The next bytes of content.xml, in pieces of any size.
    void Feed(std::string_view chunk);

    std::vector<std::string> names; // UTF-8

private:
    enum class State { Text, TagStart, Name, Tag, Quote, Comment, CData, Other };
    static constexpr std::size_t kMaxTagBytes = 1 << 20;

    // The hot states, text and the insides of tags, stay in Step itself.
    void Step(char c);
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
};

// The names of the spreadsheet's tables in content.xml, in their order, in UTF-8 whatever the
// part's encoding (see Utf8PartStream).
std::vector<std::string> ScanTableNames(const ZipArchive& archive);

} // namespace quillmere
