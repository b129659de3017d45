#pragma once

// How a reader fails on a bad file, for the readers' failure tables: each row names the file,
// where it fails, the kind and a piece of the user's text; the loop is written once, here.
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

enum class ReadPhase {
    Open, // the opener threw
    Load, // the first sheet's load threw
    None, // both succeeded
};

struct ReadOutcome {
    ReadPhase phase = ReadPhase::None;
    std::string message;                 // what() of the failure, UTF-8
    std::optional<ReadFailureKind> kind; // nullopt for a failure without a kind
};

inline void PrintTo(ReadPhase phase, std::ostream* os)
{
    *os << (phase == ReadPhase::Open ? "Open" : phase == ReadPhase::Load ? "Load" : "None");
}

inline void PrintTo(ReadFailureKind kind, std::ostream* os)
{
    constexpr const char* kNames[]
        = { "FileUnavailable", "NotAWorkbook", "Encrypted", "Damaged", "TooLarge" };
    *os << kNames[static_cast<int>(kind)];
}

// Calls `open` (which returns a WorkbookSource pointer) and loads sheet 0 of what it gives;
// the first WorksheetError ends it.
template <typename Open> ReadOutcome ReadFirstSheet(Open open)
{
    ReadOutcome outcome;
    try {
        outcome.phase = ReadPhase::Open;
        const auto book = open();
        outcome.phase = ReadPhase::Load;
        book->LoadSheet(0);
        outcome.phase = ReadPhase::None;
    } catch (const WorkbookReadError& e) {
        outcome.message = e.what();
        outcome.kind = e.Kind();
    } catch (const WorksheetError& e) {
        outcome.message = e.what();
    }
    return outcome;
}

// One row of a reader's failure table.
struct ReadFailureRow {
    const char* file;
    ReadPhase phase; // Open or Load: where it must fail
    ReadFailureKind kind;
    const char* reason; // a piece of the message
};

// Checks every row: `open(file)` returns the reader of that file.
template <typename Open> void ExpectReadFailures(std::span<const ReadFailureRow> rows, Open open)
{
    for (const ReadFailureRow& row : rows) {
        SCOPED_TRACE(row.file);
        const ReadOutcome outcome = ReadFirstSheet([&] { return open(row.file); });
        EXPECT_EQ(outcome.phase, row.phase);
        EXPECT_EQ(outcome.kind, row.kind) << outcome.message;
        EXPECT_NE(outcome.message.find(row.reason), std::string::npos) << outcome.message;
    }
}

} // namespace quillmere
