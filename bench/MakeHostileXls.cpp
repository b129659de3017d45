// Writes an .xls whose shared string table holds COUNT empty strings and one cell that shows the
// first, for measuring what the reader holds per string (see README.md, "Hostile shapes").
//
//     make-hostile-xls FILE [COUNT]     COUNT 50,000,000 unless given
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gsf/gsf.h>

#include "tests/support/BiffBytes.h"

namespace {

using namespace quillmere;

// The Workbook stream: globals with one font, 16 XFs, the SST in records of at most 8,224 bytes
// (an empty string is three), one sheet "Sheet1" with a LABELSST in A1.
std::string Stream(unsigned count)
{
    std::string globals = Record(0x0809, U16(0x0600) + U16(0x0005) + U32(0) + U32(0));
    globals += Record(0x0031, U16(200) + U16(0) + U16(0x7FFF) + U16(400) + std::string(6, '\0'));
    for (int i = 0; i < 16; ++i)
        globals += Record(0x00E0, U16(0) + U16(0) + std::string(16, '\0'));
    std::string body = U32(count) + U32(count);
    unsigned id = 0x00FC; // SST, then CONTINUE
    for (unsigned i = 0; i < count; ++i) {
        if (body.size() + 3 > 8224) {
            globals += Record(id, body);
            body.clear();
            id = 0x003C;
        }
        body += U16(0) + std::string(1, '\0');
    }
    globals += Record(id, body);
    const std::string sheetAt = "@@@@";
    globals += Record(0x0085, sheetAt + std::string(2, '\0') + "\x06" + '\0' + "Sheet1");
    globals += Record(0x000A, "");
    globals.replace(globals.find(sheetAt), 4, U32(static_cast<unsigned>(globals.size())));
    return globals + Record(0x0809, U16(0x0600) + U16(0x0010) + U32(0) + U32(0))
        + Record(0x00FD, Cell(0, 0, 15) + U32(0)) + Record(0x000A, "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-hostile-xls FILE [COUNT]\n");
        return 2;
    }
    const unsigned count = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 50000000u;
    const std::string stream = Stream(count);
    gsf_init();
    GError* error = nullptr;
    GsfOutput* file = gsf_output_stdio_new(argv[1], &error);
    if (!file) {
        std::fprintf(stderr, "make-hostile-xls: %s\n", error ? error->message : argv[1]);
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
    std::printf("%s: %u empty strings, stream of %zu bytes\n", argv[1], count, stream.size());
    return 0;
}
