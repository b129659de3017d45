#pragma once

#include <cstdint>
#include <string>

namespace quillmere {

// Result of the validation, of loading a project file and of a run. Success is 1; the failures
// have one fixed message each. Any other value is still an ErrorCode and still gets a message.
enum class [[nodiscard]] ErrorCode : std::int32_t {
    Success = 1, IniFileNotFound = -10,
    NotAnInteger = -11, // in the message table only; nothing returns it
    FieldsIncomplete = -12, SheetNotFound = -13, BadIniFormat = -14, WorkbookUnavailable = -15,
    HtmlFileUnavailable = -16, // in the message table only; nothing returns it
    DelimiterTooLong = -17, WorkbookNotFound = -18, HtmlGenerationFailed = -19,
    HeadingRowMissing = -20, SitemapUrlInvalid = -21, IndexFileNameInvalid = -22,
    RunCancelled = -30, // the user stopped the run; not one of the table's failures
};

// A failure is a negative code; for the result of a run, 0 is a failure as well.
inline bool IsFailure(ErrorCode code) { return static_cast<std::int32_t>(code) < 0; }
inline bool IsRunSuccess(ErrorCode code) { return static_cast<std::int32_t>(code) > 0; }

// The user's message for a code, Windows-1251. A code from 10 to 22 gives the message of its
// negative, RunCancelled its own; every other value gives the message for an unknown code.
// Never fails.
std::string ErrorMessageFor(ErrorCode code);

// The reason of a failed system call (an errno value) for the user, UTF-8: Russian for the
// common ones (no such file or folder, permission denied, no space left, read-only file system,
// name too long), the system's own text for the others.
std::string SystemErrorText(int error);

// part * 100 / total, rounded half to even (12.5 gives 12). Throws std::domain_error for a total
// of 0.
std::int32_t Percent(std::int32_t part, std::int32_t total);

} // namespace quillmere
