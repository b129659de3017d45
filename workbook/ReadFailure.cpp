/*
 * Builds the exceptions for unreadable workbooks; ThrowDamagedPart adds the part name and goes
 * through ThrowDamaged.
 */
#include "workbook/ReadFailure.h"

#include <exception>

namespace quillmere {

void ThrowDamaged(std::string_view reason)
{
    throw WorkbookReadError(ReadFailureKind::Damaged, "файл повреждён: " + std::string(reason));
}

void ThrowDamagedPart(std::string_view partName, std::string_view reason)
{
    ThrowDamaged(std::string(partName) + ": " + std::string(reason));
}

void RethrowWithContext(std::string_view context)
{
    try {
        // Rethrows the current exception to sort it by type; one not derived from std::exception
        // leaves unchanged.
        throw;
    } catch (const WorkbookReadError& e) {
        throw WorkbookReadError(e.Kind(), std::string(context) + e.what());
    } catch (const std::exception& e) {
        throw WorksheetError(std::string(context) + e.what());
    }
}

} // namespace quillmere
