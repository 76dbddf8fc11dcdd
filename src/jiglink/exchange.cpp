// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/exchange.h"

#include "base/hex_text.h"

namespace zjig {

// Builds the reason from the fault alone: only TimedOut shows the limit and only Refused shows
// refusedByte, so the other fields never reach the text. A non-empty detail is appended in
// parentheses after whichever reason was chosen.
std::string StepError::reason() const {
    std::string text;
    switch (fault) {
        case Fault::TimedOut:
            text = "no answer from the programmer within " + std::to_string(limit.count()) + " ms";
            break;
        case Fault::Overflow:
            text = "the programmer sent more bytes than expected";
            break;
        case Fault::Cancelled:
            text = "stopped, the program is closing";
            break;
        case Fault::LinkError:
            text = "the connection to the programmer failed";
            break;
        case Fault::Refused:
            text = "the programmer answered " + upperHex(refusedByte, 2) + "h";
            break;
    }
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

// An empty step gives the bare reason, with no leading colon or separator.
std::string StepError::text() const { return step.empty() ? reason() : step + ": " + reason(); }

}  // namespace zjig
