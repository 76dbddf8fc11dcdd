// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard scan's exchanges with the JIG, as functions over the link that
// give the answer or the step that failed: no window, no memo text. A scan
// answer comes in pieces of any size; the collector puts it together.
#pragma once

#include <vector>

#include "jiglink/jig_link.h"
#include "keyboard/keyboard_commands.h"

namespace zjig::keyboard {

// The steps a scan can fail at, as its error line names them.
inline constexpr const char* kStepScan = "scan answer";
inline constexpr const char* kStepBuzzer = "buzzer answer";
inline constexpr const char* kStepCommand = "scan command";

// 'U' on a third-generation JIG, 'u' on the second: the first scan.
Done startScan(JigLink& link, bool jig3);
// 'U' on both: the next scan.
Done nextScan(JigLink& link);
// 'I': the JIG beeps; a third-generation JIG answers with one byte.
Done soundBuzzer(JigLink& link);
// 'Q': a second-generation JIG leaves its scan.
Done leaveScan(JigLink& link);
// The buzzer's one-byte answer, waited for `look` at most.
Expected<uint8_t> takeBuzzerAnswer(JigLink& link, milliseconds look);

// One scan answer, up to and with its '&', from the pieces it comes in.
class AnswerCollector {
  public:
    AnswerCollector() { answer_.reserve(kAnswerBufferSize); }
    // Waits up to `look` for bytes and keeps them up to the '&'. True when
    // the answer is whole (what came after its '&' is dropped: one answer
    // per scan); false when it is not yet. TimedOut when nothing came;
    // Overflow when the answer would be longer than its buffer (a broken
    // link, not a long answer).
    Expected<bool> collect(JigLink& link, milliseconds look);
    const std::vector<uint8_t>& answer() const { return answer_; }
    void clear() { answer_.clear(); }

  private:
    std::vector<uint8_t> answer_;
};

}  // namespace zjig::keyboard
