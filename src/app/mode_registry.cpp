// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mode_registry.h"

#include <cstddef>

namespace zjig {

// Each mode's folder provides its session factory.
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, ...) \
    namespace id {                                                            \
    std::unique_ptr<ModeSession> makeSession(const ModeContext& context);     \
    }
#include "base/modes.def"
#undef ZJIG_MODE

namespace {

using SessionFactory = std::unique_ptr<ModeSession> (*)(const ModeContext&);

// In the rows' order, as kModes.
constexpr SessionFactory kSessionFactories[] = {
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, ...) &id::makeSession,
#include "base/modes.def"
#undef ZJIG_MODE
};
// Both tables come from the same rows of base/modes.def, so the build fails if their counts ever
// differ; the lookup below depends on them matching position for position.
static_assert(std::size(kSessionFactories) == kModeCount);

}  // namespace

std::unique_ptr<ModeSession> makeModeSession(const ModeDescriptor& mode,
                                             const ModeContext& context) {
    // The index is the descriptor's offset inside kModes, so `mode` must be an element of that
    // array; the third row, for example, gives index 2 and the third factory.
    const auto index = static_cast<size_t>(&mode - kModes);
    // An offset at or past kModeCount returns no session instead of reading past the factory
    // table.
    if (index >= kModeCount) return nullptr;
    return kSessionFactories[index](context);
}

}  // namespace zjig
