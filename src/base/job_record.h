// SPDX-License-Identifier: GPL-3.0-or-later
// What one operation on a chip did, as the bench's notebook keeps it: which
// mode and chip, which file, what was read or written (size and SHA-256),
// what the chip held before a write, how a comparison ended, and how the
// operation ended with its step and reason. Every press of a mode ends with
// one record, handed to the observer its session was made with.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/outcome.h"

namespace zjig {

// What a read twice or a verify found.
enum class ComparisonResult { NotMade, Equal, Differs };

inline const char* comparisonResultText(ComparisonResult result) {
    switch (result) {
        case ComparisonResult::NotMade:
            return "none";
        case ComparisonResult::Equal:
            return "equal";
        case ComparisonResult::Differs:
            return "differs";
    }
    return "?";
}

// The bytes of a file or of the chip as a record names them.
struct ContentRecord {
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

struct JobRecord {
    std::string operation;  // "read", "read twice", "verify", "write", "check" ...
    std::string mode;       // the command word of the mode: "ene", "mec" ...
    std::string chipId;     // as the chip answered, where the mode reads one
    std::string file;       // the dump saved, the image written or compared
    // What was read (a dump) or written (an image), when the operation got
    // that far.
    std::optional<ContentRecord> content;
    // What the chip held before a write changed it, when it was read.
    std::optional<ContentRecord> chipBefore;
    ComparisonResult comparison = ComparisonResult::NotMade;
    Outcome outcome;
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
};

// Where the records go. Keeping a record must never block or fail the
// operation: an observer that cannot keep one says so itself and returns.
class JobObserver {
  public:
    virtual ~JobObserver() = default;
    // On the mode's worker, once the operation has ended.
    virtual void jobEnded(const JobRecord& record) = 0;
};

}  // namespace zjig
