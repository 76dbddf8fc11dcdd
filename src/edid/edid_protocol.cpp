// SPDX-License-Identifier: GPL-3.0-or-later
#include "edid/edid_protocol.h"

#include <algorithm>

namespace zjig::edid {

// The command goes out first, then all 258 bytes are waited for in one take; a failed send returns
// before anything is read.
Expected<ReadAnswer> readEeprom(JigLink& link) {
    if (Done sent = link.put(kStepRead, {kCmdPrefix, kCmdRead}); !sent) return sent.error();
    auto area = link.take(kStepRead, kReceiveSize, kBlockWait);
    if (!area) return area.error();
    ReadAnswer answer;
    // The first kEepromSize bytes are the data and the next two are the status pair.
    std::copy_n(area->begin(), kEepromSize, answer.image.begin());
    answer.status = statusOf((*area)[kEepromSize], (*area)[kEepromSize + 1]);
    return answer;
}

Done beginWrite(JigLink& link) {
    if (Done sent = link.put(kStepWriteReady, {kCmdPrefix, kCmdWrite}); !sent) return sent;
    // takeExactly waits for exactly one byte; its value is not checked.
    auto ready = link.takeExactly(kStepWriteReady, kWriteReadySize, kAnswerWait);
    if (!ready) return ready.error();
    return {};
}

Done sendImage(JigLink& link, const EepromImage& image) {
    return link.put(kStepWriteData, image.data(), image.size());
}

Expected<EepromStatus> takeWriteStatus(JigLink& link) {
    auto status = link.takeExactly(kStepWriteStatus, kStatusSize, kAnswerWait);
    if (!status) return status.error();
    return statusOf((*status)[0], (*status)[1]);
}

}  // namespace zjig::edid
