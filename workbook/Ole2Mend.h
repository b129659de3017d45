// A view of an OLE2 container with the broken links of its allocation table mended.
#pragma once

#include <memory>

#include <gsf/gsf.h>

namespace quillmere {

using InputPtr = std::unique_ptr<GsfInput, decltype(&g_object_unref)>;

// libgsf refuses a whole container for one link of its allocation table that points past the
// file (or holds a reserved value), even in sectors no stream uses. The input returned reads
// `input` as it is, but with such links ending their chain, so that the sound chains read as they
// are; only the table is read to find them, and nothing of the file is copied. It holds a
// reference of `input`. Null when nothing needs mending or the header is beyond sense.
InputPtr MendAllocationTable(GsfInput* input);

} // namespace quillmere
