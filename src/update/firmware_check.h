// SPDX-License-Identifier: GPL-3.0-or-later
// After a JIG firmware update the JIG is asked who it is again: the update
// has taken only when the JIG answers with the firmware the mode needs. A
// firmware file that uploads cleanly can still be no firmware at all (a
// garbage file, a HEX file cut at a record boundary), and then the JIG is
// silent: the program must not say the update succeeded.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "jiglink/jig_link.h"

namespace zjig {

// How long a freshly started firmware has to answer its identity.
inline constexpr std::chrono::milliseconds kFirmwareStartWait{3000};

struct FirmwareCheck {
    bool accepted = false;
    std::string identity;  // what the JIG answered; empty: it stayed silent
};

// Asks for the identity on `link` (open on the JIG, at any line speed: it is
// set to the firmware's own) until it answers or `limit` has passed, and
// judges the answer with `wanted`.
FirmwareCheck checkRunningFirmware(JigLink& link,
                                   const std::function<bool(const std::string&)>& wanted,
                                   std::chrono::milliseconds limit = kFirmwareStartWait);

}  // namespace zjig
