// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/clock_text.h"

#include <ctime>

#include "platform/platform.h"

namespace zjig {

// Formats the current local time as day.month.year hours:minutes:seconds; those 19 characters and
// the terminator fit easily in 32 bytes.
std::string dateTimeText() {
    const std::tm local = platform::localTime(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

}  // namespace zjig
