#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/RunParameters.h"
#include "engine/Tools.h"
#include "engine/WorksheetAccess.h"

namespace quillmere {

// What a caller may learn while a run works. Every member may be left empty; none changes what
// is written.
struct RunObserver {
    // Once before the walk: how many rows the sheet holds from the first row on, an upper
    // bound of the rows the walk will take; 0 when the sheet cannot tell.
    std::function<void(std::int64_t rowsInSheet)> started;
    // Now and then, with the number of worksheet rows walked so far.
    std::function<void(std::int64_t rowsWalked)> progress;
    // Asked once a row, from the thread that runs, and now and then while the sheet reads what
    // is left of it after the last page; true stops the run there. The pages finished so far
    // stay, the one being written is dropped whole, and the run returns RunCancelled.
    std::function<bool()> cancelled;
    // Once for each page file, when it is complete and in place; the path is UTF-8.
    std::function<void(std::string_view pagePathUtf8)> pageWritten;
    // Once, when the run fails: the reason (UTF-8) of the failure behind the code, such as the
    // reader's own message. The code's fixed message stays what the user is shown first.
    std::function<void(std::string_view reasonUtf8)> failed;
};

// Turns the configured worksheet into its page files in params.OutHtmlDir. Returns Success,
// WorkbookUnavailable, SheetNotFound, HtmlGenerationFailed or RunCancelled; nothing escapes. When
// the run counts the informative columns itself, it stores the count in params.InfCells. The sheet
// is released on every way out.
ErrorCode RunConversion(
    RunParameters& params, WorksheetAccess& sheet, const RunObserver& observer = {});

} // namespace quillmere
