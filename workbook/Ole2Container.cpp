// The workbook streams of an OLE2 compound file, read through libgsf.
#include "workbook/Ole2Container.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <gsf/gsf.h>

#include "workbook/Crypto.h"
#include "workbook/Ole2Mend.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {
// Nothing a price list needs comes near this; a larger stream is refused before it is read.
constexpr std::size_t kMaxStreamBytes = std::size_t { 512 } << 20;
using InfilePtr = std::unique_ptr<GsfInfile, decltype(&g_object_unref)>;

void InitGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf describes damaged containers on stderr, as warnings (some in GLib's default
        // domain, which nothing else of ours uses) and as failed checks of its own; the error
        // we throw says it once.
        const auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
        const auto warnings = static_cast<GLogLevelFlags>(
            G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        g_log_set_handler(nullptr, warnings, quiet, nullptr);
        for (const char* domain : { "libgsf", "libgsf:msole" })
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(warnings | G_LOG_LEVEL_CRITICAL),
                quiet, nullptr);
    });
}

std::string ErrorText(GError* error)
{
    std::string text = error && error->message ? error->message : "";
    if (error)
        g_error_free(error);
    return text;
}

// The index of the child stream named `wanted` in any case, or -1.
int ChildIndex(GsfInfile* ole, const char* wanted)
{
    const int count = gsf_infile_num_children(ole);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(ole, i);
        if (name && g_ascii_strcasecmp(name, wanted) == 0)
            return i;
    }
    return -1;
}

// The child stream at `index` and its size; `name` names it in errors.
InputPtr OpenChild(GsfInfile* ole, int index, const std::string& name, std::size_t& size)
{
    InputPtr child(gsf_infile_child_by_index(ole, index), g_object_unref);
    const gsf_off_t childSize = child ? gsf_input_size(child.get()) : -1;
    if (childSize < 0)
        ThrowDamaged("поток " + name + " не читается");
    if (static_cast<std::uint64_t>(childSize) > kMaxStreamBytes)
        throw WorkbookReadError(ReadFailureKind::TooLarge, "поток " + name + " больше 512 МиБ");
    size = static_cast<std::size_t>(childSize);
    return child;
}

void ReadInto(GsfInput* stream, char* out, std::size_t size, const std::string& name)
{
    constexpr std::size_t kChunk = 1 << 16;
    for (std::size_t done = 0; done < size;) {
        const std::size_t step = std::min(kChunk, size - done);
        if (!gsf_input_read(stream, step, reinterpret_cast<guint8*>(out + done)))
            ThrowDamaged("поток " + name + " обрывается");
        done += step;
    }
}

} // namespace

// The stream and what it is read from: the container and its input.
struct Ole2StreamReader::Source {
    InputPtr root { nullptr, g_object_unref };
    InfilePtr ole { nullptr, g_object_unref };
    InputPtr stream { nullptr, g_object_unref };
    std::size_t size = 0;
    std::string name;
};

Ole2StreamReader::Ole2StreamReader(std::unique_ptr<Source> source)
    : m_source(std::move(source))
{ }

Ole2StreamReader::~Ole2StreamReader() = default;

std::uint64_t Ole2StreamReader::Size() const { return m_source->size; }

void Ole2StreamReader::Read(char* out, std::size_t size)
{
    ReadInto(m_source->stream.get(), out, size, m_source->name);
}

void Ole2StreamReader::ReadAt(std::uint64_t offset, char* out, std::size_t size)
{
    if (gsf_input_seek(m_source->stream.get(), static_cast<gsf_off_t>(offset), G_SEEK_SET))
        ThrowDamaged("поток " + m_source->name + " обрывается");
    Read(out, size);
}

