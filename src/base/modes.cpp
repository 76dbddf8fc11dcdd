// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/modes.h"

namespace zjig {

namespace {
// Every list position is taken exactly once, and every id, command and
// window names one mode only.
constexpr bool rowsDistinct() {
    // Each position 1..kModeCount must name exactly one row, so selectorItems fills every item
    // after the prompt.
    for (size_t position = 1; position <= kModeCount; ++position) {
        int seen = 0;
        for (const ModeDescriptor& mode : kModes)
            if (static_cast<size_t>(mode.position) == position) ++seen;
        if (seen != 1) return false;
    }
    // Only fields of the same kind are compared pair by pair, and a failure stops the build
    // through the static_assert.
    for (size_t a = 0; a < kModeCount; ++a)
        for (size_t b = a + 1; b < kModeCount; ++b)
            if (kModes[a].id == kModes[b].id || kModes[a].text == kModes[b].text ||
                std::string_view(kModes[a].command) == kModes[b].command ||
                std::string_view(kModes[a].window) == kModes[b].window)
                return false;
    return true;
}
static_assert(rowsDistinct(),
              "modes.def: each list position 1..N once, ids, texts, commands "
              "and windows distinct");
}  // namespace

// The first row in kModes order whose text, window or id matches wins. A text equal to another
// row's window or id is not ruled out above.
const ModeDescriptor* findMode(std::string_view textWindowOrId) {
    for (const ModeDescriptor& mode : kModes)
        if (mode.text == textWindowOrId || textWindowOrId == mode.window ||
            mode.id == textWindowOrId)
            return &mode;
    return nullptr;
}

const ModeDescriptor* modeByText(std::string_view text) {
    for (const ModeDescriptor& mode : kModes)
        if (mode.text == text) return &mode;
    return nullptr;
}

const char* modeWindow(std::string_view modeText) {
    const ModeDescriptor* mode = modeByText(modeText);
    // A text that names no mode, such as a window name or an id, gives nullptr here.
    return mode ? mode->window : nullptr;
}

}  // namespace zjig
