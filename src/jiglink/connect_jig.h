// SPDX-License-Identifier: GPL-3.0-or-later
// ConnectJig: the connect-and-check routine every mode window runs before it
// talks to the JIG. The windows differ only in their mode's descriptor: the
// firmware family it accepts and the ConnectVariant of its row.
#pragma once

#include <string>
#include <vector>

#include "base/modes.h"
#include "base/ui_port.h"
#include "jiglink/jig_link.h"

namespace zjig {

enum class ConnectResult { NoJig = 0, Accepted = 1, NeedsUpdate = 2 };

// Runs the search on `link` for `mode`'s window. `identity` receives the
// accepted (or refused) identity. `showVersionLines` is the Nuvoton JTAG
// window's flag: when false the version and acceptance lines are not
// written.
ConnectResult ConnectJig(JigLink& link, UiPort& ui, const ModeDescriptor& mode,
                         std::string& identity, bool showVersionLines = true);

// Why the devices that were looked at could not be used, one line each
// ("serial:/dev/ttyUSB0: in use by another program"), then what to do about
// it when the reason says (another program, no permission). Empty when every
// device opened.
std::vector<std::string> deviceTroubleLines(const LinkEnv& env);

// What ConnectJig found, in English for an outcome's reason.
std::string connectResultText(ConnectResult result);

}  // namespace zjig
