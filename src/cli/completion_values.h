// SPDX-License-Identifier: GPL-3.0-or-later
// Where zjig's shell completion takes option values from: the device kinds,
// the mode texts, and the records of the motherboard database that --mb
// chooses from in the current folder.
#pragma once

#include "frontend/completion.h"

namespace zjig::cli {

frontend::ValueSource completionValues();

}  // namespace zjig::cli
