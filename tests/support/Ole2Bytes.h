// OLE2 containers for the readers' tests, made by libgsf's writer (tests that include this link
// libgsf).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gsf/gsf.h>

namespace quillmere {

// An OLE2 container holding the given streams.
inline std::string Ole2(const std::vector<std::pair<const char*, std::string>>& streams)
{
    gsf_init();
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    for (const auto& [name, bytes] : streams) {
        GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
        gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const auto* data
        = reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory)));
    std::string file(data, static_cast<std::size_t>(gsf_output_size(memory)));
    g_object_unref(memory);
    return file;
}

} // namespace quillmere
