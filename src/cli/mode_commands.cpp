// SPDX-License-Identifier: GPL-3.0-or-later
// The zjig subcommands of the mode registry.
#include <CLI/CLI.hpp>

#include "base/modes.h"
#include "cli/runtime.h"

namespace zjig {

// Each entry of modes.def, expanded with this macro, declares the addCommands function inside the
// namespace named by its id, so the calls below resolve.
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, ...) \
    namespace id {                                                            \
    void addCommands(CLI::App& app, cli::Runtime& rt);                        \
    }
#include "base/modes.def"
#undef ZJIG_MODE

namespace cli {

// Calls every mode's addCommands in the order modes.def lists the modes, through the same entry
// list as the declarations above.
void addModeCommands(CLI::App& app, Runtime& rt) {
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, ...) \
    id::addCommands(app, rt);
#include "base/modes.def"
#undef ZJIG_MODE
}

}  // namespace cli
}  // namespace zjig
