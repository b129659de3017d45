#include "workbook/OdsWorkbook.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Cp1251.h"
#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"
#include "workbook/OdsStyles.h"
#include "workbook/OdsTable.h"
#include "workbook/OdsTableNames.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

constexpr std::size_t kMaxManifestBytes = 16 << 20;

class OdsWorkbook final : public WorkbookSource {
public:
    explicit OdsWorkbook(ZipArchive archive)
        : m_archive(std::move(archive))
    {
        if (m_archive.Kind() != ZipWorkbookKind::Ods)
            throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга .ods");
        if (const auto manifest
            = m_archive.ReadSmallEntry("META-INF/manifest.xml", kMaxManifestBytes)) {
            if (manifest->find("encryption-data") != std::string::npos)
                throw WorkbookReadError(ReadFailureKind::Encrypted, "книга зашифрована");
        }
        if (!m_archive.Contains("content.xml"))
            ThrowDamaged("нет части content.xml");
        m_styles = ReadOdsStyles(m_archive);
        for (const std::string& name : ScanTableNames(m_archive))
            m_sheets.push_back({ ToCp1251Text(name), SheetKind::Worksheet });
    }

    const std::vector<SheetEntry>& Sheets() const override { return m_sheets; }

    SheetStore LoadSheet(std::size_t index) override
    {
        SheetStore store(kOdsMaxRows, kOdsMaxColumns);
        Read(index, store);
        return store;
    }

    std::unique_ptr<StreamedSheet> StreamSheet(
        std::size_t index, const StreamLimits& limits) override
    {
        if (index >= m_sheets.size())
            throw WorksheetError("это не рабочий лист");
        SheetStreamParts parts;
        parts.read = [this, index](SheetStore& store) { Read(index, store); };
        parts.repairs = [this] { return m_repairs; };
        return std::make_unique<StreamedSheet>(
            kOdsMaxRows, kOdsMaxColumns, limits, std::move(parts));
    }

private:
    void Read(std::size_t index, SheetStore& store)
    {
        if (index >= m_sheets.size())
            throw WorksheetError("это не рабочий лист");
        if (!ReadOdsTable(m_archive, m_styles, index, store, m_repairs))
            ThrowDamaged("content.xml: нет листа " + Cp1251ToUtf8(m_sheets[index].name));
        store.Finish();
    }

    ZipArchive m_archive;
    OdsStyles m_styles;
    std::vector<SheetEntry> m_sheets;
};

} // namespace

std::unique_ptr<WorkbookSource> OpenOdsWorkbook(ZipArchive archive)
{
    return std::make_unique<OdsWorkbook>(std::move(archive));
}

std::unique_ptr<WorkbookSource> OpenOdsWorkbook(const std::filesystem::path& file)
{
    return OpenOdsWorkbook(ZipArchive::Open(file));
}

} // namespace quillmere
