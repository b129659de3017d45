// How a BIFF stream stores its strings, read into Windows-1251.
#include "workbook/BiffText.h"

#include <optional>

#include "engine/Cp1251.h"
#include "workbook/CodePages.h"

namespace quillmere {

StringFlags ReadStringFlags(RecordData& record)
{
    // The run count lies before the extension size, so the two reads keep this order; a field
    // whose bit is clear takes no bytes and its count stays 0.
    const std::uint8_t flags = record.U8();
    StringFlags read;
    read.wide = (flags & 0x01) != 0;
    if (flags & 0x08)
        read.runCount = record.U16();
    if (flags & 0x04)
        read.extension = record.U32();
    return read;
}

std::string ReadBiffString(RecordData& record, LengthField length, const BiffTextForm& form)
{
    const std::size_t count = length == LengthField::Byte ? record.U8() : record.U16();
    if (!form.biff8)
        return Decode8Bit(record.Bytes(count), form.codePage);
    const StringFlags flags = ReadStringFlags(record);
    std::string out;
    record.Chars(count, flags.wide, out);
    // Runs and extension lie behind the characters, so both are passed over last; left unread, the
    // next read of the record would start inside them. Three runs skip 12 bytes.
    record.Skip(flags.runCount * 4);
    record.Skip(flags.extension);
    return out;
}

std::string Decode8Bit(std::string_view bytes, int codePage)
{
    if (codePage == 1251)
        return std::string(bytes);
    // Text wholly below 0x80 is returned as it is, before the code page is looked up, so an
    // unknown page number does it no harm.
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(bytes);
    if (const std::optional<std::string> utf8 = CodePageToUtf8(bytes, codePage))
        return Utf8ToCp1251(*utf8, Unmappable::CharacterReference);
    // An unknown code page: keep what is plain ASCII and mark the rest.
    std::string out(bytes);
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return out;
}

} // namespace quillmere
