// SPDX-License-Identifier: GPL-3.0-or-later
// The third-generation update against a hand-written ATmega328 bootloader:
// block layout, wake answers, protocol faults, more than one device.
#include "update/update_jig3.h"

#include <gtest/gtest.h>

#include "update/scripted_jig.h"
#include "update/update_fixture.h"

namespace zjig {
namespace {

using test::ScriptedJig;

// Plays the bootloader as a responder. It answers the identity query 'B' and the wake bytes '+'
// until its wake answers run out. In boot it answers each 'W' and each full block. It leaves boot
// on 'X' with a new identity.
struct Atmega328 {
    // The identity answered to 'B' before the update; an empty identity leaves 'B' unanswered, as
    // a silent JIG would.
    std::string identity = "M328_EPM240_v12";
    // Answers to the first '+' bytes in turn; the last one opens the bootloader.
    std::vector<std::string> wakeAnswers = {"V\x01S1234"};
    // Answer to each 'W'; the tests set 'E' and 'N' here to make the update stop.
    std::string goAnswer = "G";
    // Answer to each full block; an empty string queues nothing, so the host's read times out.
    std::string ackAnswer = "+";
    // What the new firmware answers to 'B' once 'X' has started it.
    std::string updatedIdentity = "M328_EPM240_v16";

    // State lives in the jig's own copy of this object, since the responder is stored by value.
    size_t wakes = 0;
    bool inBoot = false;

    void operator()(ScriptedJig& jig, const std::vector<uint8_t>& chunk) {
        const std::string s(chunk.begin(), chunk.end());
        if (!inBoot) {
            // Outside boot only 'B' and '+' are answered; 'W', blocks and 'X' get nothing.
            if (s == "B" && !identity.empty()) jig.reply(identity + "\r\n");
            // Once the wake answers run out, further '+' bytes go unanswered.
            if (s == "+" && wakes < wakeAnswers.size()) {
                jig.reply(wakeAnswers[wakes++]);
                // Only the last listed answer opens the bootloader; the earlier ones are what the
                // host has to throw away.
                inBoot = wakes == wakeAnswers.size();
            }
            return;
        }
        // A chunk counts as a block only when it is exactly kJig3BlockSize bytes long, so each
        // block must arrive in one write.
        if (s == "W")
            jig.reply(goAnswer);
        else if (s.size() == kJig3BlockSize)
            jig.reply(ackAnswer);
        else if (s == "X") {
            // 'X' starts the new firmware: from here 'B' answers updatedIdentity, which may be
            // empty to play firmware that never starts.
            inBoot = false;
            identity = updatedIdentity;
        }
    }
};

// Bytes i * 7 + 3 modulo 256, e.g. 3, 10, 17; byte 37 is 262 - 256 = 6.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

class ThirdGenerationScripted : public test::UpdateFixture {
  protected:
    // The jig keeps its own copy of the model, so the caller's object does not change as the wake
    // goes on.
    void attach(ScriptedJig& jig, const Atmega328& model) {
        jig.setResponder(model);
        addPort(jig.port());
    }
    // What went to the bootloader after the wake: one entry per write.
    std::vector<std::vector<uint8_t>> afterWake(const ScriptedJig& jig) const {
        // lastWake is one past the last '+' chunk, or 0 when no '+' was written, which returns
        // every chunk.
        auto chunks = jig.chunks();
        size_t lastWake = 0;
        for (size_t i = 0; i < chunks.size(); ++i)
            if (chunks[i] == std::vector<uint8_t>{'+'}) lastWake = i + 1;
        return {chunks.begin() + static_cast<long>(lastWake), chunks.end()};
    }

