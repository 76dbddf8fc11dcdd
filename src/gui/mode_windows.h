// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of the mode registry: each mode's own window.
#pragma once

#include <memory>

#include "base/modes.h"
#include "gui/form_window.h"
#include "session/mode_session.h"

namespace zjig::gui {

std::unique_ptr<FormWindow> makeModeWindow(const ModeDescriptor& mode, ModeSession& session);

}  // namespace zjig::gui
