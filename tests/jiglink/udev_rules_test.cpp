// SPDX-License-Identifier: GPL-3.0-or-later
// The package's udev rules and the program's table of JIG bridges name the
// same USB ids: a bridge added to one and not the other would be found by the
// program but refused to the user, or opened to the user and never looked for.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "jiglink/device.h"

namespace zjig {
namespace {

// The four hex digits of `key=="xxxx"` in a rule, or nothing. (No <regex>:
// GCC 12 warns inside it under the sanitizer builds' optimisation.)
std::string idOf(const std::string& line, const std::string& key) {
    const std::string start = key + "==\"";
    const size_t at = line.find(start);
    if (at == std::string::npos) return {};
    const std::string id = line.substr(at + start.size(), 4);
    if (id.size() != 4 || id.find_first_not_of("0123456789abcdef") != std::string::npos ||
        line.compare(at + start.size() + 4, 1, "\"") != 0)
        return {};
    return id;
}

TEST(UdevRules, GrantAndLatencyRulesNameTheJigBridgesOnly) {
    std::ifstream in(std::string(ZJIG_SOURCE_DIR) + "/packaging/60-zentravox-jig.rules");
    ASSERT_TRUE(in);
    std::set<std::string> usbGrants, ttyGrants, latency;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string vendor = idOf(line, "idVendor}");
        const std::string product = idOf(line, "idProduct}");
        ASSERT_FALSE(vendor.empty()) << "a rule without a vendor id: " << line;
        ASSERT_FALSE(product.empty()) << "a rule without a product id: " << line;
        const std::string id = vendor + ":" + product;
        if (line.find("SUBSYSTEM==\"usb\"") != std::string::npos &&
            line.find("TAG+=\"uaccess\"") != std::string::npos)
            usbGrants.insert(id);
        else if (line.find("SUBSYSTEM==\"tty\"") != std::string::npos &&
                 line.find("TAG+=\"uaccess\"") != std::string::npos)
            ttyGrants.insert(id);
        else if (line.find("latency_timer") != std::string::npos)
            latency.insert(id);
        else
            ADD_FAILURE() << "a rule of an unknown kind: " << line;
    }
    std::set<std::string> bridges;
    for (const auto& bridge : jigBridges()) bridges.insert(usbIdText(bridge.id));
    EXPECT_EQ(usbGrants, bridges);
    EXPECT_EQ(ttyGrants, bridges);
    EXPECT_EQ(latency, bridges);
}

}  // namespace
}  // namespace zjig
