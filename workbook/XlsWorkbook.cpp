// The .xls reader: a BIFF5 or BIFF8 book from its OLE2 container, its sheets read on demand.
#include "workbook/XlsWorkbook.h"

#include "workbook/BiffDecryption.h"
#include "workbook/EncryptedPackage.h"
#include "workbook/Ole2Container.h"
#include "workbook/XlsGlobals.h"
#include "workbook/XlsSheet.h"
#include "workbook/XlsxWorkbook.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

namespace {
class XlsWorkbook final : public WorkbookSource {
public:
    explicit XlsWorkbook(BiffStream stream)
        : m_stream(Decrypted(std::move(stream)))
        , m_globals(ReadXlsGlobals(m_stream))
    {
        m_repairs.Add(m_globals.repairs);
    }

    const std::vector<SheetEntry>& Sheets() const override { return m_globals.sheets; }
    SheetStore LoadSheet(std::size_t index) override
    {
        return ReadXlsSheet(m_stream.View(), m_globals, index, m_repairs);
    }

private:
    static BiffStream Decrypted(BiffStream stream)
    {
        DecryptBiffWorkbook({ stream.Data(), stream.Size() });
        return stream;
    }

    BiffStream m_stream;
    XlsGlobals m_globals;
};
} // namespace

std::unique_ptr<WorkbookSource> OpenBiffWorkbookStream(std::string_view stream)
{
    return std::make_unique<XlsWorkbook>(BiffStream::Copy(stream));
}

namespace {
// A BIFF book, or the package of an .xlsx saved with a password.
std::unique_ptr<WorkbookSource> OpenContents(Ole2Contents contents)
{
    std::unique_ptr<WorkbookSource> book = contents.encryptedPackage
        ? OpenXlsxWorkbook(ZipArchive::FromBytes(
            DecryptOoxmlPackage(contents.encryptionInfo, *contents.encryptedPackage)))
        : std::make_unique<XlsWorkbook>(std::move(contents.workbook));
    if (contents.mendedAllocationTable)
        book->Repairs().Note(Repair::BrokenAllocationTable);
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
