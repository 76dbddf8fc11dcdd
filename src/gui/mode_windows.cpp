// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mode_windows.h"

#include <cstddef>

namespace zjig {

// Each mode's folder provides its window.
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, ...) \
    namespace id {                                                                  \
    std::unique_ptr<gui::FormWindow> makeWindow(ModeSession& session);              \
    }
#include "base/modes.def"
#undef ZJIG_MODE

namespace gui {

namespace {
using WindowFactory = std::unique_ptr<FormWindow> (*)(ModeSession&);

// In the rows' order, as kModes.
constexpr WindowFactory kWindowFactories[] = {
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, ...) &id::makeWindow,
#include "base/modes.def"
#undef ZJIG_MODE
};
static_assert(std::size(kWindowFactories) == kModeCount);
}  // namespace

std::unique_ptr<FormWindow> makeModeWindow(const ModeDescriptor& mode, ModeSession& session) {
    return kWindowFactories[static_cast<size_t>(&mode - kModes)](session);
}

}  // namespace gui
}  // namespace zjig
