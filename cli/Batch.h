#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/ProjectJob.h"

namespace quillmere {

// What converting a set of projects came to.
struct BatchResult {
    int status = 0; // 0, or the status of the first failing project in command-line order
    // Per project of the batch, in its order: the files it was made from.
    std::vector<std::vector<InputFile>> inputs;
};

// Converts the projects of `options` whose indexes are given (all when empty), up to
// options.jobs at once, and reports each as it finishes, in command-line order. Refuses the
// whole batch with a usage error, before anything is written, when two projects of a parallel
// batch write into the same folder.
BatchResult ConvertBatch(const CliOptions& options, std::vector<std::size_t> which = {});

} // namespace quillmere
