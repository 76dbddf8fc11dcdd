// SPDX-License-Identifier: GPL-3.0-or-later
// The package's udev rules and the program's table of JIG bridges name the
// same USB ids: a bridge added to one and not the other would be found by the
// program but refused to the user, or opened to the user and never looked for.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "jiglink/device.h"

namespace zjig {
namespace {

TEST(UdevRules, GrantAndLatencyRulesNameTheJigBridgesOnly) {
    std::ifstream in(std::string(ZJIG_SOURCE_DIR) + "/packaging/60-zentravox-jig.rules");
    ASSERT_TRUE(in);
    const std::regex vendor(R"re(idVendor\}=="([0-9a-f]{4})")re");
    const std::regex product(R"re(idProduct\}=="([0-9a-f]{4})")re");
    std::set<std::string> usbGrants, ttyGrants, latency;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch v, p;
        ASSERT_TRUE(std::regex_search(line, v, vendor)) << "a rule without a vendor id: " << line;
        ASSERT_TRUE(std::regex_search(line, p, product)) << "a rule without a product id: " << line;
        const std::string id = v[1].str() + ":" + p[1].str();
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
