// SPDX-License-Identifier: GPL-3.0-or-later
// How one press of a mode window ended, as both front ends show it: the
// window in its status line (green or red), zjig as its exit status and one
// "error:" line. The reason is always English, whatever language the memo
// speaks, so that a script or a support request can quote it.
#pragma once

#include <string>

namespace zjig {

enum class OutcomeKind {
    Succeeded,  // the operation did what was asked
    Failed,     // it ran and did not: `step` and `reason` say where and why
    Stopped,    // the user (STOP, EXIT, the close box, a signal) ended it
    Refused,    // it never touched the device: a cancelled dialog, a bad file, no JIG
};

struct Outcome {
    OutcomeKind kind = OutcomeKind::Failed;
    std::string operation;  // "read", "write", "check" ... as the command line names it
    std::string step;       // where it ended: "Block 200 of 512", "ID_READ"; may be empty
    std::string reason;     // why, in English; for a success an optional remark

    bool succeeded() const { return kind == OutcomeKind::Succeeded; }

    // "STEP: REASON", or whichever of the two is there.
    std::string text() const {
        if (step.empty()) return reason;
        if (reason.empty()) return step;
        return step + ": " + reason;
    }
};

inline const char* outcomeKindText(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Succeeded:
            return "succeeded";
        case OutcomeKind::Failed:
            return "failed";
        case OutcomeKind::Stopped:
            return "stopped";
        case OutcomeKind::Refused:
            return "refused";
    }
    return "?";
}

}  // namespace zjig
