// How a BIFF stream stores its strings: BIFF8 as flagged one- or two-byte characters, BIFF5 as
// the bytes of the book's code page; both read into Windows-1251.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/BiffRecords.h"

namespace quillmere {

// The width of a string's length field: 8 bits (BOUNDSHEET, BIFF5 FORMAT) or 16 bits.
enum class LengthField { Byte, Word };

struct BiffTextForm {
    bool biff8 = true;
    // Of the 8-bit strings of BIFF5: from the CODEPAGE record, or without one from the
    // character sets of the fonts.
    int codePage = 1252;
};

// The flags byte of a BIFF8 string and the counts it announces after its length.
struct StringFlags {
    bool wide = false;         // two bytes a character, else one
    std::size_t runCount = 0;  // rich-text runs after the characters, four bytes each
    std::size_t extension = 0; // bytes of phonetic data after the runs
};
StringFlags ReadStringFlags(RecordData& record);

// A string at the reading position of `record`, its rich-text runs and extension passed over.
// Characters Windows-1251 lacks become character references.
std::string ReadBiffString(RecordData& record, LengthField length, const BiffTextForm& form);

// 8-bit text in a Windows or Macintosh code page (1251, 1252, ...; 10000 and 32768 Mac Roman,
// 10007 Mac Cyrillic, 10029 Mac Central European, 367 ASCII) as Windows-1251. When the conversion
// fails (an unknown code page, a byte it leaves undefined), every byte from 0x80 on becomes '?'.
std::string Decode8Bit(std::string_view bytes, int codePage);

} // namespace quillmere
