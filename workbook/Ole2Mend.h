// A view of an OLE2 container with the broken links of its allocation table mended.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <gsf/gsf.h>

namespace quillmere {

using InputPtr = std::unique_ptr<GsfInput, decltype(&g_object_unref)>;

// libgsf refuses a whole container for one link of its allocation table that points past the
// file (or holds a reserved value), even in sectors no stream uses. The input returned reads
// `input` as it is, but with such links ending their chain, so that the sound chains read as they
// are; only the table is read to find them, and nothing of the file is copied. It holds a
// reference of `input`. Null when nothing needs mending or the header is beyond sense.
InputPtr MendAllocationTable(GsfInput* input);

// libgsf leaves out a stream whose directory entry states a size past the end of the file, and
// with it the entries below it in the directory's tree. The input returned reads `input` with
// each such size made the bytes of the stream's chain of sectors, so that the sectors that are
// there are read (a stream too short for a chain of sectors is made empty instead).
struct StreamSizeMend {
    InputPtr input { nullptr, g_object_unref }; // null when nothing was mended
    std::size_t mended = 0;                     // the entries mended
    // The name of a stream the reader needs ("Workbook", ...) whose entry is beyond mending; the
    // input is null then.
    std::string lostStream;
};
StreamSizeMend MendStreamSizes(GsfInput* input);

} // namespace quillmere
