// SPDX-License-Identifier: GPL-3.0-or-later
// Firmware switches end to end: the shell's "Start", the update thread and the
// simulated JIG with the sample firmware files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "jiglink/backends/backends.h"
#include "sim/sim_jig.h"
#include "update/hex_loader.h"
#include "update/update_fixture.h"

namespace zjig {
namespace {

class UpdateWithSimulator : public test::UpdateFixture {
  protected:
    // The base setup runs first, then the sample firmware files are copied into dir_, so a test
    // may delete one of them afterwards, as the missing-file test does.
    void SetUp() override {
        UpdateFixture::SetUp();
        copySampleFirmware();
    }

    // Attaches one simulated JIG and keeps it for inspection.
    sim::SimJig& attach(const std::string& options) {
        std::string error;
        std::shared_ptr<sim::SimDevice> device = sim::SimDevice::create(options, error);
        // EXPECT rather than ASSERT because this helper returns a reference; the creation error
        // text is printed if create yields no device.
        EXPECT_TRUE(device) << error;
        // sims_ holds a shared owner, so each device lives for the whole test and can still be
        // inspected after the shell has finished.
        sims_.push_back(device);
        addPort(makeSimPort(device, options));
        return device->jig();
    }
    std::string hostText(sim::SimJig& jig) {
        // Each take hands back only the bytes the PC wrote since the previous take, which is why
        // the second-Start check drains it first.
        const auto bytes = jig.takeHostBytes();
        return {bytes.begin(), bytes.end()};
    }
    std::vector<uint8_t> fileBytes(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The ATmega88 image a sample HEX file holds, as the bootloader's flash keeps it.
    std::vector<uint8_t> hexImage(const std::string& name) {
        // The file is parsed with the same ParseHexText the update uses, so the result can be
        // compared byte for byte with the simulated bootloader's flash.
        const auto text = fileBytes(name);
        FirmwareImage image;
        EXPECT_EQ(ParseHexText(text.data(), text.size(), image), HexError::None);
        return {image.bytes.begin(), image.bytes.end()};
    }

    std::vector<std::shared_ptr<sim::SimDevice>> sims_;
};

// A JIG already running the firmware this mode needs gets only the identity query: no bootloader
// command, no reset press, and the update window is shown and then hidden again.
TEST_F(UpdateWithSimulator, RightFamilyNeedsNoUpdate) {
    sim::SimJig& jig = attach("jig2=V41");
    ASSERT_TRUE(pressStart("Keyboard testing"));

    EXPECT_EQ(shownWindow_, names::kKeyboardWindow);
    EXPECT_EQ(hostText(jig), "B") << "nothing but the identity query";
    EXPECT_EQ(memo(), (std::vector<std::string>{"Current version of FW -> PCB2_M88_V41  ",
                                                "User select -> Keyboard testing"}));
    const auto calls = ui_.calls();
    const auto shown = std::find(calls.begin(), calls.end(), "show TUPDATE_FORM");
    const auto hidden = std::find(calls.begin(), calls.end(), "hide TUPDATE_FORM");
    // Both conditions are needed: "hide" must have been recorded, and it must come after "show"; a
    // missing "show" leaves shown at end(), which fails the order check.
    EXPECT_TRUE(shown < hidden && hidden != calls.end()) << "the update window flashes up and goes";
    EXPECT_EQ(jig.resetPresses(), 0);
}

// One switch case: the simulator options for the starting firmware, the mode picked at Start, the
// sample file expected in flash, the identity the JIG must answer afterwards and the window that
// must open.
struct FamilySwitch {
    const char* from;
    const char* mode;
    const char* file;
    const char* identity;
    const char* window;
};

class FamilySwitchWithSimulator : public UpdateWithSimulator,
                                  public ::testing::WithParamInterface<FamilySwitch> {};

TEST_P(FamilySwitchWithSimulator, WrongFamilyIsSwitchedThroughTheBootloader) {
    const FamilySwitch& c = GetParam();
    sim::SimJig& jig = attach(c.from);
    ASSERT_TRUE(pressStart(c.mode));

    EXPECT_EQ(shownWindow_, c.window);
    EXPECT_EQ(jig.identity(), c.identity);
    EXPECT_EQ(jig.jig2BootFlash(), hexImage(c.file)) << "the flash holds the file's image";
    const auto lines = memo();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Command go to BOOT ... ");
    EXPECT_EQ(lines[3], "424F4F545F4D383820312E320D11");
    EXPECT_EQ(lines[4], "BOOT M88 connected - BOOT_M88 1.2  ");
    // The JIG answers with the new firmware, or the update has not taken.
    EXPECT_EQ(lines[lines.size() - 3], "Exit from BOOT and RUN ... ");
    EXPECT_EQ(lines.back(), "JIG firmware now: " + jig.identity() + "  ");
    EXPECT_FALSE(ui_.visible(names::kUpdateWindow));

    // The next "Start" finds the new firmware and changes nothing.
    jig.takeHostBytes();
    ASSERT_TRUE(pressStart(c.mode));
    EXPECT_EQ(shownWindow_, c.window);
    EXPECT_EQ(hostText(jig), "B");
    EXPECT_EQ(memo()[0], std::string("Current version of FW -> ") + c.identity + "  ");
}

// No case starts on the family it switches to, so each run goes through the bootloader, and across
// the four cases each of the four sample HEX files is flashed once.
INSTANTIATE_TEST_SUITE_P(EveryFirmwareFile, FamilySwitchWithSimulator,
                         ::testing::Values(FamilySwitch{"jig2=V41", "MEC jtag", "JFW_MECJTAG.hex",
                                                        "PCB2_V42_MECJTAG", names::kMecWindow},
                                           FamilySwitch{"jig2=V42", "ITE", "JFW_ITE.hex",
                                                        "PCB2_ITE_PARALLEL", names::kIteWindow},
                                           FamilySwitch{"jig2=ITE", "NUVOTON jtag",
                                                        "JFW_NUVOTON.hex", "PCB2_NPCE_NUVOTON",
                                                        names::kNuvotonJtagWindow},
                                           FamilySwitch{"jig2=NPCE", "EDID lcd", "JFW_COMMON.hex",
                                                        "PCB2_V41_COMMON", names::kEdidWindow}));

TEST_F(UpdateWithSimulator, SwitchOverARealTimeLink) {
    sim::SimJig& jig = attach("jig2=NPCE,speed=real");
    // Real link timing makes the upload slow, hence the 60-second limit instead of the default.
    ASSERT_TRUE(pressStart("ITE", std::chrono::seconds(60)));
    EXPECT_EQ(shownWindow_, names::kIteWindow);
    EXPECT_EQ(jig.identity(), "PCB2_ITE_PARALLEL");
}

TEST_F(UpdateWithSimulator, JigInItsBootloaderIsAskedForTheResetButtonAndFlashed) {
    // The JIG starts in its bootloader, so the identity query gets no proper answer; the shell
    // records an error identity, skips the '?' command and goes straight to asking for the reset
    // button.
    sim::SimJig& jig = attach("jig2,boot");
    ASSERT_TRUE(pressStart("ENE KB90XX"));

    EXPECT_EQ(shell().identity(), "FTDI found, ERROR answer");
    const auto lines = memo();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Current version of FW -> FTDI found, ERROR answer");
    EXPECT_EQ(lines[1], "User select -> ENE KB90XX");
    EXPECT_EQ(lines[2], "*** PLEASE PUSH RESET BUTTON ! ***");
    const std::string wire = hostText(jig);
    EXPECT_EQ(wire.find('?'), std::string::npos) << "no go-to-bootloader command";
    EXPECT_EQ(shownWindow_, names::kKb901xWindow);
    EXPECT_EQ(jig.identity(), "PCB2_V41_COMMON");
}

TEST_F(UpdateWithSimulator, MissingFirmwareFileLeavesTheOldFirmwareRunning) {
    // Removed after SetUp has copied it, so only this file is missing.
    std::filesystem::remove(dir_ / "JFW_MECJTAG.hex");
    sim::SimJig& jig = attach("jig2=V41");
    ASSERT_TRUE(pressStart("MEC jtag"));

    EXPECT_TRUE(shownWindow_.empty());
    EXPECT_EQ(memo().back(), "Not found .hex file -> " + dir_.string() +
                                 "/JFW_MECJTAG.hex for M88 in the program folder ");
    const std::string wire = hostText(jig);
    ASSERT_GE(wire.size(), 2u);
    // The last thing sent is the run command "g\n" and "pf" never appears, so the bootloader is
    // left unprogrammed and restarts the firmware it already had.
    EXPECT_EQ(wire.substr(wire.size() - 2), "g\n");
    EXPECT_EQ(wire.find("pf"), std::string::npos);
    EXPECT_EQ(jig.identity(), "PCB2_M88_V41") << "the bootloader started the old firmware again";
    EXPECT_TRUE(exitEnabled());
    EXPECT_TRUE(ui_.visible(names::kUpdateWindow));
}

// The one test that takes the real five seconds of the reset-button wait.
TEST_F(UpdateWithSimulator, SilentJigWhoseResetButtonIsNotPressed) {
    // An empty id makes the JIG answer nothing, and reset=never means the button wait can only end
    // by timing out.
    sim::SimJig& jig = attach("jig2,id=,reset=never");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(pressStart("ITE", std::chrono::seconds(30)));
    // The 20-second bound, well under the 30-second limit given to pressStart, shows that the wait
    // ends by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    EXPECT_TRUE(shownWindow_.empty());
    EXPECT_EQ(memo().back(), "You did not press the reset button or error response BOOT_loader");
    EXPECT_TRUE(exitEnabled());
    // The five-second timer must be stopped once the wait has failed.
    EXPECT_FALSE(shell().timer5Sec().enabled());

    // EXIT closes the window; the technician presses the button and tries again.
    shell().SpeedButton_UPD_EXITClick();
    EXPECT_FALSE(ui_.visible(names::kUpdateWindow));
    // Pressing the button before the next Start lets the bootloader answer, so the retry succeeds.
    jig.pressResetButton();
    ASSERT_TRUE(pressStart("ITE"));
    EXPECT_EQ(shownWindow_, names::kIteWindow);
    EXPECT_EQ(jig.identity(), "PCB2_ITE_PARALLEL");
}

TEST_F(UpdateWithSimulator, OlderThirdGenerationIsUpdated) {
    sim::SimJig& jig = attach("jig3-old");
    ASSERT_TRUE(pressStart("NUVOTON spi"));

    EXPECT_EQ(shownWindow_, names::kNpceWindow);
    EXPECT_EQ(jig.identity(), "M328_EPM240_v16");
    const auto file = fileBytes("JFW_JIG3.vss");
    auto expected = file;
    // The expected image is the file padded with 0xFF up to the next multiple of 128 bytes; e.g.
    // 300 bytes become (2+1)*128 = 384, and an exact 256 bytes still gains a full block of FF to
    // reach 384.
    expected.resize((file.size() / 128 + 1) * 128, 0xFF);
    EXPECT_EQ(jig.jig3BootImage(), expected);
    EXPECT_EQ(memo()[3], "Readed bytes (hex)  -> 563353 312E3035");
    // The gauge counts whole 128-byte blocks of the unpadded file, e.g. 2 for 300 bytes.
    EXPECT_EQ(ui_.gaugeMax(names::kGaugeUpdate), static_cast<int>(file.size() / 128));

    // Current firmware now: the next "Start" opens the mode without the update thread.
    ASSERT_TRUE(pressStart("NUVOTON spi"));
    EXPECT_EQ(shownWindow_, names::kNpceWindow);
    // An empty memo shows that the update thread logged nothing because it did not run.
    EXPECT_TRUE(memo().empty());
}

TEST_F(UpdateWithSimulator, OlderThirdGenerationOverARealTimeLink) {
    sim::SimJig& jig = attach("jig3-old,speed=real,reset=300");
    ASSERT_TRUE(pressStart("MEC jtag", std::chrono::seconds(60)));
    EXPECT_EQ(shownWindow_, names::kMecWindow);
    EXPECT_EQ(jig.identity(), "M328_EPM240_v16");
}

}  // namespace
}  // namespace zjig
