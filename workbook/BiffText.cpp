// How a BIFF stream stores its strings, read into Windows-1251.
#include "workbook/BiffText.h"

#include <glib.h>

#include "engine/Cp1251.h"

namespace quillmere {

StringFlags ReadStringFlags(RecordData& record)
{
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
    record.Skip(flags.runCount * 4);
    record.Skip(flags.extension);
    return out;
}

std::string Decode8Bit(std::string_view bytes, int codePage)
{
    if (codePage == 1251)
        return std::string(bytes);
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(bytes);
    std::string charset;
    switch (codePage) {
    case 367:
        charset = "ASCII";
        break;
    case 10000:
    case 32768:
        charset = "MACINTOSH";
        break;
    case 1200: // 8-bit text under a UTF-16 code page: taken as Latin
    case 32769:
        charset = "CP1252";
        break;
    default:
        charset = "CP" + std::to_string(codePage);
        break;
    }
    gsize written = 0;
    gchar* utf8 = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
        charset.c_str(), nullptr, &written, nullptr);
    if (!utf8) {
        // An unknown code page: keep what is plain ASCII and mark the rest.
        std::string out(bytes);
        for (char& c : out)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        return out;
    }
    std::string out = Utf8ToCp1251(std::string_view(utf8, written), Unmappable::CharacterReference);
    g_free(utf8);
    return out;
}

} // namespace quillmere
