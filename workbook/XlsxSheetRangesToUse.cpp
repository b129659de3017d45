// Whether a sheet is read in ranges, and how: set by tests and fuzzers, else by the cores this
// process may run on.
#include "workbook/XlsxSheetRanges.h"

#include <sched.h>

#include <algorithm>
#include <mutex>

namespace quillmere {

namespace {
std::mutex g_setMutex;
std::optional<std::optional<SheetRanges>> g_set;
} // namespace

std::optional<SheetRanges> SheetRangesToUse()
{
    {
        const std::lock_guard lock(g_setMutex);
        if (g_set)
            return *g_set;
    }
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 4)
        return std::nullopt;
    SheetRanges ranges;
    // The run's own threads (the walk, the shared strings, the inflate, the page writers) keep
    // some cores busy already.
    ranges.workers = std::min(ranges.workers, CPU_COUNT(&set) - 2);
    return ranges;
}

void SetSheetRanges(std::optional<SheetRanges> ranges)
{
    const std::lock_guard lock(g_setMutex);
    g_set = ranges;
}

} // namespace quillmere
