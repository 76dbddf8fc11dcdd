// SPDX-License-Identifier: GPL-3.0-or-later
// Where the programs look for the JIG firmware files without --firmware-dir.
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "support/platform_skips.h"
#include "support/temp_dir.h"

namespace zjig::frontend {
namespace {

// The user's data folder comes from this variable; the program's own folder
// holds the shared files on Windows, share/zentravox-jig/ beside bin on Linux.
#ifdef _WIN32
constexpr const char* kDataVariable = "LOCALAPPDATA";
constexpr const char* kSep = "\\";
const std::string kShare = programFolder();
#else
constexpr const char* kDataVariable = "XDG_DATA_HOME";
constexpr const char* kSep = "/";
const std::string kShare = programFolder() + "../share/zentravox-jig/";
#endif

class FirmwareSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* xdg = std::getenv(kDataVariable)) savedXdg_ = xdg;
        test::setEnvironment(kDataVariable, dir.file("xdg").c_str());
    }
    void TearDown() override {
        test::setEnvironment(kDataVariable, savedXdg_ ? savedXdg_->c_str() : nullptr);
    }
    CommonOptions withPorts(std::vector<std::string> ports) {
        CommonOptions options;
        options.ports = std::move(ports);
        return options;
    }

    test::TempDir dir;
    std::optional<std::string> savedXdg_;
};

TEST_F(FirmwareSearch, OrderIsProgramFolderUserDataAdministratorThenTheInstallsShare) {
    const std::string firmware = kShare + "firmware" + kSep;
    const std::string simFirmware = kShare + "sim-firmware" + kSep;
    const std::string xdg = dir.file("xdg") + kSep + "zentravox-jig" + kSep + "firmware" + kSep;
    std::vector<std::string> real{programFolder(), xdg};
#ifndef _WIN32
    // An administrator's copy, never in a folder of the package manager's.
    real.insert(real.end(),
                {"/etc/zentravox-jig/firmware/", "/usr/local/share/zentravox-jig/firmware/"});
#endif
    real.push_back(firmware);
    std::vector<std::string> simulated = real;
    simulated.push_back(simFirmware);
    const struct {
        std::vector<std::string> ports;
        std::vector<std::string> expected;
    } cases[] = {
        // The sample firmware is offered to simulated JIGs only.
        {{"sim"}, simulated},
        {{"sim:jig2", "sim:jig3"}, simulated},
        {{"sim", "serial:/dev/ttyUSB0"}, real},
        {{"d2xx"}, real},
        {{}, real},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports.empty() ? "no --port" : c.ports.front());
        EXPECT_EQ(firmwareSearchPath(withPorts(c.ports)), c.expected);
    }
}

TEST_F(FirmwareSearch, TheUsersDataFolderFollowsTheXdgRules) {
#ifdef _WIN32
    GTEST_SKIP() << "the XDG rules are Linux's; Windows uses %LOCALAPPDATA% (platform tests)";
#endif
    const std::optional<std::string> savedHome =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    const struct {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::string expected;
    } cases[] = {
        {"/data/x", "/home/t", "/data/x/zentravox-jig/"},
        {"/data/x/", "/home/t", "/data/x/zentravox-jig/"},
        // Unset, empty or relative: the default under HOME.
        {nullptr, "/home/t", "/home/t/.local/share/zentravox-jig/"},
        {"", "/home/t", "/home/t/.local/share/zentravox-jig/"},
        {"relative", "/home/t", "/home/t/.local/share/zentravox-jig/"},
        // No usable home either: no folder rather than one in the current directory.
        {nullptr, "", ""},
        {"relative", "relative", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + c.home);
        test::setEnvironment("XDG_DATA_HOME", c.xdg);
        test::setEnvironment("HOME", c.home);
        EXPECT_EQ(userDataFolder(), c.expected);
    }
    test::setEnvironment("HOME", savedHome ? savedHome->c_str() : nullptr);
}

TEST_F(FirmwareSearch, TheFirstFolderHoldingAFirmwareFileWins) {
    // Nothing anywhere: the program's folder, as before.
    EXPECT_EQ(firmwareFolder(withPorts({"serial:/dev/ttyUSB0"})), programFolder());
    // A file in the user's data folder.
    const std::string xdg = dir.file("xdg") + kSep + "zentravox-jig" + kSep + "firmware" + kSep;
    std::filesystem::create_directories(xdg);
    std::ofstream(xdg + "JFW_COMMON.hex") << ":00000001FF\n";
    EXPECT_EQ(firmwareFolder(withPorts({"serial:/dev/ttyUSB0"})), xdg);
    // --firmware-dir overrides the search, with a separator added.
    CommonOptions given = withPorts({"sim"});
    given.firmwareDir = dir.file("mine");
    EXPECT_EQ(firmwareFolder(given), dir.file("mine") + kSep);
}

}  // namespace
}  // namespace zjig::frontend
