// SPDX-License-Identifier: GPL-3.0-or-later
// The EEPROM exchanges on a bare link to the simulated JIG, no window port:
// the bytes on the wire, the answers and the step a failure names.
#include "edid/edid_protocol.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace edid;

// A pattern of i*7 + seed, so that each 256-byte image is recognizable on the wire.
std::vector<uint8_t> pattern(uint8_t seed) {
    std::vector<uint8_t> b(kEepromSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

TEST(EdidProtocol, ReadTakesTheEepromAndItsStatusOnBothGenerations) {
    for (const char* options : {"jig3", "jig2"}) {
        SCOPED_TRACE(options);
        SimLink sim(options);
        // Loads the simulated EEPROM so that the read has known content to return.
        ASSERT_TRUE(sim.jig().setEdidEeprom(pattern(3)));
        const auto read = readEeprom(sim.link());
        ASSERT_TRUE(read.ok()) << read.error().text();
        // A read sends only "Er"; the image and its status come back in the same answer.
        EXPECT_EQ(sim.wire(), "Er");
        EXPECT_EQ(std::vector<uint8_t>(read->image.begin(), read->image.end()), pattern(3));
        EXPECT_EQ(read->status, EepromStatus::Ok);
    }
}

// A status other than OK is part of a successful exchange: read.ok() still holds, and the caller
// judges the status.
TEST(EdidProtocol, ReadStatusOtherThanOk) {
    const struct {
        const char* options;
        EepromStatus status;
    } cases[] = {
        {"jig3,edid=absent", EepromStatus::Error},
        {"jig3,edid-status=NO", EepromStatus::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options);
        const auto read = readEeprom(sim.link());
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_EQ(read->status, c.status);
    }
}

TEST(EdidProtocol, WriteSendsTheImageBetweenTheReadyByteAndTheStatus) {
    SimLink sim("jig2");
    EepromImage image;
    const auto bytes = pattern(9);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    // The write takes three calls in this order: beginWrite sends "Ew" and takes the ready byte,
    // sendImage sends 256 bytes, and takeWriteStatus reads the status pair.
    ASSERT_TRUE(beginWrite(sim.link()).ok());
    EXPECT_EQ(sim.wire(), "Ew");
    ASSERT_TRUE(sendImage(sim.link(), image).ok());
    const auto status = takeWriteStatus(sim.link());
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, EepromStatus::Ok);
    // wire() shows only what was sent since the previous check, so "Ew" does not appear here.
    EXPECT_EQ(sim.wire(), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(sim.jig().edidEeprom(), bytes);
}

TEST(EdidProtocol, WriteProtectedEepromAnswersError) {
    SimLink sim("jig3,edid-wp");
    const auto before = sim.jig().edidEeprom();
    EepromImage image;
    image.fill(0x5A);
    ASSERT_TRUE(beginWrite(sim.link()).ok());
    ASSERT_TRUE(sendImage(sim.link(), image).ok());
    const auto status = takeWriteStatus(sim.link());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, EepromStatus::Error);
    // With write protection the exchange completes, the status is Error and the simulated EEPROM
    // keeps its old content.
    EXPECT_EQ(sim.jig().edidEeprom(), before);
}

// Each failure names its step and why, in the words the memo shows.
TEST(EdidProtocol, FailuresNameTheStep) {
    {
        SimLink sim("jig3,edid-silent-read=10", 200ms);
        const auto read = readEeprom(sim.link());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().fault, Fault::TimedOut);
        EXPECT_EQ(read.error().text(),
                  "EEPROM read, 258 bytes: no answer from the programmer within 200 ms");
        // The error records kReceiveSize, the 258 bytes the read expected.
        EXPECT_EQ(read.error().expected, kReceiveSize);
    }
    {
        // More than the one ready byte: nothing of the image goes out.
        SimLink sim("jig3,edid-surplus=5");
        // Five surplus bytes after the ready byte make beginWrite fail, and the wire then shows
        // that no image bytes were sent.
        const Done ready = beginWrite(sim.link());
        ASSERT_FALSE(ready.ok());
        EXPECT_EQ(ready.error().text(),
                  "EEPROM write, answer to E w: the programmer sent more bytes than expected");
        EXPECT_EQ(sim.wire(), "Ew");
    }
    {
        SimLink sim("jig2,edid-silent-write=status", 200ms);
        EepromImage image{};
        ASSERT_TRUE(beginWrite(sim.link()).ok());
        ASSERT_TRUE(sendImage(sim.link(), image).ok());
        const auto status = takeWriteStatus(sim.link());
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().text(),
                  "EEPROM write, status: no answer from the programmer within 200 ms");
    }
}

TEST(EdidProtocol, AStopEndsTheWaitAtOnce) {
    // The ten-minute timeout means that only the stop flag, set from another thread after 50 ms,
    // can end the wait.
    SimLink sim("jig3,edid-silent-read=10", 10min);
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        sim.stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto read = readEeprom(sim.link());
    stopper.join();
    // Finishing within 5 s shows that the stop ended the wait, not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().fault, Fault::Cancelled);
    EXPECT_EQ(read.error().text(), "EEPROM read, 258 bytes: stopped, the program is closing");
}

}  // namespace
}  // namespace zjig::test