    ScriptedJig jig_;
};

// The upload went through, and yet the JIG does not answer as the current
// firmware (a garbage file): the update has failed and says what to do.
TEST_F(ThirdGenerationScripted, TheUpdateHasTakenOnlyWhenTheJigAnswersTheCurrentFirmware) {
    // Empty plays firmware that answers nothing after 'X'; the other text still answers with the
    // old identity. Either way, the upload itself went through.
    for (const char* after : {"", "M328_EPM240_v12"}) {
        SCOPED_TRACE(after);
        // Each case gets its own jig, device list and shell, so no wake state or port carries
        // over.
        ScriptedJig jig;
        DeviceList devices;
        devices.addPort(jig.port());
        Atmega328 model;
        model.updatedIdentity = after;
        jig.setResponder(model);
        ShellConfig config;
        config.env.devices = &devices;
        config.firmwareDir = dir_.string() + "/";
        config.runLogPath = (dir_ / "Start_log.txt").string();
        Shell shell(config, ui_, loop_);
        writeFile("JFW_JIG3.vss", pattern(1000));
        ui_.clear();
        // UpdateJig3 runs here on the test thread, with no press of Start.
        UpdateHost host = shell.updateHost();
        EXPECT_EQ(UpdateJig3(host), kJig3Error);
        const auto lines = ui_.memo(names::kMemoUpdate);
        ASSERT_GE(lines.size(), 3u);
        // The success line comes two lines before the failure reason, and the reason is not the
        // last line.
        EXPECT_EQ(lines[lines.size() - 4], "UPDATE completed successfully.");
        EXPECT_EQ(lines[lines.size() - 2],
                  std::string(after).empty()
                      ? "The JIG does not answer after the update: its firmware did not start."
                      : "The JIG answers \"M328_EPM240_v12  \", not the firmware this program "
                        "needs (M328_EPM240_v16).");
        EXPECT_EQ(host.failure, lines[lines.size() - 2]);
    }
}

// The closing 'X' may still be on its way to the bootloader when the port is
// closed (a pseudo-terminal's far end has not read it): reopening the port to
// ask the new firmware who it is must not drop it, or the JIG stays in its
// bootloader.
TEST_F(ThirdGenerationScripted, TheClosingXStillOnItsWayReachesTheBootloader) {
    writeFile("JFW_JIG3.vss", pattern(300));
    // Each write stays on its way until the next write, read or wait, so the final 'X' is still
    // pending when the update closes the port.
    jig_.holdWrites(true);
    attach(jig_, Atmega328{});
    ASSERT_TRUE(pressStart("ENE KB90XX"));
    EXPECT_EQ(shownWindow_, names::kKb901xWindow) << ::testing::PrintToString(memo());
    // After the wake, the last two writes must be 'X' and then the new firmware's 'B', in that
    // order.
    const auto wire = afterWake(jig_);
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[wire.size() - 2], std::vector<uint8_t>{'X'});
    EXPECT_EQ(wire.back(), std::vector<uint8_t>{'B'});
}

TEST_F(ThirdGenerationScripted, ImageIsSentInBlocksEndingWithPadding) {
    struct Case {
        size_t length;
        size_t blocks;
        int gaugeMax;
    };
    const Case cases[] = {
        {300, 3, 2}, {256, 3, 2}, {100, 1, 0}, {128, 2, 1}, {kJig3ImageSize, 1025, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE("file of " + std::to_string(c.length) + " bytes");
        ScriptedJig jig;
        DeviceList devices;
        devices.addPort(jig.port());
        jig.setResponder(Atmega328{});
        ShellConfig config;
        config.env.devices = &devices;
        config.firmwareDir = dir_.string() + "/";
        config.runLogPath = (dir_ / "Start_log.txt").string();
        Shell shell(config, ui_, loop_);
        writeFile("JFW_JIG3.vss", pattern(c.length));
        ui_.clear();

        UpdateHost host = shell.updateHost();
        EXPECT_EQ(UpdateJig3(host), kJig3Ok);
        // The blocks, 'X', then the identity asked of the new firmware.
        const auto wire = afterWake(jig);
        // Each block takes two writes, 'W' and then the block, followed by 'X' and 'B'; 3 blocks
        // give 8 chunks.
        ASSERT_EQ(wire.size(), c.blocks * 2 + 2);
        EXPECT_EQ(wire.back(), std::vector<uint8_t>{'B'});
        const auto image = pattern(c.length);
        for (size_t b = 0; b < c.blocks; ++b) {
            EXPECT_EQ(wire[2 * b], std::vector<uint8_t>{'W'});
            ASSERT_EQ(wire[2 * b + 1].size(), kJig3BlockSize);
            for (size_t i = 0; i < kJig3BlockSize; ++i) {
                const size_t at = b * kJig3BlockSize + i;
                // Past the file's end every byte is 0xFF padding.
                const uint8_t expected = at < c.length ? image[at] : 0xFF;
                if (wire[2 * b + 1][i] != expected) {
                    // Only the first wrong byte of a block is reported.
                    ADD_FAILURE() << "block " << b << " byte " << i;
                    break;
                }
            }
        }
        EXPECT_EQ(wire[wire.size() - 2], std::vector<uint8_t>{'X'});
        EXPECT_EQ(ui_.gaugeMax(names::kGaugeUpdate), c.gaugeMax);
        EXPECT_EQ(ui_.gauge(names::kGaugeUpdate), static_cast<int>(c.blocks));
    }
}

TEST_F(ThirdGenerationScripted, SuccessfulUpdateOpensTheModeWindow) {
    writeFile("JFW_JIG3.vss", pattern(300));
    attach(jig_, Atmega328{});
    ASSERT_TRUE(pressStart("ENE KB90XX"));

    EXPECT_EQ(shownWindow_, names::kKb901xWindow);
    auto lines = memo();
    // One of the nine memo lines is a timestamp whose value changes from run to run; only its
    // prefix is checked, and it is dropped before the rest are compared.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[5].rfind("Current time  ", 0), 0u);
    lines.erase(lines.begin() + 5);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Loaded to buffer bytes (dec): 300",
                         "Founded FTDI device, wait answer. (RESET pushed?)",
                         "Readed bytes answer -> 7",
                         "Readed bytes (hex)  -> 560153 31323334",
                         "Bootloader M328 ANSWER_OK",
                         "UPDATE completed successfully.",
                         "Checking the JIG's new firmware ...",
                         "JIG firmware now: M328_EPM240_v16  ",
                     }));
    const auto log = runLog();
    // Earlier run-log lines come from before the update, so the comparison starts at the update
    // thread's first line.
    const auto from = std::find(log.begin(), log.end(), "ReadThread_UPD start ... ");
    ASSERT_NE(from, log.end());
    EXPECT_EQ(std::vector<std::string>(from, log.end()),
              (std::vector<std::string>{"ReadThread_UPD start ... ", "JIG ver3 start update FW",
                                        "Bootloader answer OK", "UPDATE FW successfully.",
                                        "User select -> ENE KB90XX", "Go to application. End."}));
    // After success the update window is hidden and its gauge is reset to 0.
    EXPECT_FALSE(ui_.visible(names::kUpdateWindow));
    EXPECT_EQ(ui_.gauge(names::kGaugeUpdate), 0);
    EXPECT_EQ(count(ui_.messages(), "warning:  Please press the reset button on the JIG!"), 1);
}

