/*
 * Serves an .ods archive as a workbook source: the constructor refuses unsuitable archives and
 * reads the styles, while table names and cells wait until they are asked for. Each request for a
 * sheet first goes through Known, which advances the name scan just far enough and mirrors its
 * names into the sheet list. A load or a stream then takes over the scan's position if it stands
 * at the wanted table, and otherwise reads content.xml from its start.
 */
#include "workbook/OdsWorkbook.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// 16 MiB; the manifest is held in memory whole to be searched.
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
            // The manifest marks each encrypted entry with an encryption-data element, so finding
            // the text is enough. It is checked before any content is read, so that encryption is
            // reported as such and not as damage.
            if (manifest->find("encryption-data") != std::string::npos)
                throw WorkbookReadError(ReadFailureKind::Encrypted, "книга зашифрована");
        }
        if (!m_archive.Contains("content.xml"))
            ThrowDamaged("нет части content.xml");
        m_styles = ReadOdsStyles(m_archive);
        m_names = std::make_unique<TableNameScan>(m_archive);
    }

    const std::vector<SheetEntry>& Sheets() const override
    {
        // No count of names can exceed SIZE_MAX, so this scans to the end of the part.
        Known(SIZE_MAX);
        return m_sheets;
    }

    std::optional<FoundSheet> FindSheet(
        const std::function<bool(const SheetEntry&)>& matches) override
    {
        // Each step reads one name further at most: a match on the first sheet leaves the later
        // names unread.
        for (std::size_t i = 0; Known(i); ++i) {
            if (matches(m_sheets[i]))
                return FoundSheet { i, m_sheets[i] };
        }
        return std::nullopt;
    }

    SheetStore LoadSheet(std::size_t index) override
    {
        SheetStore store(kOdsMaxRows, kOdsMaxColumns);
        const std::string name = NameOf(index);
        // NameOf has to come first, as it moves the scan up to this table. With three names known,
        // index 2 can yield a place, but index 0 yields none.
        std::optional<SheetPlace> place = m_names->TakePlace(index);
        Read(index, name, store, nullptr, place ? &*place : nullptr);
        return store;
    }

    std::unique_ptr<StreamedSheet> StreamSheet(
        std::size_t index, const StreamLimits& limits) override
    {
        // The list is read here, on the caller's thread: the names are not shared with the read.
        SheetStreamParts parts;
        auto progress = std::make_shared<OdsReadProgress>();
        std::string name = NameOf(index);
        // Where the list stopped, the sheet's read goes on: what was scanned is not read again.
        std::shared_ptr<SheetPlace> place;
        // SheetPlace owns its read through a unique_ptr and can't be copied; sharing it keeps the
        // lambda below copyable.
        if (std::optional<SheetPlace> taken = m_names->TakePlace(index))
            place = std::make_shared<SheetPlace>(std::move(*taken));
        // The lambda holds the workbook by bare pointer, so the workbook must outlive the read.
        // Progress is bare here too, kept alive by the estimatedLastRow lambda.
        parts.read = [this, index, name = std::move(name), progress = progress.get(), place](
                         SheetStore& store) { Read(index, name, store, progress, place.get()); };
        parts.repairs = [this] { return m_repairs; };
        parts.estimatedLastRow = [progress] { return progress->EstimatedLastRow(); };
        return std::make_unique<StreamedSheet>(
            kOdsMaxRows, kOdsMaxColumns, limits, std::move(parts));
    }

private:
    // Whether the book has a table of that index, its name read by then.
    bool Known(std::size_t index) const
    {
        m_names->ReadPast(index);
        const std::vector<std::string>& names = m_names->Names();
        // Only names not yet mirrored are converted, so an index means the same table in both
        // lists.
        while (m_sheets.size() < names.size())
            m_sheets.push_back({ ToCp1251Text(names[m_sheets.size()]), SheetKind::Worksheet });
        return index < m_sheets.size();
    }

    std::string NameOf(std::size_t index) const
    {
        if (!Known(index))
            throw WorksheetError("это не рабочий лист");
        return m_sheets[index].name;
    }

    void Read(std::size_t index, const std::string& name, SheetStore& store,
        OdsReadProgress* progress, SheetPlace* place)
    {
        // False means the part ended before a table of that index.
        if (!ReadOdsTable(m_archive, m_styles, index, store, m_repairs, progress, place))
            ThrowDamaged("content.xml: нет листа " + Cp1251ToUtf8(name));
        store.Finish();
    }

    ZipArchive m_archive;
    OdsStyles m_styles;
    // The table names are read as far as they are asked for, so both are filled lazily.
    std::unique_ptr<TableNameScan> m_names;
    mutable std::vector<SheetEntry> m_sheets;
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
