// Writes the fuzz seeds that are made rather than kept: small workbooks whose parts inflate to
// tens of megabytes, so they cost less to build than to store.
//
//     MakeSeeds FOLDER [CHARACTERS]
//
// FOLDER/xlsx/utf16-long-attribute.xlsx: a worksheet in UTF-16 whose one cell carries an
// attribute of CHARACTERS characters (31 Mi unless given), deflated to a few dozen kilobytes;
// FOLDER/ods/utf16-long-attribute.ods: the same shape as an OpenDocument table;
// FOLDER/{xlsx,ods}/long-text.*: cells, shared and inline strings a little past the cap of a
// cell's text, repeated, with escapes and spaces where the cap falls.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <zlib.h>

#include "tests/support/SmallPackages.h"
#include "tests/support/StoredZip.h"

namespace quillmere::fuzz {
namespace {

// Widens each byte to a little-endian UTF-16 unit by putting a zero byte after it: "A" becomes 41
// 00. This holds for ASCII only, since a multi-byte UTF-8 letter would come out as several wrong
// characters.
std::string Utf16Le(std::string_view ascii)
{
    std::string out;
    out.reserve(2 * ascii.size());
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Compresses all of `data` in one deflate call and returns the bare stream a zip entry holds.
// Input length goes through a 32-bit uInt, so `data` must stay below 4 GiB.
std::string Deflated(const std::string& data)
{
    z_stream stream {};
    // Negative window bits ask for raw deflate, with no zlib header or checksum around it; zip
    // method 8 expects that form.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case size for this stream's settings, so a single Z_FINISH call
    // has room to finish; the unused tail is cut off below by total_out.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The stream is released before the status is looked at, so the throw below does not leak
    // zlib's state.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// CRC and size are taken from the uncompressed `data`, as the zip directory declares them; RawZip
// takes the compressed size from the entry's own bytes.
RawZipEntry DeflatedEntry(std::string name, const std::string& data)
{
    return { std::move(name), Deflated(data), 8, Crc32(data),
        static_cast<std::uint32_t>(data.size()) };
}

// A part in UTF-16 with its byte order mark: `before`, the attribute's value, `after`.
std::string LongAttributePart(
    std::string_view before, std::size_t characters, std::string_view after)
{
    std::string part
        = "\xFF\xFE" + Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + Utf16Le(before);
    // The value is grown in place rather than made as a second huge string. The zero fill already
    // supplies every high byte, so the loop sets only the low ones: 3 characters append 6 bytes,
    // which become 78 00 78 00 78 00.
    part.append(2 * characters, '\0');
    for (std::size_t i = part.size() - 2 * characters; i < part.size(); i += 2)
        part[i] = 'x';
    return part + Utf16Le(after);
}

std::string LongAttributeOds(std::size_t characters)
{
    const std::string content = LongAttributePart(
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"A\"><table:table-row><table:table-cell x=\"",
        characters,
        "\"/></table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>");
    // OpenDocument wants `mimetype` first and stored, hence method 0 instead of DeflatedEntry. The
    // 46 is the length of that string and must change along with it.
    return RawZip({ { "mimetype", "application/vnd.oasis.opendocument.spreadsheet", 0,
                        Crc32("application/vnd.oasis.opendocument.spreadsheet"), 46 },
        DeflatedEntry("content.xml", content), DeflatedEntry("styles.xml", "<s/>") });
}

std::string LongAttributeXlsx(std::size_t characters)
{
    // Only the worksheet is UTF-16. Its cell holds its text inline, so the shared string table
    // below can be empty.
    const std::string sheet
        = LongAttributePart("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\" x=\"",
            characters, "\"><is><t>1</t></is></c></row></sheetData></worksheet>");
    using namespace small_packages;
    return RawZip({ DeflatedEntry("[Content_Types].xml", kContentTypes),
        DeflatedEntry("_rels/.rels", kRootRels), DeflatedEntry("xl/workbook.xml", kWorkbook),
        DeflatedEntry("xl/_rels/workbook.xml.rels", kWorkbookRels),
        DeflatedEntry("xl/sheet1.xml", sheet), DeflatedEntry("xl/strings.xml", "<sst/>"),
        DeflatedEntry("xl/styles.xml", "<styleSheet/>") });
}

// Text a little past a cell's cap in Windows-1251 bytes: two bytes a letter in UTF-8, with escapes
// where the cap falls.
std::string LongText()
{
    std::string text;
    // Runs 1,048,575 times, one short of 2^20, giving 2,097,150 bytes of UTF-8. The first escape
    // therefore starts at character 1,048,576, and the surrogate pair written as two escapes
    // follows it.
    for (std::size_t i = 0; i + 1 < (std::size_t { 1 } << 20); ++i)
        text += "\xD0\x96";
    return text + "_x0416__xD83D__xDE00_tail";
}

std::string LongTextOds()
{
    // The repeats multiply the text without enlarging the part: 3 rows by 2 columns make six cells
    // of the first kind. After the long text, one short element asks for a billion more spaces.
    // The second cell carries the same text in an attribute instead of a paragraph.
    const std::string content = "<office:document-content><office:body><office:spreadsheet>"
                                "<table:table table:name=\"A\">"
                                "<table:table-row table:number-rows-repeated=\"3\">"
                                "<table:table-cell table:number-columns-repeated=\"2\"><text:p>"
        + LongText()
        + "<text:s text:c=\"1000000000\"/></text:p></table:table-cell><table:table-cell "
          "office:value-type=\"string\" office:string-value=\""
        + LongText()
        + "\"/></table:table-row></table:table></office:spreadsheet></office:body>"
          "</office:document-content>";
    return RawZip({ { "mimetype", "application/vnd.oasis.opendocument.spreadsheet", 0,
                        Crc32("application/vnd.oasis.opendocument.spreadsheet"), 46 },
        DeflatedEntry("content.xml", content), DeflatedEntry("styles.xml", "<s/>") });
}

std::string LongTextXlsx()
{
    // One cell for each way a string reaches a sheet: A1 and B1 by shared index, C1 inline, D1 as
    // a plain string value.
    const std::string sheet
        = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
          "t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>"
        + LongText() + "</t></is></c><c r=\"D1\" t=\"str\"><v>" + LongText()
        + "</v></c></row></sheetData></worksheet>";
    // Order matters here: item 0 is plain text for A1, item 1 holds the same text in a rich-text
    // run for B1.
    const std::string strings
        = "<sst><si><t>" + LongText() + "</t></si><si><r><t>" + LongText() + "</t></r></si></sst>";
    using namespace small_packages;
    return RawZip({ DeflatedEntry("[Content_Types].xml", kContentTypes),
        DeflatedEntry("_rels/.rels", kRootRels), DeflatedEntry("xl/workbook.xml", kWorkbook),
        DeflatedEntry("xl/_rels/workbook.xml.rels", kWorkbookRels),
        DeflatedEntry("xl/sheet1.xml", sheet), DeflatedEntry("xl/strings.xml", strings),
        DeflatedEntry("xl/styles.xml", "<styleSheet/>") });
}

void Write(const std::filesystem::path& file, const std::string& bytes)
{
    // A failed open is not tested here: it leaves the stream in a failed state, which the check
    // after flush also catches.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors on bytes still buffered, which the destructor would
    // swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace
} // namespace quillmere::fuzz

int main(int argc, char** argv)
{
    using namespace quillmere::fuzz;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: MakeSeeds FOLDER [CHARACTERS]\n");
        return 2;
    }
    try {
        const std::filesystem::path folder(argv[1]);
        // An ofstream does not create folders, so both must exist before the first Write; folders
        // left from an earlier run are accepted.
        std::filesystem::create_directories(folder / "xlsx");
        std::filesystem::create_directories(folder / "ods");
        // The default is 31 * 2^20 = 32,505,856 characters, about 62 MiB once in UTF-16. The count
        // shapes only the two long-attribute seeds.
        const std::size_t characters
            = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : std::size_t { 31 } << 20;
        Write(folder / "xlsx" / "utf16-long-attribute.xlsx", LongAttributeXlsx(characters));
        Write(folder / "ods" / "utf16-long-attribute.ods", LongAttributeOds(characters));
        Write(folder / "xlsx" / "long-text.xlsx", LongTextXlsx());
        Write(folder / "ods" / "long-text.ods", LongTextOds());
    } catch (const std::exception& e) {
        // Seeds written before the failure stay on disk; exit code 1 tells this case from the 2 of
        // a wrong command line.
        std::fprintf(stderr, "MakeSeeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
