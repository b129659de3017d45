#pragma once

#include <string>
#include <string_view>

#include "engine/WorksheetAccess.h"

namespace quillmere {

// Why a workbook could not be read, for callers (and tests) that act on the kind rather than on
// the user's text.
enum class ReadFailureKind {
    FileUnavailable, // missing, a folder or a device, or not readable
    NotAWorkbook,    // a file of no format the readers know, or of an unsupported version
    Encrypted,       // protected with a password
    Damaged,  // of a known format, but broken; the message starts "файл повреждён: "
    TooLarge, // whole, but past what the readers hold in memory
};

// A failure to read a workbook: the message is the user's text (UTF-8), the kind says why.
class WorkbookReadError : public WorksheetError {
public:
    WorkbookReadError(ReadFailureKind kind, const std::string& message)
        : WorksheetError(message)
        , m_kind(kind)
    { }
    ReadFailureKind Kind() const { return m_kind; }

private:
    ReadFailureKind m_kind;
};

// Throws WorkbookReadError of the kind Damaged with "файл повреждён: " and the reason (UTF-8).
[[noreturn]] void ThrowDamaged(std::string_view reason);

// The same for one part of a package: "файл повреждён: <part>: <reason>".
[[noreturn]] void ThrowDamagedPart(std::string_view partName, std::string_view reason);

// Inside a catch block: throws the failure being handled again with `context` put before its
// message ("книга «x.xls»: "), keeping its kind; a failure of another type becomes a plain
// WorksheetError.
[[noreturn]] void RethrowWithContext(std::string_view context);

} // namespace quillmere
