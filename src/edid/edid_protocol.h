// SPDX-License-Identifier: GPL-3.0-or-later
// The EDID EEPROM exchanges with the JIG, as functions over the link that
// give the answer or the step that failed: no window, no memo text. The
// commands are the same on both JIG generations.
#pragma once

#include "edid/edid_image.h"
#include "jiglink/jig_link.h"

namespace zjig::edid {

// The steps a wait can fail at, as the memo and the error line name them.
inline constexpr const char* kStepRead = "EEPROM read, 258 bytes";
inline constexpr const char* kStepWriteReady = "EEPROM write, answer to E w";
inline constexpr const char* kStepWriteData = "EEPROM write, 256 bytes";
inline constexpr const char* kStepWriteStatus = "EEPROM write, status";
inline constexpr const char* kStepVerify = "EEPROM verify";

struct ReadAnswer {
    EepromImage image{};
    EepromStatus status = EepromStatus::Other;
};

// 'E' 'r', then the 256 data bytes and the status pair. Exactly 258 bytes
// are taken; anything the JIG sends beyond them stays queued and goes with
// the link.
Expected<ReadAnswer> readEeprom(JigLink& link);

// 'E' 'w' and its one-byte answer (its value is not looked at): the JIG now
// waits for the data. More than one byte is a fault, as silence is.
Done beginWrite(JigLink& link);
// The 256 bytes of the image.
Done sendImage(JigLink& link, const EepromImage& image);
// The status pair that ends a write.
Expected<EepromStatus> takeWriteStatus(JigLink& link);

}  // namespace zjig::edid
