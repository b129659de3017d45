// The .xls reader: a BIFF5 or BIFF8 book from its OLE2 container, its sheets read on demand.
#include "workbook/XlsWorkbook.h"

#include "workbook/Ole2Container.h"
#include "workbook/XlsGlobals.h"
#include "workbook/XlsSheet.h"

namespace quillmere {

namespace {
class XlsWorkbook final : public WorkbookSource {
public:
    explicit XlsWorkbook(std::string stream)
        : m_stream(std::move(stream))
        , m_globals(ReadXlsGlobals(m_stream))
    { }

    const std::vector<SheetEntry>& Sheets() const override { return m_globals.sheets; }
    SheetStore LoadSheet(std::size_t index) override
    {
        return ReadXlsSheet(m_stream, m_globals, index);
    }

private:
    std::string m_stream;
    XlsGlobals m_globals;
};
} // namespace

std::unique_ptr<WorkbookSource> OpenBiffWorkbookStream(std::string stream)
{
    return std::make_unique<XlsWorkbook>(std::move(stream));
}

std::unique_ptr<WorkbookSource> OpenXlsWorkbookFromBytes(std::string fileBytes)
{
    return OpenBiffWorkbookStream(ReadOle2WorkbookStreamFromBytes(fileBytes));
}

std::unique_ptr<WorkbookSource> OpenXlsWorkbook(const std::filesystem::path& file)
{
    return OpenBiffWorkbookStream(ReadOle2WorkbookStream(file));
}

} // namespace quillmere
