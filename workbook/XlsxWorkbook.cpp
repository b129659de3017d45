#include "workbook/XlsxWorkbook.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Cp1251.h"
#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"
#include "workbook/OpcPackage.h"
#include "workbook/ReadFailure.h"
#include "workbook/XlsxSheet.h"
#include "workbook/XlsxSheetRanges.h"
#include "workbook/XlsxStrings.h"
#include "workbook/XlsxStyles.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

struct SheetPart {
    std::string name; // UTF-8
    std::string relationshipId;
};

class WorkbookHandler final : public XmlHandler {
public:
    void StartElement(std::string_view name, const char** attributes) override
    {
        const std::string_view local = LocalName(name);
        if (local == "workbookPr") {
            date1904 = ParseXmlBool(FindAttribute(attributes, "date1904")).value_or(false);
        } else if (local == "sheet") {
            const char* sheetName = FindAttribute(attributes, "name");
            const char* id = FindLocalAttribute(attributes, "id");
            sheets.push_back({ sheetName ? sheetName : "", id ? id : "" });
        }
    }
    void EndElement(std::string_view name) override
    {
        if (LocalName(name) == "sheets")
            RequestStop(); // defined names and the rest are of no use here
    }
    void Text(std::string_view) override { }

    bool date1904 = false;
    std::vector<SheetPart> sheets;
};

struct SheetSource {
    std::string part; // empty when the relationship is missing
};

// What the run needs of a worksheet part before its rows: the merged areas (written after the
// cells) and the rows the part says it uses.
struct SheetOutline {
    std::vector<MergedArea> merges;
    int statedLastRow = 0;
};

// The last row the part's dimension names, from its first bytes; 0 where they name none.
int StatedLastRow(std::string_view bytes)
{
    constexpr std::string_view kDimension = "dimension ref=\"";
    const std::size_t at = bytes.find(kDimension);
    if (at == std::string_view::npos)
        return 0;
    const std::string_view rest = bytes.substr(at + kDimension.size());
    const std::string_view ref = rest.substr(0, rest.find('"'));
    const std::string_view last = ref.substr(ref.find(':') + 1);
    int row = 0;
    int column = 0;
    return ParseCellReference(last, row, column) ? row : 0;
}

// The merged areas are read in one pass that passes over the cells where it can. Where it cannot,
// a cheap pass over the inflated bytes tells whether there can be merged areas at all, and only
// then is the part parsed for them. A part in an encoding whose markup is not ASCII is always
// parsed.
SheetOutline ReadSheetOutline(
    const ZipArchive& archive, const std::string& part, const std::atomic<bool>& cancel)
{
    constexpr std::string_view kMerge = "mergeCell";
    SheetOutline outline;
    std::optional<std::vector<MergedArea>> merges
        = ReadXlsxMergedAreasPastCells(archive, part, cancel);
    // The sheet's own read checks every byte of the part: these looks need no second CRC.
    ZipEntryReader entry = archive.OpenEntry(part, EntryCheck::SizesOnly);
    std::string buffer(std::size_t { 128 } << 10, '\0');
    std::string tail; // the end of the bytes before, for a name split between two reads
    bool first = true;
    bool mayMerge = false;
    while (!mayMerge && !cancel.load(std::memory_order_relaxed)) {
        const std::size_t got = entry.Read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        const std::string_view bytes(buffer.data(), got);
        if (first) {
            first = false;
            outline.statedLastRow = StatedLastRow(bytes);
            if (merges) {
                outline.merges = std::move(*merges);
                return outline;
            }
            if (bytes.size() < 4 || bytes.substr(0, 4).find('\0') != std::string_view::npos
                || static_cast<unsigned char>(bytes[0]) >= 0xFE)
                mayMerge = true;
        }
        tail += bytes.substr(0, std::min(bytes.size(), kMerge.size()));
        if (tail.find(kMerge) != std::string::npos || bytes.find(kMerge) != std::string_view::npos)
            mayMerge = true;
        tail = bytes.substr(bytes.size() - std::min(bytes.size(), kMerge.size()));
    }
    if (merges)
        outline.merges = std::move(*merges);
    else if (mayMerge && !cancel.load(std::memory_order_relaxed))
        outline.merges = ReadXlsxMergedAreas(archive, part, cancel, CellsRead::Parse);
    return outline;
}

// What a streamed sheet holds beside its reader: the shared strings and their thread, and the
// outline read on a thread of its own. Destroying it stops both and waits for them.
struct StreamState {
    ~StreamState()
    {
        cancel = true;
        if (outlineThread.joinable())
            outlineThread.join();
    }

