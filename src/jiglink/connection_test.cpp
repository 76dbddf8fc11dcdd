// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/connection_test.h"

#include "base/hex_text.h"
#include "base/names.h"

namespace zjig {

// For example, 0x0A gives "0A".
std::string driverVersionText(uint32_t version) { return upperHex(version, 2); }

// Each device that opens is closed again before the next one is tried. So the result counts the
// devices that opened, whether or not a JIG answered.
uint32_t ConnectionTest::BitBtn1Click() {
    auto say = [&](const std::string& line) { ui_.appendLine(names::kTestMemo, line); };
    say("");
    if (!ftOk(link_.enumerate())) {
        say("I can not get a list of VCOM ports");
        return 0;
    }
    if (link_.deviceCount == 0) {
        say("VCOM port is not found on the machine!");
        return 0;
    }
    say("Number of VCOM ports found on the machine: " + std::to_string(link_.deviceCount));
    uint32_t opened = 0;
    // The post-decrement counts down without unsigned wrap: with three devices it visits 2, 1, 0
    // and then stops.
    for (uint32_t index = link_.deviceCount; index-- > 0;) {
        if (!ftOk(link_.open(index))) continue;
        ++opened;
        say(">>>");
        say("Open VCOM" + std::to_string(index));
        (void)link_.getDriverVersion();
        say("FTDI DRIVER version -> " + driverVersionText(link_.driverVersion));
        link_.configure(kTestTimeoutMs, kTestTimeoutMs);
        std::string identity;
        if (link_.identify(identity) > 0)
            say("PROG version FW -> " + identity);
        else
            say("No answer");
        (void)link_.close();
    }
    return opened;
}

}  // namespace zjig
