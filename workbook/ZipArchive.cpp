/*
 * Opens a zip archive through libzip from a path, a memory buffer or a descriptor, tells which
 * kind of workbook it holds, and hands out readers that inflate one entry in chunks. A handle owns
 * its libzip archive and remembers what that archive reads from, so Reopen can build a second
 * handle on the same source. OpenEntry picks between libzip's own decoding and RawInflate; Read
 * hides that choice and counts the output against the size and ratio limits. Libzip's error codes
 * become typed failures that carry a Russian message.
 */
#include "workbook/ZipArchive.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <zip.h>

#include "engine/WorksheetAccess.h"
#include "workbook/RawInflate.h"
#include "workbook/ReadFailure.h"
#include "workbook/ZipDescriptorSource.h"

namespace quillmere {

namespace {

// Deflate gives at most about 1032 bytes for one, and a real sheet's XML gives a few dozen; an
// entry that inflates at hundreds to one is a crafted one. Small entries pass whatever their ratio.
constexpr std::uint64_t kMaxRatio = 400;
// The ratio starts to count only past 64 MiB. Read divides whole numbers and refuses a quotient
// above 400, so an entry of 1 MiB compressed is stopped once it reaches 401 MiB.
constexpr std::uint64_t kRatioFreeBytes = std::uint64_t { 64 } << 20;

std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied out before zip_error_fini releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Besides the local file header (3, 4) this accepts the end record that starts an archive without
// entries (5, 6) and the mark of a split archive (7, 8). The size is tested first, so a shorter
// head is refused without reading past its end.
bool StartsLikeZip(std::string_view head)
{
    return head.size() >= 4 && head[0] == 'P' && head[1] == 'K'
        && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)
            || (head[2] == 7 && head[3] == 8));
}

std::string FileHead(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    // Only the bytes really read are returned: a short file gives fewer than four, and one that
    // cannot be opened gives none.
    return std::string(head, static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
}

// Keeps a file that cannot be reached apart from one that is damaged or foreign. `looksLikeZip`
// matters for ZIP_ER_NOZIP alone.
[[noreturn]] void ThrowOpenError(int code, bool looksLikeZip)
{
    switch (code) {
    case ZIP_ER_NOENT:
        throw WorkbookReadError(ReadFailureKind::FileUnavailable, "файл не найден");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        throw WorkbookReadError(
            ReadFailureKind::FileUnavailable, "файл не читается (" + ZipErrorText(code) + ")");
    case ZIP_ER_NOZIP:
        // A zip cut short loses its central directory and looks like no zip at all.
        if (looksLikeZip)
            ThrowDamaged("архив zip обрезан или испорчен");
        throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не архив zip");
    default:
        ThrowDamaged("архив zip не читается (" + ZipErrorText(code) + ")");
    }
}

} // namespace

ZipArchive::ZipArchive(
    zip* archive, std::filesystem::path file, std::shared_ptr<const std::string> bytes)
    : m_archive(archive)
    , m_file(std::move(file))
    , m_bytes(std::move(bytes))
{ }

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : m_archive(std::exchange(other.m_archive, nullptr))
    , m_file(std::move(other.m_file))
    , m_bytes(std::move(other.m_bytes))
    , m_descriptor(std::move(other.m_descriptor))
{ }

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept
{
    if (this != &other) {
        // The old archive is discarded before m_bytes and m_descriptor are replaced, because it
        // may still refer to the old buffer. The exchange below leaves `other` null, so each
        // archive is discarded once.
        if (m_archive)
            zip_discard(m_archive);
        m_archive = std::exchange(other.m_archive, nullptr);
        m_file = std::move(other.m_file);
        m_bytes = std::move(other.m_bytes);
        m_descriptor = std::move(other.m_descriptor);
    }
    return *this;
}

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

ZipArchive ZipArchive::Open(const std::filesystem::path& file)
{
    // With an error code these calls report file-system failures without throwing. A path whose
    // status cannot be read counts as no regular file, and a size that cannot be read is left for
    // zip_open to judge.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw WorkbookReadError(ReadFailureKind::FileUnavailable,
            std::filesystem::exists(file, error) ? "не файл" : "файл не найден");
    // libzip takes an empty file for an empty archive.
    if (std::filesystem::file_size(file, error) == 0 && !error)
        throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не архив zip: файл пуст");
    int code = 0;
    zip* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        ThrowOpenError(code, StartsLikeZip(FileHead(file)));
    return ZipArchive(archive, file, nullptr);
}