    SharedStrings strings;
    StringsReader stringsReader;
    std::atomic<bool> cancel = false;
    std::thread outlineThread;
    SheetOutline outline;
    std::exception_ptr outlineFailure;
};

// The shared strings of a batch's cells as their thread gives them: waited for until the last
// one is read or the part ends. The texts are the strings' own, which never move: the window
// reads them in place.
void ResolveSharedStrings(
    StreamState& state, SheetStore& window, std::span<SheetStore::PendingCell> cells)
{
    SharedStrings& strings = state.strings;
    std::uint32_t highest = 0;
    for (const SheetStore::PendingCell& cell : cells)
        highest = std::max(highest, cell.pending);
    if (highest >= strings.Published() && highest >= strings.WaitFor(highest)) {
        state.stringsReader.Finish(); // a broken part is the reason, when it is
        const std::uint32_t published = strings.Published();
        for (const SheetStore::PendingCell& cell : cells)
            if (cell.pending >= published)
                ThrowDamaged(
                    "ячейка ссылается на строку " + std::to_string(cell.pending) + ", которой нет");
    }
    const char* const inPlace = strings.AllText().data();
    for (SheetStore::PendingCell& cell : cells) {
        if (const RichFont* rich = strings.RichFontOf(cell.pending))
            cell.font = window.AddFont(rich->Apply(window.FontById(cell.font)));
        cell.text = strings.View(cell.pending);
        cell.inPlace = inPlace;
    }
}

class XlsxWorkbook final : public WorkbookSource {
public:
    explicit XlsxWorkbook(ZipArchive archive)
        : m_archive(std::move(archive))
    {
        if (m_archive.Kind() != ZipWorkbookKind::Xlsx)
            throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга .xlsx");
        std::string workbookPart;
        for (const Relationship& relationship : ReadRels(m_archive, "")) {
            if (relationship.type.ends_with("/officeDocument") && !relationship.part.empty()) {
                workbookPart = relationship.part;
                break;
            }
        }
        if (workbookPart.empty())
            workbookPart = "xl/workbook.xml";
        if (workbookPart.ends_with(".bin"))
            throw WorkbookReadError(
                ReadFailureKind::NotAWorkbook, "двоичные книги .xlsb не поддерживаются");
        if (!m_archive.Contains(workbookPart))
            throw WorkbookReadError(
                ReadFailureKind::NotAWorkbook, "не книга .xlsx: нет части " + workbookPart);

        std::map<std::string, Relationship> byId;
        for (Relationship& relationship : ReadRels(m_archive, workbookPart)) {
            if (relationship.type.ends_with("/sharedStrings"))
                m_sharedStringsPart = relationship.part;
            else if (relationship.type.ends_with("/styles"))
                m_stylesPart = relationship.part;
            byId.emplace(relationship.id, std::move(relationship));
        }

        WorkbookHandler workbook;
        ParseXmlEntry(m_archive, workbookPart, workbook);
        m_date1904 = workbook.date1904;
        for (const SheetPart& sheet : workbook.sheets) {
            SheetEntry entry { ToCp1251Text(sheet.name), SheetKind::Other };
            std::string part;
            if (const auto found = byId.find(sheet.relationshipId); found != byId.end()) {
                const std::string& type = found->second.type;
                if (type.ends_with("/worksheet")) {
                    entry.kind = SheetKind::Worksheet;
                    part = found->second.part;
                } else if (type.ends_with("/chartsheet")) {
                    entry.kind = SheetKind::Chart;
                }
            } else {
                // A sheet whose part is not named can still be chosen; loading it tells why not.
                entry.kind = SheetKind::Worksheet;
            }
            m_sheets.push_back(std::move(entry));
            m_parts.push_back({ std::move(part) });
        }
    }

    const std::vector<SheetEntry>& Sheets() const override { return m_sheets; }

