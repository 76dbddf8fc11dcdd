// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/keyboard_answer.h"

#include "keyboard/keyboard_commands.h"

namespace zjig::keyboard {

bool hasShape(PinPair pair) { return pair.i >= 1 && pair.i < pair.j && pair.j <= kPins; }

// Pins 3 and 7 give (3 - 1) * 32 + 7 = 71.
int keyIndex(PinPair pair) { return (pair.i - 1) * kPins + pair.j; }

PinPair pairOfKey(int keyIndex) {
    if (keyIndex < 1) return {};
    // Inverts keyIndex: 71 gives (70 / 32) + 1 = 3 and 70 % 32 + 1 = 7; an index below 1 gives {0,
    // 0}, which hasShape rejects.
    return {(keyIndex - 1) / kPins + 1, (keyIndex - 1) % kPins + 1};
}

std::string shapeName(int keyIndex) { return "Shape" + std::to_string(keyIndex); }

std::vector<PinPair> parseAnswer(const uint8_t* data, size_t size) {
    std::vector<PinPair> pairs;
    // Starts true, so an answer without a leading '>' still treats its first byte as pin i.
    bool groupStart = true;
    int first = 0;
    for (size_t k = 0; k < size && data[k] != kAnswerEnd; ++k) {
        const uint8_t b = data[k];
        if (b == kGroupStart) {
            groupStart = true;
        } else if (groupStart) {
            first = b;
            groupStart = false;
        } else if (const PinPair pair{first, b}; hasShape(pair)) {
            pairs.push_back(pair);
        }
    }
    return pairs;
}

}  // namespace zjig::keyboard
