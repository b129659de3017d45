// Writes .xls books shaped to make the reader hold more than it reads, for measuring its peak
// memory (see README.md, "Hostile shapes"):
//
//     make-hostile-xls FILE [COUNT]             COUNT empty shared strings (50,000,000 unless
//                                               given) and one cell that shows the first
//     make-hostile-xls --shape SHAPE FILE [COUNT]
//
// with SHAPE one of
//     empty-strings   as above
//     rich-strings    COUNT shared strings of one letter and one font run (40,000,000 unless
//                     given)
//     late-font-strings  the same, the run naming a font that comes after the table
//     wide-strings    COUNT shared strings of 4,000 characters Windows-1251 lacks (60,000
//                     unless given), each a character reference in the reader's text
//     repeated-cells  COUNT MULBLANK records (300,000 unless given) that fill the same row
//     continue-chain  65,535 sheets listed at one sheet whose first cell record is followed by
//                     COUNT empty CONTINUE records (40,000,000 unless given)
//     merges          COUNT MERGECELLS records (60,000 unless given) of 1,024 areas, each
//                     the whole sheet
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gsf/gsf.h>

#include "tests/support/BiffBytes.h"

namespace {

using namespace quillmere;

// Records of at most 8,224 bytes: a first one with `id`, then CONTINUE records.
class ContinuedRecord {
public:
    explicit ContinuedRecord(unsigned id)
        : m_id(id)
    { }
    // `piece` stays in one record.
    void Add(const std::string& piece)
    {
        if (m_body.size() + piece.size() > 8224) {
            m_out += Record(m_id, m_body);
            m_body.clear();
            m_id = 0x003C;
        }
        m_body += piece;
    }
    std::string Take() { return m_out + Record(m_id, m_body); }

private:
    unsigned m_id;
    std::string m_body;
    std::string m_out;
};

std::string Font()
{
    return Record(0x0031, U16(200) + U16(0) + U16(0x7FFF) + U16(400) + std::string(6, '\0'));
}

// The Workbook stream: globals with one font, 16 XFs, `sst`, `afterSst`, `sheets` sheets all
// listed at the one sheet "Sheet1" holding a LABELSST in A1 and then `cells`.
std::string Stream(const std::string& sst, const std::string& cells, unsigned sheets = 1,
    const std::string& afterSst = "")
{
    std::string globals = Record(0x0809, U16(0x0600) + U16(0x0005) + U32(0) + U32(0));
    globals += Font();
    for (int i = 0; i < 16; ++i)
        globals += Record(0x00E0, U16(0) + U16(0) + std::string(16, '\0'));
    globals += sst + afterSst;
    const std::string sheetAt = "@@@@";
    for (unsigned i = 0; i < sheets; ++i)
        globals += Record(0x0085, sheetAt + std::string(2, '\0') + "\x06" + '\0' + "Sheet1");
    globals += Record(0x000A, "");
    const std::string offset = U32(static_cast<unsigned>(globals.size()));
    for (std::size_t at = globals.find(sheetAt); at != std::string::npos;
         at = globals.find(sheetAt))
        globals.replace(at, 4, offset);
    return globals + Record(0x0809, U16(0x0600) + U16(0x0010) + U32(0) + U32(0))
        + Record(0x00FD, Cell(0, 0, 15) + U32(0)) + cells + Record(0x000A, "");
}

std::string SharedStrings(unsigned count, const std::string& string)
{
    ContinuedRecord sst(0x00FC);
    sst.Add(U32(count) + U32(count));
    for (unsigned i = 0; i < count; ++i)
        sst.Add(string);
    return sst.Take();
}

std::string Shape(const std::string& shape, const char* countText)
{
    const auto count = [countText](unsigned fallback) {
        return countText ? static_cast<unsigned>(std::strtoul(countText, nullptr, 10)) : fallback;
    };
    if (shape == "empty-strings")
        return Stream(SharedStrings(count(50000000), U16(0) + std::string(1, '\0')), "");
    if (shape == "rich-strings")
        return Stream(
            SharedStrings(count(40000000), U16(1) + '\x08' + U16(1) + "x" + U16(0) + U16(0)), "");
    if (shape == "late-font-strings")
        return Stream(
            SharedStrings(count(40000000), U16(1) + '\x08' + U16(1) + "x" + U16(0) + U16(1)), "", 1,
            Font());
    if (shape == "wide-strings") {
        std::string chars;
        for (unsigned i = 0; i < 4000; ++i)
            chars += U16(0x4E00 + i % 256);
        return Stream(SharedStrings(count(60000), U16(4000) + '\x01' + chars), "");
    }
    const std::string oneString = SharedStrings(1, U16(1) + std::string(1, '\0') + "x");
    if (shape == "repeated-cells") {
        std::string row = U16(1) + U16(0);
        for (unsigned column = 0; column < 256; ++column)
            row += U16(15);
        const std::string record = Record(0x00BE, row + U16(255));
        std::string cells;
        for (unsigned i = 0, n = count(300000); i < n; ++i)
            cells += record;
        return Stream(oneString, cells);
    }
    if (shape == "continue-chain") {
        // The chain follows the sheet's LABELSST, which every sheet's look at its kind reads.
        std::string chain;
        for (unsigned i = 0, n = count(40000000); i < n; ++i)
            chain += Record(0x003C, "");
        return Stream(oneString, chain, 65535);
    }
    if (shape == "merges") {
        std::string areas = U16(1024);
        for (unsigned i = 0; i < 1024; ++i)
            areas += U16(0) + U16(65535) + U16(0) + U16(255);
        const std::string record = Record(0x00E5, areas);
        std::string cells;
        for (unsigned i = 0, n = count(60000); i < n; ++i)
            cells += record;
        return Stream(oneString, cells);
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    std::string shape = "empty-strings";
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--shape") == 0) {
        shape = argv[2];
        first = 3;
    }
    const std::string stream
        = argc == first + 1 || argc == first + 2 ? Shape(shape, argv[first + 1]) : "";
    if (stream.empty()) {
        std::fprintf(stderr, "usage: make-hostile-xls [--shape SHAPE] FILE [COUNT]\n");
        return 2;
    }
    gsf_init();
    GError* error = nullptr;
    GsfOutput* file = gsf_output_stdio_new(argv[first], &error);
    if (!file) {
        std::fprintf(stderr, "make-hostile-xls: %s\n", error ? error->message : argv[first]);
        return 1;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    GsfOutput* workbook = gsf_outfile_new_child(ole, "Workbook", FALSE);
    gsf_output_write(workbook, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
    gsf_output_close(workbook);
    g_object_unref(workbook);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(file);
    std::printf("%s: %s, stream of %zu bytes\n", argv[first], shape.c_str(), stream.size());
    return 0;
}