namespace {

std::string ReadWhole(GsfInfile* ole, int index, const std::string& name)
{
    std::size_t size = 0;
    const InputPtr child = OpenChild(ole, index, name, size);
    std::string bytes(size, '\0');
    ReadInto(child.get(), bytes.data(), size, name);
    return bytes;
}

InputPtr Referenced(GsfInput* input)
{
    g_object_ref(input);
    return InputPtr(input, g_object_unref);
}

// A stream read from the container in pieces, which it holds open.
std::unique_ptr<Ole2StreamReader> StreamReader(
    GsfInput* input, InfilePtr ole, int index, std::string name)
{
    auto source = std::make_unique<Ole2StreamReader::Source>();
    source->name = std::move(name);
    source->stream = OpenChild(ole.get(), index, source->name, source->size);
    source->ole = std::move(ole);
    source->root = Referenced(input);
    return std::make_unique<Ole2StreamReader>(std::move(source));
}

// The workbook stream is the one that can be large: it goes into memory of its own as its
// readers reach it. Its last byte is read now, so that a stream whose sectors end early is
// refused on opening, as it was when streams were read whole.
BiffStream ReadWorkbookStream(GsfInput* input, InfilePtr ole, int index)
{
    std::shared_ptr<Ole2StreamReader> reader
        = StreamReader(input, std::move(ole), index, "Workbook");
    const std::size_t size = reader->Size();
    if (size == 0)
        return BiffStream();
    char last = 0;
    reader->ReadAt(size - 1, &last, 1);
    return BiffStream(size, [reader](std::size_t offset, char* out, std::size_t count) {
        reader->ReadAt(offset, out, count);
    });
}

// What of a container libgsf refuses or reads in part has been mended already: each is mended
// once, and the container read again.
struct Mended {
    bool allocationTable = false;
    bool streamSizes = false;
};

Ole2Contents ReadContents(GsfInput* input, Mended mended);

// libgsf drops an entry that states a size past the file: the stream looks missing. Mended where
// its sectors are there, told as damage where they are not; nullopt when no entry says so.
std::optional<Ole2Contents> ReadWithStreamSizesMended(GsfInput* input, Mended mended)
{
    if (mended.streamSizes)
        return std::nullopt;
    const StreamSizeMend mend = MendStreamSizes(input);
    if (!mend.lostStream.empty())
        ThrowDamaged("размер потока " + mend.lostStream
            + " в каталоге контейнера OLE2 больше самого файла, а его секторов в файле нет");
    if (!mend.input)
        return std::nullopt;
    mended.streamSizes = true;
    Ole2Contents contents = ReadContents(mend.input.get(), mended);
    contents.mendedStreamSizes += mend.mended;
    return contents;
}

Ole2Contents ReadContents(GsfInput* input, Mended mended)
{
    GError* error = nullptr;
    InfilePtr ole(gsf_infile_msole_new(input, &error), g_object_unref);
    if (!ole) {
        const std::string reason = ErrorText(error);
        if (reason.find("signature") != std::string::npos)
            throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга Excel");
        if (!mended.allocationTable && reason.find("allocation table") != std::string::npos) {
            if (const InputPtr table = MendAllocationTable(input)) {
                mended.allocationTable = true;
                Ole2Contents contents = ReadContents(table.get(), mended);
                contents.mendedAllocationTable = true;
                return contents;
            }
        }
        ThrowDamaged("контейнер OLE2 не читается (" + reason + ")");
    }
    int index = ChildIndex(ole.get(), "Workbook");
    if (index < 0)
        index = ChildIndex(ole.get(), "Book");
    Ole2Contents contents;
    if (index >= 0) {
        contents.workbook = ReadWorkbookStream(input, std::move(ole), index);
        return contents;
    }
    const int package = ChildIndex(ole.get(), "EncryptedPackage");
    if (package < 0 || ChildIndex(ole.get(), "EncryptionInfo") < 0) {
        if (std::optional<Ole2Contents> again = ReadWithStreamSizesMended(input, mended))
            return std::move(*again);
    }
    if (package < 0)
        throw WorkbookReadError(
            ReadFailureKind::NotAWorkbook, "не книга Excel: в контейнере OLE2 нет потока Workbook");
    const int info = ChildIndex(ole.get(), "EncryptionInfo");
    if (info < 0)
        RefusePasswordProtected();
    contents.encryptionInfo = ReadWhole(ole.get(), info, "EncryptionInfo");
    contents.encryptedPackage = StreamReader(input, std::move(ole), package, "EncryptedPackage");
    return contents;
}
} // namespace

Ole2Contents ReadOle2Contents(const std::filesystem::path& file)
{
    InitGsf();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw WorkbookReadError(ReadFailureKind::FileUnavailable,
            std::filesystem::exists(file, ec) ? "не файл" : "файл не найден");
    GError* error = nullptr;
    InputPtr input(gsf_input_stdio_new(file.c_str(), &error), g_object_unref);
    if (!input)
        throw WorkbookReadError(
            ReadFailureKind::FileUnavailable, "файл не открывается (" + ErrorText(error) + ")");
    return ReadContents(input.get(), Mended {});
}

Ole2Contents ReadOle2ContentsFromBytes(std::string_view fileBytes)
{
    InitGsf();
    InputPtr input(gsf_input_memory_new(reinterpret_cast<const guint8*>(fileBytes.data()),
                       static_cast<gsf_off_t>(fileBytes.size()), FALSE),
        g_object_unref);
    if (!input)
        throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга Excel");
    return ReadContents(input.get(), Mended {});
}

} // namespace quillmere
