// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/keyboard_protocol.h"

#include <algorithm>

namespace zjig::keyboard {

// The first scan's command byte depends on the JIG's generation; later scans use nextScan on both.
Done startScan(JigLink& link, bool jig3) {
    return link.put(kStepCommand, {jig3 ? kCmdScan : kCmdScanJig2});
}

Done nextScan(JigLink& link) { return link.put(kStepCommand, {kCmdScan}); }

Done soundBuzzer(JigLink& link) { return link.put(kStepCommand, {kCmdBuzzer}); }

Done leaveScan(JigLink& link) { return link.put(kStepCommand, {kCmdLeave}); }

Expected<uint8_t> takeBuzzerAnswer(JigLink& link, milliseconds look) {
    return link.takeByte(kStepBuzzer, look);
}

Expected<bool> AnswerCollector::collect(JigLink& link, milliseconds look) {
    auto piece = link.takeAvailable(kStepScan, static_cast<uint32_t>(kTransferBufferSize), look);
    if (!piece) return piece.error();
    const auto mark = std::find(piece->begin(), piece->end(), kAnswerEnd);
    // Keeps the '&' itself in the answer; with no '&' in the piece, the whole piece is kept.
    const auto last = mark == piece->end() ? mark : mark + 1;
    // Checked before inserting, so answer_ never grows past kAnswerBufferSize and an overflowing
    // piece is not kept.
    if (answer_.size() + static_cast<size_t>(last - piece->begin()) > kAnswerBufferSize) {
        StepError e = link.stepError(kStepScan, WaitResult::Overflow, look);
        return e;
    }
    answer_.insert(answer_.end(), piece->begin(), last);
    if (mark == piece->end()) return false;
    // Once the answer is whole, bytes still queued behind it are discarded, so each scan yields
    // one answer.
    if (Done dropped = link.dropQueued(kStepScan); !dropped) return dropped.error();
    return true;
}

}  // namespace zjig::keyboard