ZipArchive ZipArchive::FromBytes(std::string bytes)
{
    if (bytes.empty())
        throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не архив zip: файл пуст");
    return OpenBytes(std::make_shared<const std::string>(std::move(bytes)));
}

ZipArchive ZipArchive::FromDescriptor(int fd)
{
    return OpenDescriptor(std::make_shared<const OwnedDescriptor>(fd));
}

// At most one of m_bytes and m_descriptor is set, and neither for an archive opened by path. Bytes
// and descriptor are shared with the new handle, while a path is opened again.
ZipArchive ZipArchive::Reopen() const
{
    if (m_bytes)
        return OpenBytes(m_bytes);
    if (m_descriptor)
        return OpenDescriptor(m_descriptor);
    return Open(m_file);
}

ZipArchive ZipArchive::OpenDescriptor(std::shared_ptr<const OwnedDescriptor> file)
{
    const DescriptorFile looked = LookAt(*file);
    if (!looked.regular)
        throw WorkbookReadError(ReadFailureKind::FileUnavailable, "не файл");
    if (looked.size == 0)
        throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не архив zip: файл пуст");
    zip_source_t* source = DescriptorSource(file, looked.size);
    if (!source)
        throw std::bad_alloc();
    ZipArchive archive(OpenSource(source, looked.head), {}, nullptr);
    // The source already holds one share of the descriptor; this second one is what Reopen builds
    // the next source from.
    archive.m_descriptor = std::move(file);
    return archive;
}

ZipArchive ZipArchive::OpenBytes(std::shared_ptr<const std::string> owned)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which it reads in place. The string must
    // therefore outlive the archive: the handle holds both, and its destructor body discards the
    // archive before the members go.
    zip_source_t* source = zip_source_buffer_create(owned->data(), owned->size(), 0, &error);
    zip_error_fini(&error);
    if (!source)
        throw std::bad_alloc();
    zip* archive = OpenSource(source, *owned);
    return ZipArchive(archive, {}, std::move(owned));
}

zip* ZipArchive::OpenSource(zip_source* source, std::string_view head)
{
    zip_error_t error;
    zip_error_init(&error);
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!archive) {
        // libzip takes over the source only when the open succeeds. After a failure it still
        // belongs to this function, and it must be freed before the throw or it would leak, along
        // with any descriptor share it holds.
        zip_source_free(source);
        ThrowOpenError(code, StartsLikeZip(head));
    }
    return archive;
}

bool ZipArchive::Contains(std::string_view name) const
{
    // The copy supplies the terminating null that libzip needs and a string_view does not promise.
    const std::string key(name);
    return zip_name_locate(m_archive, key.c_str(), ZIP_FL_NOCASE) >= 0;
}

ZipEntryReader ZipArchive::OpenEntry(std::string_view name, EntryCheck check) const
{
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(m_archive, key.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        ThrowDamaged("нет части " + key);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        ThrowDamaged("часть " + key + " не читается");
    const bool deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE;
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE64)
        throw WorksheetError("часть " + key
            + " сжата методом Deflate64, который программа не читает; сохраните книгу заново");
    // Plain deflate goes to ISA-L, which inflates it about twice as fast as zlib; libzip hands
    // out the compressed bytes and the checks it would make are made here instead.
    const bool raw = deflated && (stat.valid & ZIP_STAT_SIZE) && (stat.valid & ZIP_STAT_CRC)
        && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method == ZIP_EM_NONE;
    // An entry that is encrypted, or whose size or CRC is not stated, is not raw: libzip decodes
    // it or fails with a code that is sorted below.
    zip_file_t* file
        = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), raw ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_archive));
        if (code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD)
            throw WorkbookReadError(ReadFailureKind::Encrypted, "книга зашифрована");
        if (code == ZIP_ER_COMPNOTSUPP)
            throw WorksheetError("часть " + key
                + " сжата методом, который программа не читает; сохраните книгу заново");
        ThrowDamaged("часть " + key + " не читается (" + ZipErrorText(code) + ")");
    }
    // An unstated compressed size becomes 0, which Read counts as 1, so such an entry is stopped
    // as soon as it passes 64 MiB.
    const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    const std::uint64_t stated = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    // The reader owns the open entry from here on, so a throw while the inflater is being made
    // still closes it.
    ZipEntryReader reader(file, key, compressed, stated);
    if (raw) {
        // The callback captures the libzip handle and a copy of the name, not the reader, so it
        // stays valid when the reader is moved. `check` has an effect only on this path.
        reader.m_inflate = std::make_unique<RawInflate>(
            [file, key](char* buffer, std::size_t capacity) {
                return ZipEntryReader::ReadFile(file, key, buffer, capacity);
            },
            DeclaredEntry { stat.size, stat.crc, check == EntryCheck::Whole });
    }
    return reader;
}

