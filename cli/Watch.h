#pragma once

#include "cli/CliOptions.h"

namespace quillmere {

// Converts every project once and then keeps watching (inotify) each project file and the
// workbook it names: 300 ms after the last change to either, that project is converted again.
// A file saved by writing a new one and renaming it over the old counts as a change; a file
// that does not exist yet is waited for. Each run starts with a timestamped line on stderr; a
// failing run is reported and watching goes on. A stop request (see Interrupt) ends the watch
// with status 0, a run in progress stopped as any run is; a first batch refused as a whole ends
// it with that status.
int WatchAndConvert(const CliOptions& options);

} // namespace quillmere