TEST_F(ThirdGenerationScripted, BadWakeAnswerIsPurgedAndTheWakeGoesOn) {
    writeFile("JFW_JIG3.vss", pattern(10));
    Atmega328 model;
    // The first wake answer is refused and purged; the second, ten bytes long, opens the
    // bootloader, extra bytes and all.
    model.wakeAnswers = {"S\x01V1234", "V\x02S0000xyz"};
    attach(jig_, model);
    ASSERT_TRUE(pressStart("MEC jtag"));

    EXPECT_EQ(shownWindow_, names::kMecWindow);
    EXPECT_GE(jig_.purges(), 1);
    const auto lines = memo();
    EXPECT_EQ(lines[2], "Readed bytes answer -> 10");
    EXPECT_EQ(lines[3], "Readed bytes (hex)  -> 560253 3030303078797A");
}

TEST_F(ThirdGenerationScripted, ProtocolFaultsEndTheUpdate) {
    struct Case {
        const char* name;
        std::string go, ack;
        std::vector<std::string> tail;
    };
    // A wrong answer to 'W' stops the update at once; an unanswered block first times out and then
    // stops it.
    const Case cases[] = {
        {"E instead of G", "E", "+", {"ERROR protocol! Update stopped.(G)"}},
        {"no acknowledgement",
         "G",
         "",
         {"No answer from Bootloader M328 (timed out)", "ERROR protocol! Update stopped.(+)"}},
    };
    writeFile("JFW_JIG3.vss", pattern(500));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedJig jig;
        DeviceList devices;
        devices.addPort(jig.port());
        Atmega328 model;
        model.goAnswer = c.go;
        model.ackAnswer = c.ack;
        jig.setResponder(model);
        ShellConfig config;
        config.env.devices = &devices;
        // The short user time-out keeps the missing-acknowledgement case from waiting long.
        config.env.userTimeout = std::chrono::milliseconds(300);
        config.firmwareDir = dir_.string() + "/";
        config.runLogPath = (dir_ / "Start_log.txt").string();
        Shell shell(config, ui_, loop_);
        ui_.clear();

        UpdateHost host = shell.updateHost();
        EXPECT_EQ(UpdateJig3(host), kJig3Error);
        const auto lines = memo();
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(
            std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()),
            c.tail);
        // The run log ends with the same line as the memo.
        EXPECT_EQ(runLog().back(), c.tail.back());
        // After a fault no 'X' is sent, so the JIG is not told to leave its bootloader.
        EXPECT_NE(afterWake(jig).back(), std::vector<uint8_t>{'X'});
    }
}

