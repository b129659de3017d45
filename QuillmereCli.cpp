// The command-line program: opens each project file given and converts its price list in full,
// as the desktop program does for "Открыть проект" followed by "Начать обработку" > "Полную";
// with --watch, again whenever the project or its workbook changes.

#include <cstdio>
#include <exception>

#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/Interrupt.h"
#include "cli/Watch.h"

int main(int argc, char** argv)
{
    try {
        const quillmere::ParsedCommandLine command = quillmere::ParseCommandLine(argc, argv);
        if (!command.options)
            return command.status;
        quillmere::Interrupt::Start();
        if (command.options->watch)
            return quillmere::WatchAndConvert(*command.options);
        return quillmere::ConvertBatch(*command.options).status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillmere-cli: %s\n", error.what());
        return 1;
    }
}
