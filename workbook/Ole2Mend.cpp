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

// What the view writes over the input: four bytes at a place in the file, by place, ascending.
struct Patch {
    std::uint64_t at;
    std::uint32_t value;
};
using Patches = std::shared_ptr<const std::vector<Patch>>;

void SortByPlace(std::vector<Patch>& patches)
{
    std::sort(
        patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.at < b.at; });
}

std::uint32_t Le32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint16_t Get16At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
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

// The header and the sizes it gives: sectors of 2^shift bytes, `sectors` whole ones after it.
struct Layout {
    std::string header;
    unsigned shift = 9;
    std::size_t sectorBytes = 512;
    std::uint64_t sectors = 0;

    std::uint64_t SectorAt(std::uint32_t sector) const
    {
        return (std::uint64_t { sector } + 1) << shift;
    }
};

// Nullopt for a header beyond sense.
std::optional<Layout> ReadLayout(GsfInput* input)
{
    std::optional<std::string> header = ReadAt(input, 0, 512);
    if (!header)
        return std::nullopt;
    Layout layout;
    layout.shift = static_cast<unsigned char>((*header)[0x1E]);
    if (layout.shift != 9 && layout.shift != 12)
        return std::nullopt;
    layout.header = std::move(*header);
    layout.sectorBytes = std::size_t { 1 } << layout.shift;
    layout.sectors = static_cast<std::uint64_t>(gsf_input_size(input)) / layout.sectorBytes - 1;
    return layout;
}

// The sectors of the table: 109 named in the header, the rest in a chain of DIFAT sectors.
std::vector<std::uint32_t> TableSectors(GsfInput* input, const Layout& layout)
{
    std::vector<std::uint32_t> table;
    const std::uint32_t count = Le32At(layout.header, 0x2C);
    for (std::size_t i = 0; i < 109 && table.size() < count; ++i)
        table.push_back(Le32At(layout.header, 0x4C + 4 * i));
    std::uint32_t difat = Le32At(layout.header, 0x44);
    for (std::uint64_t steps = 0;
         table.size() < count && difat < layout.sectors && steps < layout.sectors; ++steps) {
        const std::optional<std::string> sector
            = ReadAt(input, layout.SectorAt(difat), layout.sectorBytes);
        if (!sector)
            break;
        for (std::size_t i = 0; i + 1 < layout.sectorBytes / 4 && table.size() < count; ++i)
            table.push_back(Le32At(*sector, 4 * i));
        difat = Le32At(*sector, layout.sectorBytes - 4);
    }
    return table;
}

// Calls link(at, value) for every link of the table in order, `at` its place in the file; false
// when a sector of the table is lost.
template <class Link> bool ForEachLink(GsfInput* input, const Layout& layout, Link link)
{
    for (const std::uint32_t sector : TableSectors(input, layout)) {
        if (sector >= layout.sectors)
            return false;
        const std::uint64_t at = layout.SectorAt(sector);
        const std::optional<std::string> bytes = ReadAt(input, at, layout.sectorBytes);
        if (!bytes)
            return false;
        for (std::size_t i = 0; i < layout.sectorBytes / 4; ++i)
            link(at + 4 * i, Le32At(*bytes, 4 * i));
    }
    return true;
}

// The links of the table that point past the file or hold a reserved value, each to end its
// chain; nullopt when the table itself is lost or its header is beyond sense.
std::optional<std::vector<Patch>> BrokenLinks(GsfInput* input)
{
    const std::optional<Layout> layout = ReadLayout(input);
    if (!layout)
        return std::nullopt;
    std::vector<Patch> links;
    const bool whole = ForEachLink(input, *layout, [&](std::uint64_t at, std::uint32_t link) {
        if (link >= layout->sectors && link < kFirstMark)
            links.push_back({ at, kEndOfChain });
    });
    if (!whole)
        return std::nullopt;
    // Table sectors may come in any order.
    std::sort(
        links.begin(), links.end(), [](const Patch& a, const Patch& b) { return a.at < b.at; });
    return links;
}

// The allocation table, link by link; nullopt when a sector of it is lost.
std::optional<std::vector<std::uint32_t>> ReadTable(GsfInput* input, const Layout& layout)
{
    std::vector<std::uint32_t> table;
    if (!ForEachLink(
            input, layout, [&](std::uint64_t, std::uint32_t link) { table.push_back(link); }))
        return std::nullopt;
    return table;
}

// The sectors of the chain from `first`: it ends at a link that names no sector of the file,
// and before a sector it passed already.
std::vector<std::uint32_t> Chain(
    const std::vector<std::uint32_t>& table, std::uint32_t first, std::uint64_t sectors)
{
    std::vector<std::uint32_t> chain;
    std::vector<bool> seen(std::min<std::uint64_t>(sectors, table.size()));
    for (std::uint32_t sector = first; sector < seen.size() && !seen[sector];
         sector = table[sector]) {
        seen[sector] = true;
        chain.push_back(sector);
    }
    return chain;
}

// A directory entry's name, as ASCII where it is (the names looked for are).
std::string EntryName(const std::string& entry)
{
    const std::size_t bytes = std::min<std::size_t>(Get16At(entry, 0x40), 64);
    std::string name;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const unsigned char low = static_cast<unsigned char>(entry[i]);
        if (low == 0 && entry[i + 1] == 0)
            break;
        name += entry[i + 1] == 0 && low < 0x80 ? static_cast<char>(low) : '?';
    }
    return name;
}