TEST_F(ThirdGenerationScripted, FailedUpdateShowsTheMainWindowAndEnablesExit) {
    writeFile("JFW_JIG3.vss", pattern(500));
    Atmega328 model;
    // 'N' to the first 'W' makes the update fail.
    model.goAnswer = "N";
    attach(jig_, model);
    ASSERT_TRUE(pressStart("ITE"));

    EXPECT_TRUE(shownWindow_.empty());
    EXPECT_TRUE(exitEnabled());
    EXPECT_TRUE(ui_.visible(names::kMainWindow));
    EXPECT_TRUE(ui_.visible(names::kUpdateWindow));
}

// With two devices attached, the update wakes neither of them.
TEST_F(ThirdGenerationScripted, TwoDevicesAreRefused) {
    writeFile("JFW_JIG3.vss", pattern(500));
    ScriptedJig other;
    attach(jig_, Atmega328{});
    attach(other, Atmega328{});
    ASSERT_TRUE(pressStart("EDID lcd"));

    EXPECT_EQ(memo().back(), "Please disconnect other device and replay!");
    EXPECT_EQ(count(runLog(), "JIG ver3 start update FW"), 2);
    EXPECT_EQ(jig_.hostText(), "") << "device 0 is never woken";
    EXPECT_EQ(other.hostText(), "B") << "only the shell's identity query";
    EXPECT_TRUE(exitEnabled());
}

TEST_F(ThirdGenerationScripted, FileProblemsAreReportedBeforeAnyDeviceIsOpened) {
    // No firmware file has been written yet, so the first Start fails on opening it.
    attach(jig_, Atmega328{});
    ASSERT_TRUE(pressStart("ITE"));
    EXPECT_EQ(memo(), std::vector<std::string>{"ERROR open file."});

    // An empty file is refused as short.
    writeFile("JFW_JIG3.vss", {});
    ASSERT_TRUE(pressStart("ITE"));
    EXPECT_EQ(memo(), std::vector<std::string>{"ERROR short file."});
    EXPECT_EQ(jig_.hostText(), "BB") << "the shell's two identity queries only";
    EXPECT_EQ(count(runLog(), "JIG ver3 start update FW"), 0);
}

TEST_F(ThirdGenerationScripted, ExitEndsTheWaitForTheBootloader) {
    writeFile("JFW_JIG3.vss", pattern(500));
    Atmega328 model;
    model.wakeAnswers.clear();  // the reset button is never pressed
    attach(jig_, model);
    Shell& s = shell();
    s.MAIN_CONNECTClick("ITE");
    // Exit is enabled while the update waits for the bootloader, which never answers here.
    ASSERT_TRUE(runWindowThread([&] { return exitEnabled(); }, std::chrono::seconds(10)));
    // Pressing Exit ends the wait, and the update thread then stops by itself.
    s.SpeedButton_UPD_EXITClick();
    ASSERT_TRUE(runWindowThread([&] { return !s.updateRunning(); }, std::chrono::seconds(10)));

    EXPECT_EQ(memo().back(), "Update stopped by the user.");
    EXPECT_EQ(runLog().back(), "Update stopped by the user.");
    EXPECT_TRUE(exitEnabled());
    EXPECT_TRUE(ui_.visible(names::kMainWindow));
}

TEST_F(ThirdGenerationScripted, WakeLimitIsOneMinuteOrTheUsersLargerLimit) {
    using std::chrono::milliseconds;
    // The wake limit is the larger of one minute and the user's time-out: 2000 ms is raised to
    // 60000, while 120000 stays.
    const std::pair<std::optional<milliseconds>, milliseconds> cases[] = {
        {std::nullopt, milliseconds(60000)},
        {milliseconds(2000), milliseconds(60000)},
        {milliseconds(120000), milliseconds(120000)},
    };
    for (const auto& [user, limit] : cases) {
        ShellConfig config;
        config.env.userTimeout = user;
        // No devices or firmware folder are given, since only the limit is read.
        config.runLogPath = (dir_ / "Start_log.txt").string();
        Shell shell(config, ui_, loop_);
        EXPECT_EQ(jig3WakeLimit(shell.updateHost()), limit);
    }
}

}  // namespace
}  // namespace zjig
