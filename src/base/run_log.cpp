// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/run_log.h"

#include "platform/platform.h"

namespace zjig {

void RunLog::append(std::initializer_list<std::string> lines) const {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    // A log that cannot be written stops nothing.
    platform::appendToFile(path_, text);
}

}  // namespace zjig
