// libgsf, and glib and gobject with it, loaded when a book first needs them instead of at the
// program's start. Only OLE2 containers (.xls, a password-protected .xlsx) are read through them,
// and loading their chain (gio, libxml2, ICU, libmount, SELinux and more) took about half of the
// start of a program that converts an .xlsx or .ods. The readers call the library by its own
// names; the definitions below stand in for those names in this program only (hidden, so that
// what else loads glib, Qt or a test, still reaches the library itself) and pass each call on.

#include <dlfcn.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Declared hidden here, so that the definitions below are too.
#pragma GCC visibility push(hidden)
#include <glib-object.h>
#include <glib.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-impl.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#pragma GCC visibility pop

#include "engine/WorksheetAccess.h"

#ifndef QUILLMERE_GSF_SONAME
#error "the build names the libgsf library to load (QUILLMERE_GSF_SONAME)"
#endif

namespace quillmere {
namespace {

// The functions of the library that this program calls, each by its own name.
#define QUILLMERE_GSF_FUNCTIONS(X)                                                                 \
    X(g_ascii_strcasecmp)                                                                          \
    X(g_base64_decode)                                                                             \
    X(g_error_free)                                                                                \
    X(g_free)                                                                                      \
    X(g_log_set_handler)                                                                           \
    X(g_object_new_valist)                                                                         \
    X(g_object_ref)                                                                                \
    X(g_object_unref)                                                                              \
    X(g_type_check_class_cast)                                                                     \
    X(g_type_class_peek_parent)                                                                    \
    X(g_type_register_static_simple)                                                               \
    X(gsf_infile_child_by_index)                                                                   \
    X(gsf_infile_msole_new)                                                                        \
    X(gsf_infile_name_by_index)                                                                    \
    X(gsf_infile_num_children)                                                                     \
    X(gsf_init)                                                                                    \
    X(gsf_input_dup)                                                                               \
    X(gsf_input_get_type)                                                                          \
    X(gsf_input_memory_new)                                                                        \
    X(gsf_input_read)                                                                              \
    X(gsf_input_seek)                                                                              \
    X(gsf_input_set_size)                                                                          \
    X(gsf_input_size)                                                                              \
    X(gsf_input_stdio_new)

struct Library {
#define QUILLMERE_GSF_MEMBER(name) decltype(&::name) name = nullptr;
    QUILLMERE_GSF_FUNCTIONS(QUILLMERE_GSF_MEMBER)
#undef QUILLMERE_GSF_MEMBER
};

// Every function is looked up at once, so a library that lacks one fails at the first call, which
// comes from the readers, never later inside a callback of the library.
Library Load()
{
    void* const handle = ::dlopen(QUILLMERE_GSF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw WorksheetError(std::string("не загружается библиотека " QUILLMERE_GSF_SONAME
                                         ", без которой книги .xls не читаются: ")
            + (reason ? reason : "причина неизвестна"));
    }
    Library library;
    const char* missing = nullptr;
    // The ones the library holds and those of glib and gobject, which it loads.
#define QUILLMERE_GSF_LOOK_UP(name)                                                                \
    if (void* found = ::dlsym(handle, #name))                                                      \
        std::memcpy(&library.name, &found, sizeof found);                                          \
    else if (!missing)                                                                             \
        missing = #name;
    QUILLMERE_GSF_FUNCTIONS(QUILLMERE_GSF_LOOK_UP)
#undef QUILLMERE_GSF_LOOK_UP
    if (missing)
        throw WorksheetError(std::string("в библиотеке " QUILLMERE_GSF_SONAME " нет функции ")
            + missing + ", без которой книги .xls не читаются");
    return library; // the library stays loaded for the rest of the program's life
}

const Library& Gsf()
{
    static const Library library = Load(); // tried again on the next call if it threw
    return library;
}

} // namespace
} // namespace quillmere

using quillmere::Gsf;

extern "C" {

gint g_ascii_strcasecmp(const gchar* s1, const gchar* s2)
{
    return Gsf().g_ascii_strcasecmp(s1, s2);
}

guchar* g_base64_decode(const gchar* text, gsize* out_len)
{
    return Gsf().g_base64_decode(text, out_len);
}

void g_error_free(GError* error) { Gsf().g_error_free(error); }

void g_free(gpointer mem) { Gsf().g_free(mem); }

guint g_log_set_handler(
    const gchar* log_domain, GLogLevelFlags log_levels, GLogFunc log_func, gpointer user_data)
{
    return Gsf().g_log_set_handler(log_domain, log_levels, log_func, user_data);
}

gpointer g_object_new(GType object_type, const gchar* first_property_name, ...)
{
    const auto& library = Gsf();
    va_list values;
    va_start(values, first_property_name);
    GObject* const made = library.g_object_new_valist(object_type, first_property_name, values);
    va_end(values);
    return made;
}

// Parenthesised: gobject's header makes the name a macro that keeps the argument's type.
gpointer(g_object_ref)(gpointer object) { return (Gsf().g_object_ref)(object); }

void g_object_unref(gpointer object) { Gsf().g_object_unref(object); }

GTypeClass* g_type_check_class_cast(GTypeClass* g_class, GType is_a_type)
{
    return Gsf().g_type_check_class_cast(g_class, is_a_type);
}

gpointer g_type_class_peek_parent(gpointer g_class)
{
    return Gsf().g_type_class_peek_parent(g_class);
}

GType g_type_register_static_simple(GType parent_type, const gchar* type_name, guint class_size,
    GClassInitFunc class_init, guint instance_size, GInstanceInitFunc instance_init,
    GTypeFlags flags)
{
    return Gsf().g_type_register_static_simple(
        parent_type, type_name, class_size, class_init, instance_size, instance_init, flags);
}

GsfInput* gsf_infile_child_by_index(GsfInfile* infile, int i)
{
    return Gsf().gsf_infile_child_by_index(infile, i);
}

GsfInfile* gsf_infile_msole_new(GsfInput* source, GError** err)
{
    return Gsf().gsf_infile_msole_new(source, err);
}

const char* gsf_infile_name_by_index(GsfInfile* infile, int i)
{
    return Gsf().gsf_infile_name_by_index(infile, i);
}

int gsf_infile_num_children(GsfInfile* infile) { return Gsf().gsf_infile_num_children(infile); }

void gsf_init(void) { Gsf().gsf_init(); }

GsfInput* gsf_input_dup(GsfInput* input, GError** err) { return Gsf().gsf_input_dup(input, err); }

GType gsf_input_get_type(void) { return Gsf().gsf_input_get_type(); }

GsfInput* gsf_input_memory_new(const guint8* buf, gsf_off_t length, gboolean needs_free)
{
    return Gsf().gsf_input_memory_new(buf, length, needs_free);
}

const guint8* gsf_input_read(GsfInput* input, size_t num_bytes, guint8* optional_buffer)
{
    return Gsf().gsf_input_read(input, num_bytes, optional_buffer);
}

gboolean gsf_input_seek(GsfInput* input, gsf_off_t offset, GSeekType whence)
{
    return Gsf().gsf_input_seek(input, offset, whence);
}

gboolean gsf_input_set_size(GsfInput* input, gsf_off_t size)
{
    return Gsf().gsf_input_set_size(input, size);
}

gsf_off_t gsf_input_size(GsfInput* input) { return Gsf().gsf_input_size(input); }

GsfInput* gsf_input_stdio_new(const char* filename, GError** err)
{
    return Gsf().gsf_input_stdio_new(filename, err);
}

} // extern "C"
