// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/firmware_check.h"

#include <thread>

namespace zjig {

namespace {
// Between two questions to a JIG that is still starting.
constexpr std::chrono::milliseconds kAskAgain{100};
}  // namespace

FirmwareCheck checkRunningFirmware(JigLink& link,
                                   const std::function<bool(const std::string&)>& wanted,
                                   std::chrono::milliseconds limit) {
    FirmwareCheck check;
    const auto deadline = Clock::now() + limit;
    // The line's settings are those of every connection; a bridge that
    // refuses one shows it in the identity that does not come.
    (void)link.setBaudRate(kLinkBaud);
    (void)link.setDataCharacteristics();
    (void)link.setTimeouts(kDefaultTimeoutMs, kDefaultTimeoutMs);
    while (!link.cancelled()) {
        // Whatever the bootloader or the starting firmware left is no answer.
        // Only what came in is dropped: what the program sent last (the
        // update's closing byte) may still be on its way and must arrive.
        (void)link.purge(kPurgeRx);
        std::string answer;
        if (link.identify(answer) > 0) {
            check.identity = answer;
            check.accepted = wanted(answer);
            return check;
        }
        if (Clock::now() + kAskAgain >= deadline) break;
        std::this_thread::sleep_for(kAskAgain);
    }
    return check;
}

}  // namespace zjig
