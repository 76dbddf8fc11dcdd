// SPDX-License-Identifier: GPL-3.0-or-later
#include "npce/npce_answers.h"

#include <algorithm>

#include "base/hex_text.h"
#include "npce/npce_commands.h"

namespace zjig::npce {

// Accepted only when exactly four bytes came and the first three match kFlashId; `shown` keeps at
// most three, so a two-byte answer shows two.
FlashIdAnswer readFlashId(const uint8_t* bytes, size_t count) {
    FlashIdAnswer answer;
    answer.accepted =
        count == kIdAnswerBytes && std::equal(kFlashId.begin(), kFlashId.end(), bytes);
    answer.shown = upperHexBytes(bytes, std::min(count, kFlashId.size()));
    return answer;
}

}  // namespace zjig::npce
