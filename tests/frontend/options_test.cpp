// Where the programs look for the JIG firmware files without --firmware-dir.
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "support/temp_dir.h"

namespace zjig::frontend {
namespace {

class FirmwareSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdg_ = xdg;
        ::setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    }
    void TearDown() override {
        if (savedXdg_)
            ::setenv("XDG_DATA_HOME", savedXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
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
    const std::string share = programFolder() + "../share/zentravox-jig/";
    const std::string xdg = dir.file("xdg") + "/zentravox-jig/firmware/";
    // Never a folder of the package manager's: /usr/share is the install's.
    const std::vector<std::string> real{programFolder(), xdg, "/etc/zentravox-jig/firmware/",
                                        "/usr/local/share/zentravox-jig/firmware/",
                                        share + "firmware/"};
    std::vector<std::string> simulated = real;
    simulated.push_back(share + "sim-firmware/");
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
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(userDataFolder(), c.expected);
    }
    if (savedHome)
        ::setenv("HOME", savedHome->c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(FirmwareSearch, TheFirstFolderHoldingAFirmwareFileWins) {
    // Nothing anywhere: the program's folder, as before.
    EXPECT_EQ(firmwareFolder(withPorts({"serial:/dev/ttyUSB0"})), programFolder());
    // A file in the user's data folder.
    const std::string xdg = dir.file("xdg") + "/zentravox-jig/firmware/";
    std::filesystem::create_directories(xdg);
    std::ofstream(xdg + "JFW_COMMON.hex") << ":00000001FF\n";
    EXPECT_EQ(firmwareFolder(withPorts({"serial:/dev/ttyUSB0"})), xdg);
    // --firmware-dir overrides the search, with a separator added.
    CommonOptions given = withPorts({"sim"});
    given.firmwareDir = dir.file("mine");
    EXPECT_EQ(firmwareFolder(given), dir.file("mine") + "/");
}

}  // namespace
}  // namespace zjig::frontend