    SheetStore LoadSheet(std::size_t index) override
    {
        const std::string& part = PartToRead(index);
        SheetStore store(kXlsxMaxRows, kXlsxMaxColumns);
        SharedStrings strings;
        XlsxSheetRead sheet;
        {
            // The shared strings are parsed on a second thread while this one parses the sheet:
            // the two parts take about as long as each other to inflate and parse.
            StringsReader reader;
            if (!m_sharedStringsPart.empty() && m_archive.Contains(m_sharedStringsPart))
                reader.Start(m_archive.Reopen(), m_sharedStringsPart, strings);
            sheet = ReadXlsxSheet(m_archive, part, store, *m_formats, m_date1904, m_repairs);
            reader.Finish();
        }
        const SheetStore::TextRef base = store.AddText(strings.AllText());
        strings.ReleaseText();
        store.ResolvePendingCells([&](std::uint32_t index, SheetStore::FontId font) {
            if (index >= strings.Published())
                ThrowDamaged(
                    "ячейка ссылается на строку " + std::to_string(index) + ", которой нет");
            SheetStore::TextRef text = strings.At(index);
            text.offset += base.offset;
            if (const RichFont* rich = strings.RichFontOf(index))
                font = store.AddFont(rich->Apply(store.FontById(font)));
            return std::make_pair(text, font);
        });
        store.Finish();
        for (const auto& area : sheet.merges)
            store.ClearMergedArea(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
        return store;
    }

    std::unique_ptr<StreamedSheet> StreamSheet(
        std::size_t index, const StreamLimits& limits) override
    {
        const std::string part = PartToRead(index);
        auto state = std::make_shared<StreamState>();
        if (!m_sharedStringsPart.empty() && m_archive.Contains(m_sharedStringsPart))
            state->stringsReader.Start(m_archive.Reopen(), m_sharedStringsPart, state->strings);
        else
            state->strings.Complete();
        state->outlineThread
            = std::thread([state = state.get(), archive = m_archive.Reopen(), part] {
                  try {
                      state->outline = ReadSheetOutline(archive, part, state->cancel);
                  } catch (...) {
                      state->outlineFailure = std::current_exception();
                  }
              });

        SheetStreamParts parts;
        const std::optional<SheetRanges> ranges = RangesFor(part);
        StreamLimits queued = limits;
        if (ranges)
            queued.queuedBytes = std::min(queued.queuedBytes, ranges->queuedBytes);
        parts.read = [this, part, ranges](SheetStore& store) {
            if (ranges)
                ReadXlsxSheetInRanges(
                    m_archive, part, store, *m_formats, m_date1904, m_repairs, *ranges);
            else
                ReadXlsxSheet(m_archive, part, store, *m_formats, m_date1904, m_repairs);
            store.Finish();
        };
        parts.ready = [state = state.get()] {
            if (state->outlineThread.joinable())
                state->outlineThread.join();
            if (state->outlineFailure)
                std::rethrow_exception(state->outlineFailure);
        };
        parts.finish = [state = state.get()](const std::function<bool()>& cancelled) {
            return state->stringsReader.Finish(cancelled);
        };
        parts.resolve
            = [state = state.get()](SheetStore& window, std::span<SheetStore::PendingCell> cells) {
                  ResolveSharedStrings(*state, window, cells);
              };
        parts.repairs = [this] { return m_repairs; };
        if (ranges)
            parts.spareRooms = ranges->spareRooms;
        parts.merges = &state->outline.merges;
        parts.statedLastRow = [state = state.get()] { return state->outline.statedLastRow; };
        parts.state = std::move(state);
        return std::make_unique<StreamedSheet>(
            kXlsxMaxRows, kXlsxMaxColumns, queued, std::move(parts));
    }

private:
    // How the part's rows are parsed; nothing for one thread (also where its entry does not
    // open: the read tells why).
    std::optional<SheetRanges> RangesFor(const std::string& part) const
    {
        std::optional<SheetRanges> ranges = SheetRangesToUse();
        try {
            if (ranges
                && m_archive.OpenEntry(part, EntryCheck::SizesOnly).StatedSize()
                    < ranges->minPartBytes)
                ranges.reset();
        } catch (const WorksheetError&) {
            ranges.reset();
        }
        return ranges;
    }

    // The part of a worksheet that can be read, with the styles read once before it.
    const std::string& PartToRead(std::size_t index)
    {
        if (index >= m_sheets.size() || m_sheets[index].kind != SheetKind::Worksheet)
            throw WorksheetError("это не рабочий лист");
        const std::string& part = m_parts[index].part;
        if (part.empty() || !m_archive.Contains(part))
            ThrowDamaged("нет данных листа " + Cp1251ToUtf8(m_sheets[index].name));
        if (!m_formats) {
            m_formats.emplace();
            if (!m_stylesPart.empty() && m_archive.Contains(m_stylesPart))
                *m_formats = ReadXlsxStyles(m_archive, m_stylesPart);
        }
        return part;
    }

    ZipArchive m_archive;
    std::vector<SheetEntry> m_sheets;
    std::vector<SheetSource> m_parts;
    std::string m_sharedStringsPart;
    std::string m_stylesPart;
    bool m_date1904 = false;
    std::optional<std::vector<CellFormat>> m_formats;
};

} // namespace

std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(ZipArchive archive)
{
    return std::make_unique<XlsxWorkbook>(std::move(archive));
}

std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(const std::filesystem::path& file)
{
    return OpenXlsxWorkbook(ZipArchive::Open(file));
}

} // namespace quillmere
