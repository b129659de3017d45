#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"
#include "workbook/SheetStream.h"

namespace quillmere {

enum class SheetKind {
    Worksheet,
    Chart,
    Other, // macro, dialog or anything else that holds no cells a run can read
};

struct SheetEntry {
    std::string name; // Windows-1251; unmappable characters as character references
    SheetKind kind = SheetKind::Worksheet;
};

struct FoundSheet {
    std::size_t index = 0;
    SheetEntry entry;
};

// One opened workbook file of a given format. Opening reads the list of sheets (or, for a format
// that keeps it among the cells, as little of it as FindSheet needs) and nothing more; a sheet is
// parsed only when it is loaded. A failure throws WorksheetError with a reason in UTF-8
// that a user can act on; a failure of the file itself is a WorkbookReadError with its kind.
class WorkbookSource {
public:
    virtual ~WorkbookSource() = default;
    // Every sheet; a lazily listed book reads the rest of its list now, and may fail then.
    virtual const std::vector<SheetEntry>& Sheets() const = 0;
    // The first sheet, in the book's order, that `matches`, with its index into Sheets(); a
    // format that reads its list of sheets lazily reads no further than that sheet.
    virtual std::optional<FoundSheet> FindSheet(
        const std::function<bool(const SheetEntry&)>& matches)
    {
        const std::vector<SheetEntry>& sheets = Sheets();
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (matches(sheets[i]))
                return FoundSheet { i, sheets[i] };
        }
        return std::nullopt;
    }
    // `index` into Sheets(); the entry is a worksheet. The store comes back finished.
    virtual SheetStore LoadSheet(std::size_t index) = 0;
    // The same sheet read on a thread of its own while the run goes; a format that does not
    // stream gives it loaded whole. The source outlives what it gives, and its Repairs are read
    // only once that has been stopped.
    virtual std::unique_ptr<StreamedSheet> StreamSheet(std::size_t index, const StreamLimits&)
    {
        return std::make_unique<StreamedSheet>(LoadSheet(index));
    }
    // The damage mended in opening and in every LoadSheet so far.
    const ReadRepairs& Repairs() const { return m_repairs; }
    ReadRepairs& Repairs() { return m_repairs; }

protected:
    ReadRepairs m_repairs;
};

} // namespace quillmere