std::optional<std::string> ZipArchive::ReadSmallEntry(
    std::string_view name, std::size_t maxBytes) const
{
    if (!Contains(name))
        return std::nullopt;
    ZipEntryReader reader = OpenEntry(name);
    std::string text;
    char chunk[4096];
    while (const std::size_t got = reader.Read(chunk, sizeof chunk)) {
        // The text never grows past maxBytes, so the subtraction cannot wrap. With a limit of 5000
        // and 4096 bytes already held, a chunk of 904 fits and one of 905 throws.
        if (got > maxBytes - text.size())
            ThrowDamaged("часть " + reader.Name() + " слишком велика");
        text.append(chunk, got);
    }
    return text;
}

ZipWorkbookKind ZipArchive::Kind() const
{
    constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";
    // A mimetype entry decides alone: another type gives Unknown even if the entries tested below
    // exist. Matching the prefix also accepts longer types, such as the template one. A mimetype
    // over 256 bytes throws.
    if (const auto mime = ReadSmallEntry("mimetype", 256))
        return mime->starts_with(kOdsMime) ? ZipWorkbookKind::Ods : ZipWorkbookKind::Unknown;
    if (Contains("[Content_Types].xml"))
        return ZipWorkbookKind::Xlsx;
    if (Contains("content.xml"))
        return ZipWorkbookKind::Ods;
    return ZipWorkbookKind::Unknown;
}

ZipEntryReader::ZipEntryReader(
    zip_file* file, std::string name, std::uint64_t compressedSize, std::uint64_t statedSize)
    : m_file(file)
    , m_name(std::move(name))
    , m_compressedSize(compressedSize)
    , m_statedSize(statedSize)
{ }

ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr))
    , m_name(std::move(other.m_name))
    , m_compressedSize(other.m_compressedSize)
    , m_statedSize(other.m_statedSize)
    , m_inflated(other.m_inflated)
    , m_inflate(std::move(other.m_inflate))
{ }

ZipEntryReader::~ZipEntryReader()
{
    if (m_file)
        zip_fclose(m_file);
}

// Static, so that the inflater's callback can use it without a reader. The sign is tested before
// the cast, which would turn -1 into a huge count.
std::size_t ZipEntryReader::ReadFile(
    zip_file* file, const std::string& name, char* buffer, std::size_t capacity)
{
    const zip_int64_t got = zip_fread(file, buffer, capacity);
    if (got < 0) {
        ThrowDamaged("часть " + name + " не читается (" + zip_file_strerror(file) + ")");
    }
    return static_cast<std::size_t>(got);
}

std::size_t ZipEntryReader::Read(char* buffer, std::size_t capacity)
{
    std::size_t got = 0;
    if (!m_inflate) {
        got = ReadFile(m_file, m_name, buffer, capacity);
    } else {
        // Inflater errors are reported as damage to the named entry, just as ReadFile reports
        // libzip's.
        try {
            got = m_inflate->Read(buffer, capacity);
        } catch (const InflateError& e) {
            ThrowDamaged("часть " + m_name + " не читается (" + e.what() + ")");
        }
    }
    // Counting follows the read, so the chunk that crosses a limit is already in the buffer, but
    // the throw keeps its length from the caller. Exactly kMaxEntryBytes still passes.
    m_inflated += got;
    if (m_inflated > ZipArchive::kMaxEntryBytes
        || (m_inflated > kRatioFreeBytes
            && m_inflated / std::max<std::uint64_t>(m_compressedSize, 1) > kMaxRatio))
        ThrowDamaged("часть " + m_name + " разворачивается в слишком большой объём");
    return got;
}

ZipWorkbookKind DetectZipWorkbook(const std::filesystem::path& file)
{
    // A file that cannot be opened has an empty head and so gives Unknown here; the errors of Open
    // arise only after the signature has matched.
    if (!StartsLikeZip(FileHead(file)))
        return ZipWorkbookKind::Unknown;
    return ZipArchive::Open(file).Kind();
}

} // namespace quillmere