bool IsReaderStream(const std::string& name)
{
    for (const char* wanted : { "Workbook", "Book", "EncryptedPackage", "EncryptionInfo" })
        if (g_ascii_strcasecmp(name.c_str(), wanted) == 0)
            return true;
    return false;
}

// A GsfInput that reads another one and writes the mended links over what it reads.
struct MendedState {
    InputPtr source { nullptr, g_object_unref };
    Patches patches;
    std::vector<guint8> buffer; // for reads that bring no buffer of their own
};

struct MendedInput {
    GsfInput base;
    MendedState state; // made in place by InitInstance, ended by Finalize
};

GObjectClass* g_parentClass = nullptr;

MendedState& State(GsfInput* input) { return reinterpret_cast<MendedInput*>(input)->state; }

InputPtr MakeMended(InputPtr source, Patches patches);

void Overlay(const std::vector<Patch>& patches, std::uint64_t from, std::size_t size, guint8* out)
{
    auto patch = std::lower_bound(patches.begin(), patches.end(), from < 3 ? 0 : from - 3,
        [](const Patch& p, std::uint64_t at) { return p.at < at; });
    for (; patch != patches.end() && patch->at < from + size; ++patch) {
        for (std::uint64_t k = 0; k < 4; ++k) {
            const std::uint64_t at = patch->at + k;
            if (at >= from && at < from + size)
                out[at - from] = static_cast<guint8>(patch->value >> (8 * k));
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
    Overlay(*state.patches, static_cast<std::uint64_t>(from), size, buffer);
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
    return MakeMended(InputPtr(again, g_object_unref), state.patches).release();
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

InputPtr MakeMended(InputPtr source, Patches patches)
{
    InputPtr input(
        static_cast<GsfInput*>(g_object_new(MendedInputType(), nullptr)), g_object_unref);
    gsf_input_set_size(input.get(), gsf_input_size(source.get()));
    MendedState& state = State(input.get());
    state.source = std::move(source);
    state.patches = std::move(patches);
    return input;
}

} // namespace

InputPtr MendAllocationTable(GsfInput* input)
{
    std::optional<std::vector<Patch>> links = BrokenLinks(input);
    if (!links || links->empty())
        return InputPtr(nullptr, g_object_unref);
    g_object_ref(input);
    return MakeMended(InputPtr(input, g_object_unref),
        std::make_shared<const std::vector<Patch>>(std::move(*links)));
}

namespace {
constexpr std::size_t kEntryBytes = 128;
constexpr std::uint8_t kStreamEntry = 2;

// The size of each stream entry that states more than the file holds, made the bytes of its
// chain of sectors, or 0 where that chain is too short to be a stream of sectors at all.
std::optional<std::vector<Patch>> OversizedEntries(
    GsfInput* input, const Layout& layout, std::string& lostStream)
{
    const std::optional<std::vector<std::uint32_t>> table = ReadTable(input, layout);
    if (!table)
        return std::nullopt;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(gsf_input_size(input));
    // Smaller streams live in the mini stream, where a chain of whole sectors does not lead.
    const std::uint32_t miniCutoff = Le32At(layout.header, 0x38);
    std::vector<Patch> patches;
    for (const std::uint32_t sector : Chain(*table, Le32At(layout.header, 0x30), layout.sectors)) {
        const std::optional<std::string> bytes
            = ReadAt(input, layout.SectorAt(sector), layout.sectorBytes);
        if (!bytes)
            return std::nullopt;
        for (std::size_t at = 0; at + kEntryBytes <= bytes->size(); at += kEntryBytes) {
            const std::string entry = bytes->substr(at, kEntryBytes);
            const std::uint32_t size = Le32At(entry, 0x78);
            if (static_cast<std::uint8_t>(entry[0x42]) != kStreamEntry || size <= fileSize)
                continue;
            const std::uint64_t chainBytes
                = Chain(*table, Le32At(entry, 0x74), layout.sectors).size() * layout.sectorBytes;
            const bool mendable = chainBytes >= miniCutoff && chainBytes > 0;
            if (!mendable && IsReaderStream(EntryName(entry)))
                lostStream = EntryName(entry);
            patches.push_back({ layout.SectorAt(sector) + at + 0x78,
                mendable ? static_cast<std::uint32_t>(chainBytes) : 0 });
        }
    }
    SortByPlace(patches); // the directory's sectors may come in any order
    return patches;
}
} // namespace

StreamSizeMend MendStreamSizes(GsfInput* input)
{
    StreamSizeMend mend;
    const std::optional<Layout> layout = ReadLayout(input);
    if (!layout)
        return mend;
    std::optional<std::vector<Patch>> patches = OversizedEntries(input, *layout, mend.lostStream);
    if (!patches || patches->empty() || !mend.lostStream.empty())
        return mend;
    mend.mended = patches->size();
    g_object_ref(input);
    mend.input = MakeMended(InputPtr(input, g_object_unref),
        std::make_shared<const std::vector<Patch>>(std::move(*patches)));
    return mend;
}

} // namespace quillmere
