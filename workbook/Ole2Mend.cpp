#include "workbook/Ole2Mend.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gsf/gsf-input-impl.h>

namespace quillmere {

namespace {

// Four-byte values of the allocation table: a sector number, or one of these marks.
constexpr std::uint32_t kFirstMark = 0xFFFFFFFC; // DIFAT, FAT, end of chain, free
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

// Where the links to mend sit in the file, ascending: each reads as kEndOfChain.
using MendedLinks = std::shared_ptr<const std::vector<std::uint64_t>>;

std::uint32_t Le32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// `size` bytes of the input from `offset`, or nullopt past its end.
std::optional<std::string> ReadAt(GsfInput* input, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    if (gsf_input_seek(input, static_cast<gsf_off_t>(offset), G_SEEK_SET)
        || !gsf_input_read(input, size, reinterpret_cast<guint8*>(bytes.data())))
        return std::nullopt;
    return bytes;
}

// The sectors of the table: 109 named in the header, the rest in a chain of DIFAT sectors.
std::vector<std::uint32_t> TableSectors(
    GsfInput* input, const std::string& header, unsigned shift, std::uint64_t sectors)
{
    const std::size_t sectorBytes = std::size_t { 1 } << shift;
    std::vector<std::uint32_t> table;
    const std::uint32_t count = Le32At(header, 0x2C);
    for (std::size_t i = 0; i < 109 && table.size() < count; ++i)
        table.push_back(Le32At(header, 0x4C + 4 * i));
    std::uint32_t difat = Le32At(header, 0x44);
    for (std::uint64_t steps = 0; table.size() < count && difat < sectors && steps < sectors;
         ++steps) {
        const std::optional<std::string> sector
            = ReadAt(input, (std::uint64_t { difat } + 1) << shift, sectorBytes);
        if (!sector)
            break;
        for (std::size_t i = 0; i + 1 < sectorBytes / 4 && table.size() < count; ++i)
            table.push_back(Le32At(*sector, 4 * i));
        difat = Le32At(*sector, sectorBytes - 4);
    }
    return table;
}

// The links of the table that point past the file or hold a reserved value; nullopt when the
// table itself is lost or its header is beyond sense.
std::optional<std::vector<std::uint64_t>> BrokenLinks(GsfInput* input)
{
    const std::optional<std::string> header = ReadAt(input, 0, 512);
    if (!header)
        return std::nullopt;
    const unsigned shift = static_cast<unsigned char>((*header)[0x1E]);
    if (shift != 9 && shift != 12)
        return std::nullopt;
    const std::size_t sectorBytes = std::size_t { 1 } << shift;
    const std::uint64_t sectors
        = static_cast<std::uint64_t>(gsf_input_size(input)) / sectorBytes - 1;
    std::vector<std::uint64_t> links;
    for (const std::uint32_t sector : TableSectors(input, *header, shift, sectors)) {
        if (sector >= sectors)
            return std::nullopt;
        const std::uint64_t at = (std::uint64_t { sector } + 1) << shift;
        const std::optional<std::string> bytes = ReadAt(input, at, sectorBytes);
        if (!bytes)
            return std::nullopt;
        for (std::size_t i = 0; i < sectorBytes / 4; ++i) {
            const std::uint32_t link = Le32At(*bytes, 4 * i);
            if (link >= sectors && link < kFirstMark)
                links.push_back(at + 4 * i);
        }
    }
    std::sort(links.begin(), links.end()); // table sectors may come in any order
    return links;
}

// A GsfInput that reads another one and writes the mended links over what it reads.
struct MendedState {
    InputPtr source { nullptr, g_object_unref };
    MendedLinks links;
    std::vector<guint8> buffer; // for reads that bring no buffer of their own
};

struct MendedInput {
    GsfInput base;
    MendedState state; // made in place by InitInstance, ended by Finalize
};

GObjectClass* g_parentClass = nullptr;

MendedState& State(GsfInput* input) { return reinterpret_cast<MendedInput*>(input)->state; }

InputPtr MakeMended(InputPtr source, MendedLinks links);

void OverlayLinks(
    const std::vector<std::uint64_t>& links, std::uint64_t from, std::size_t size, guint8* out)
{
    auto link = std::lower_bound(links.begin(), links.end(), from < 3 ? 0 : from - 3);
    for (; link != links.end() && *link < from + size; ++link) {
        for (std::uint64_t k = 0; k < 4; ++k) {
            const std::uint64_t at = *link + k;
            if (at >= from && at < from + size)
                out[at - from] = static_cast<guint8>(kEndOfChain >> (8 * k));
        }
    }
}

const guint8* Read(GsfInput* input, std::size_t size, guint8* buffer)
{
    MendedState& state = State(input);
    if (!buffer) {
        state.buffer.resize(size);
        buffer = state.buffer.data();
    }
    const gsf_off_t from = input->cur_offset;
    if (gsf_input_seek(state.source.get(), from, G_SEEK_SET)
        || !gsf_input_read(state.source.get(), size, buffer))
        return nullptr;
    OverlayLinks(*state.links, static_cast<std::uint64_t>(from), size, buffer);
    return buffer;
}

// Every read names its place, so a seek has nothing to do beyond what GsfInput does.
gboolean Seek(GsfInput*, gsf_off_t, GSeekType) { return FALSE; }

GsfInput* Dup(GsfInput* input, GError** error)
{
    MendedState& state = State(input);
    GsfInput* again = gsf_input_dup(state.source.get(), error);
    if (!again)
        return nullptr;
    return MakeMended(InputPtr(again, g_object_unref), state.links).release();
}

void Finalize(GObject* object)
{
    reinterpret_cast<MendedInput*>(object)->state.~MendedState();
    g_parentClass->finalize(object);
}

void InitClass(gpointer klass, gpointer)
{
    g_parentClass = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GsfInputClass* input = GSF_INPUT_CLASS(klass);
    input->Read = Read;
    input->Seek = Seek;
    input->Dup = Dup;
}

void InitInstance(GTypeInstance* instance, gpointer)
{
    ::new (&reinterpret_cast<MendedInput*>(instance)->state) MendedState();
}

GType MendedInputType()
{
    static const GType type = g_type_register_static_simple(GSF_INPUT_TYPE, "QuillmereMendedInput",
        sizeof(GsfInputClass), InitClass, sizeof(MendedInput), InitInstance, GTypeFlags {});
    return type;
}

InputPtr MakeMended(InputPtr source, MendedLinks links)
{
    InputPtr input(
        static_cast<GsfInput*>(g_object_new(MendedInputType(), nullptr)), g_object_unref);
    gsf_input_set_size(input.get(), gsf_input_size(source.get()));
    MendedState& state = State(input.get());
    state.source = std::move(source);
    state.links = std::move(links);
    return input;
}

} // namespace

InputPtr MendAllocationTable(GsfInput* input)
{
    std::optional<std::vector<std::uint64_t>> links = BrokenLinks(input);
    if (!links || links->empty())
        return InputPtr(nullptr, g_object_unref);
    g_object_ref(input);
    return MakeMended(InputPtr(input, g_object_unref),
        std::make_shared<const std::vector<std::uint64_t>>(std::move(*links)));
}

} // namespace quillmere
