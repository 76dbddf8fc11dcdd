// SPDX-License-Identifier: GPL-3.0-or-later
// Every row of the mode registry is whole: each mode has its folder and
// session, its zjig command, its JIG firmware file that turns a
// second-generation JIG of another family into one the mode accepts, and a
// connect routine that takes its own family and the third generation and
// refuses the others.
#include "app/mode_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/event_loop.h"
#include "cli/cli_harness.h"
#include "jiglink/backends/backends.h"
#include "support/mode_context.h"
#include "support/recorder_port.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = ZJIG_SOURCE_DIR;

// The families the JIG firmware files serve, in the registry's order of first use.
std::vector<std::string> families() {
    std::vector<std::string> all;
    for (const ModeDescriptor& mode : kModes)
        if (std::find(all.begin(), all.end(), mode.family) == all.end())
            all.emplace_back(mode.family);
    return all;
}

// What ConnectJig of `mode` says to a simulated JIG.
ConnectResult connectTo(const ModeDescriptor& mode, const std::string& options) {
    std::string error;
    DeviceList devices;
    auto port = makeSimPort(options, error);
    EXPECT_TRUE(port) << error;
    devices.addPort(std::move(port));
    JigLink link(LinkEnv{&devices, std::nullopt, nullptr}, 64);
    RecorderPort ui;
    std::string identity;
    return ConnectJig(link, ui, mode, identity);
}

class ModeRegistry : public CliFixture {};

TEST_F(ModeRegistry, EveryRowIsWhole) {
    std::set<int> positions;
    for (const ModeDescriptor& mode : kModes) {
        SCOPED_TRACE(std::string(mode.id));
        EXPECT_TRUE(fs::is_directory(kSource / "src" / std::string(mode.id)));
        EXPECT_FALSE(mode.text.empty());
        EXPECT_EQ(findMode(mode.text), &mode);
        EXPECT_EQ(kSelectorItems[static_cast<size_t>(mode.position)], mode.text);
        positions.insert(mode.position);
        EXPECT_FALSE(mode.family.empty()) << "an empty family re-flashes the JIG at every Start";
        ASSERT_NE(mode.firmwareFile, nullptr);
        EXPECT_TRUE(fs::is_regular_file(kSource / "sim-firmware" / mode.firmwareFile));

        // The session the registry makes serves this mode.
        RecorderPort ui;
        EventLoop windowThread;
        ModeContext context = modeContext(LinkEnv{}, ui);
        context.windowThread = &windowThread;
        auto session = makeModeSession(mode, context);
        ASSERT_TRUE(session);
        EXPECT_EQ(&session->descriptor(), &mode);

        // Its zjig command exists.
        const auto help = zjig({mode.command, "--help"});
        EXPECT_EQ(help.code, 0) << help.err;
        EXPECT_NE(help.out.find(mode.command), std::string::npos);
    }
    EXPECT_EQ(positions.size(), kModeCount);
}

TEST_F(ModeRegistry, EachFirmwareFileServesItsModeOnTheSecondGeneration) {
    for (const ModeDescriptor& mode : kModes) {
        SCOPED_TRACE(std::string(mode.id));
        for (const std::string& other : families()) {
            if (other == mode.family) continue;
            // Start from another family: the update uploads the mode's file.
            const auto r =
                zjig({"--port", "sim:jig2=" + other, "--firmware-dir",
                      (kSource / "sim-firmware").string(), "start", std::string(mode.text)});
            EXPECT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_TRUE(hasLine(r.out, "Current version of FW -> PCB2_M88_" + other + "  "))
                << r.out;
            break;
        }
    }
}

TEST(ModeRegistryConnect, EachModeTakesItsFamilyAndTheThirdGeneration) {
    for (const ModeDescriptor& mode : kModes) {
        SCOPED_TRACE(std::string(mode.id));
        EXPECT_EQ(connectTo(mode, "jig3"), ConnectResult::Accepted);
        EXPECT_EQ(connectTo(mode, "jig2=" + std::string(mode.family)), ConnectResult::Accepted);
        for (const std::string& other : families()) {
            if (other == mode.family) continue;
            EXPECT_EQ(connectTo(mode, "jig2=" + other), mode.connect.acceptsAnyAnswer
                                                            ? ConnectResult::Accepted
                                                            : ConnectResult::NeedsUpdate)
                << other;
        }
    }
}

}  // namespace
}  // namespace zjig::test
