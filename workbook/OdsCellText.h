// The text of one .ods cell as its paragraphs, spans, spaces, tabs and line breaks give it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/CappedText.h"
#include "workbook/OdsStyles.h"
#include "workbook/SheetStore.h"
#include "workbook/XmlHandler.h"

namespace quillmere {

// Collects the text inside a <table:table-cell> and what its spans say of the cell's font. One
// collector serves all cells of a table: the spaces of <text:s> are bounded over the whole table.
class OdsCellText final {
public:
    explicit OdsCellText(const OdsStyles& styles)
        : m_styles(styles)
    { }

    // Starts the next cell; its text is in `cellFont` unless a span says otherwise. Without
    // `keepText` only what the text says of the font is kept, and Text() stays empty.
    void Reset(CellFont cellFont, bool keepText = true);

    enum class Content {
        Text, // the element is part of the cell's text
        Skip, // the element and all inside it are not: comments, drawings, notes
    };
    // An element inside the cell, by name as written. Throws WorksheetError when the spaces of
    // the table pass their bound.
    Content Start(std::string_view name, const XmlAttributes& attributes);
    void End(std::string_view name);
    // Text of the parser, only while WantText.
    void Append(std::string_view text);
    bool WantText() const { return m_inParagraph; }

    // The text so far, in Windows-1251 and cut to the store's cap (see CappedText).
    std::string_view Text() const { return m_text.Text(); }
    bool Cut() const { return m_text.Cut(); }
    // The cell's font as its text shows it: the size of its first text and bold when all of it
    // is; the cell's own font when it has no text.
    CellFont Font() const;

private:
    void AppendSpaces(std::size_t count);
    // The font of the text just appended counts for the cell's.
    void NoteTextFont();

    const OdsStyles& m_styles;
    std::uint64_t m_spaceBytes = 0;

    CellFont m_cellFont;
    CappedText m_text;
    bool m_keepText = true;
    bool m_inParagraph = false;
    int m_paragraphs = 0;
    std::vector<CellFont> m_spans;
    bool m_anyText = false;
    bool m_allBold = true;
    double m_firstSize = 0; // of the first text, once there is any
};

} // namespace quillmere
