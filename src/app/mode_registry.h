// SPDX-License-Identifier: GPL-3.0-or-later
// The sessions of the mode registry (base/modes.def): one per mode.
#pragma once

#include <memory>

#include "base/modes.h"
#include "session/mode_session.h"

namespace zjig {

// A new session for `mode`.
std::unique_ptr<ModeSession> makeModeSession(const ModeDescriptor& mode,
                                             const ModeContext& context);

}  // namespace zjig
