// The .xls reader: a BIFF5 or BIFF8 book from its OLE2 container, its sheets read on demand.
#include "workbook/XlsWorkbook.h"

#include <optional>

#include "workbook/EncryptedPackage.h"
#include "workbook/Ole2Container.h"
#include "workbook/ScratchFile.h"
#include "workbook/XlsGlobals.h"
#include "workbook/XlsSheet.h"
#include "workbook/XlsxWorkbook.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

namespace {
class XlsWorkbook final : public WorkbookSource {
public:
    explicit XlsWorkbook(BiffStream stream)
        : m_stream(std::move(stream))
        , m_globals(ReadXlsGlobals(m_stream))
    {
        m_repairs.Add(m_globals.repairs);
    }

    const std::vector<SheetEntry>& Sheets() const override { return m_globals.sheets; }
    SheetStore LoadSheet(std::size_t index) override
    {
        return ReadXlsSheet(m_stream, m_globals, index, m_repairs);
    }

private:
    BiffStream m_stream;
    XlsGlobals m_globals;
};
} // namespace

std::unique_ptr<WorkbookSource> OpenBiffWorkbookStream(std::string_view stream)
{
    return std::make_unique<XlsWorkbook>(BiffStream::Copy(stream));
}

namespace {
// The package of an .xlsx saved with a password, decrypted into a scratch file: it is read from
// there as any .xlsx is, and is as large as the book, so it is not kept in memory.
std::unique_ptr<WorkbookSource> OpenEncryptedXlsx(const Ole2Contents& contents)
{
    Ole2StreamReader& stream = *contents.encryptedPackage;
    const EncryptedStream package { stream.Size(),
        [&stream](char* out, std::size_t count) { stream.Read(out, count); } };
    std::optional<ScratchFile> file;
    DecryptOoxmlPackage(contents.encryptionInfo, package, [&file](std::string_view piece) {
        // Made once the password is known to be the default one, and so never for a refusal.
        if (!file)
            file.emplace();
        file->Write(piece);
    });
    if (!file)
        return OpenXlsxWorkbook(ZipArchive::FromBytes({}));
    return OpenXlsxWorkbook(ZipArchive::FromDescriptor(file->Duplicate()));
}

// A BIFF book, or the package of an .xlsx saved with a password.
std::unique_ptr<WorkbookSource> OpenContents(Ole2Contents contents)
{
    std::unique_ptr<WorkbookSource> book = contents.encryptedPackage
        ? OpenEncryptedXlsx(contents)
        : std::make_unique<XlsWorkbook>(std::move(contents.workbook));
    if (contents.mendedAllocationTable)
        book->Repairs().Note(Repair::BrokenAllocationTable);
    if (contents.mendedStreamSizes > 0)
        book->Repairs().Note(Repair::StreamSizePastFile, contents.mendedStreamSizes);
    return book;
}
} // namespace

std::unique_ptr<WorkbookSource> OpenXlsWorkbookFromBytes(std::string_view fileBytes)
{
    return OpenContents(ReadOle2ContentsFromBytes(fileBytes));
}

std::unique_ptr<WorkbookSource> OpenXlsWorkbook(const std::filesystem::path& file)
{
    return OpenContents(ReadOle2Contents(file));
}

} // namespace quillmere
