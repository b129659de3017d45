#pragma once

#include <cstddef>
#include <memory>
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

// One opened workbook file of a given format. Opening reads the list of sheets and nothing more;
// a sheet is parsed only when it is loaded. A failure throws WorksheetError with a reason in UTF-8
// that a user can act on; a failure of the file itself is a WorkbookReadError with its kind.
class WorkbookSource {
public:
    virtual ~WorkbookSource() = default;
    virtual const std::vector<SheetEntry>& Sheets() const = 0;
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
