// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge as the program sees it: identity answers, opening, queues, line
// speed and format, time-outs and the real-speed model.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim_helpers.h"

namespace {

using namespace simtest;
using std::chrono::milliseconds;

// Each case opens a Jig with `options` and expects `identity` as the answer to 'B'. The substring
// checks are case-sensitive: the default identity holds "v16" but not "V41", and "PCB2_M88_V41"
// holds "V41" but not "v41".
struct FamilyCase {
    const char* options;
    const char* identity;
    const char* mustHold;     // the substring the program looks for
    const char* mustNotHold;  // one it must not find
};

class IdentityByFamily : public testing::TestWithParam<FamilyCase> {};

// The answer must be the identity followed by CR LF and nothing more. `dev->identity()` reports
// the same text without the CR LF.
TEST_P(IdentityByFamily, BAnswersTheIdentityAndCrLf) {
    const auto& c = GetParam();
    Jig j(c.options);
    ASSERT_TRUE(j.ok());
    j.send('B');
    const std::string want = std::string(c.identity) + "\r\n";
    EXPECT_EQ(text(j.take(want.size())), want);
    EXPECT_EQ(j.dev->identity(), c.identity);
    EXPECT_NE(std::string(c.identity).find(c.mustHold), std::string::npos);
    EXPECT_EQ(std::string(c.identity).find(c.mustNotHold), std::string::npos);
    EXPECT_TRUE(j.quiet().empty()) << "nothing follows the line end";
}

// Empty options give the same identity as "jig3". "jig3-old" gives the v12 identity, and
// "jig2=<name>" puts that name after "PCB2_M88_"; plain "jig2" gives V41.
INSTANTIATE_TEST_SUITE_P(
    Sim, IdentityByFamily,
    testing::Values(FamilyCase{"", "M328_EPM240_v16", "M328_EPM240_v16", "V41"},
                    FamilyCase{"jig3", "M328_EPM240_v16", "EPM240", "v41"},
                    FamilyCase{"jig3-old", "M328_EPM240_v12", "M328_EPM240", "M328_EPM240_v16"},
                    FamilyCase{"jig2", "PCB2_M88_V41", "V41", "EPM240"},
                    FamilyCase{"jig2=V41", "PCB2_M88_V41", "V41", "v41"},
                    FamilyCase{"jig2=V42", "PCB2_M88_V42", "V42", "V41"},
                    FamilyCase{"jig2=ITE", "PCB2_M88_ITE", "ITE", "NPCE"},
                    FamilyCase{"jig2=NPCE", "PCB2_M88_NPCE", "NPCE", "ITE"}));

// `id=` is percent-decoded into raw bytes, as the expected bytes show: "%C0" becomes 0xC0 and
// "%2C" becomes ','. Those bytes are sent exactly as given, with no CR LF appended.
TEST(SimBridge, IdOptionGivesTheExactAnswerBytes) {
    Jig j("id=AB%C0x%2Cy");
    ASSERT_TRUE(j.ok());
    j.send('B');
    EXPECT_EQ(j.take(6), (Bytes{'A', 'B', 0xC0, 'x', ',', 'y'}));
    EXPECT_TRUE(j.quiet().empty()) << "no CR LF added";

    // When the bytes given to `id=` end in CR LF, `identity()` reports them without the trailing
    // CR LF.
    Jig withEnd("jig2,id=PCB2_v41%0D%0A");
    ASSERT_TRUE(withEnd.ok());
    withEnd.send('B');
    EXPECT_EQ(text(withEnd.take(10)), "PCB2_v41\r\n");
    EXPECT_EQ(withEnd.dev->identity(), "PCB2_v41");

    // An empty `id=` makes 'B' produce no bytes at all, and the identity is the empty string.
    Jig empty("id=");
    ASSERT_TRUE(empty.ok());
    empty.send('B');
    EXPECT_TRUE(empty.quiet().empty());
    EXPECT_EQ(empty.dev->identity(), "");
}

// With "silent", the open still succeeds, yet none of "B?+KVSR" gets an answer. Not even '?' or
// the 'U'-free sequence causes a reset press.
TEST(SimBridge, SilentJigOpensButNeverAnswers) {
    for (const char* options : {"silent", "jig2,silent"}) {
        Jig j(options);
        ASSERT_TRUE(j.ok());
        j.send(bytes("B?+KVSR"));
        EXPECT_TRUE(j.quiet().empty()) << options;
        EXPECT_EQ(j.jig().resetPresses(), 0) << options;
    }
}

// "noopen" still yields a device object; only its `open()` fails. A second `open()` on an open
// device is refused, and after `close()` the device can be opened again.
TEST(SimBridge, OpenIsRefusedForNoopenAndWhileOpen) {
    std::string error;
    auto refusing = sim::SimDevice::create("noopen", error);
    ASSERT_TRUE(refusing);
    EXPECT_FALSE(refusing->open());
    EXPECT_FALSE(refusing->isOpen());

    auto dev = sim::SimDevice::create("", error);
    ASSERT_TRUE(dev);
    EXPECT_TRUE(dev->open());
    EXPECT_FALSE(dev->open());
    dev->close();
    EXPECT_FALSE(dev->isOpen());
    EXPECT_TRUE(dev->open());
}

// Before `open()`, write and read move zero bytes. `status` overwrites both counts with 0 (the 7s
// show they are really written), `driverVersion` is 0, and no host bytes are recorded.
TEST(SimBridge, CallsOnAClosedDeviceMoveNothing) {
    std::string error;
    auto dev = sim::SimDevice::create("", error);
    ASSERT_TRUE(dev);
    const uint8_t b = 'B';
    uint8_t buf[8];
    EXPECT_EQ(dev->write(&b, 1), 0u);
    EXPECT_EQ(dev->read(buf, sizeof buf), 0u);
    uint32_t rx = 7, tx = 7;
    dev->status(rx, tx);
    EXPECT_EQ(rx, 0u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(dev->driverVersion(), 0u);
    EXPECT_TRUE(dev->takeHostBytes().empty());
}

// The JIG sends 17 bytes (15 identity characters plus CR LF). A read asking for 32 bytes therefore
// waits out the whole 120 ms read time-out, then returns the 17 it has.
TEST(SimBridge, ShortAnswerTakesTheWholeReadTimeOut) {
    Jig j("");
    ASSERT_TRUE(j.ok());
    j.dev->setTimeouts(120, 120);
    j.send('B');
    const auto t0 = std::chrono::steady_clock::now();
    Bytes buf(32);
    const size_t n = j.dev->read(buf.data(), 32);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(n, 17u);
    EXPECT_GE(waited, milliseconds(120));
}

// With a zero read time-out, a read of an empty queue returns 0 at once. Once the answer has
// arrived, a read of 4 bytes takes exactly 4.
TEST(SimBridge, ReadTimeOutOfZeroReturnsAtOnceWithWhatHasCome) {
    Jig j("");
    ASSERT_TRUE(j.ok());
    j.dev->setTimeouts(0, 0);
    uint8_t buf[4];
    EXPECT_EQ(j.dev->read(buf, 4), 0u);
    j.send('B');
    // `waitForData(16, ...)` returns once more than 16 bytes are queued, which here means the
    // whole 17-byte answer, or at the deadline.
    j.dev->waitForData(16, std::chrono::steady_clock::now() + milliseconds(kPatientMs));
    EXPECT_EQ(j.dev->read(buf, 4), 4u);
}

// `resetDevice()` empties the receive queue. `purge(first, second)` empties the receive queue only
// when its first flag is set. The JIG answers normally afterwards.
TEST(SimBridge, ResetDeviceAndPurgeEmptyTheReceiveQueue) {
    Jig j("");
    ASSERT_TRUE(j.ok());
    // Sends 'B' and waits until the whole 17-byte answer is queued, then reports the queue length.
    auto answerQueued = [&] {
        j.send('B');
        j.dev->waitForData(16, std::chrono::steady_clock::now() + milliseconds(kPatientMs));
        return j.rxQueue();
    };
    ASSERT_EQ(answerQueued(), 17u);
    j.dev->resetDevice();
    EXPECT_EQ(j.rxQueue(), 0u);

    ASSERT_EQ(answerQueued(), 17u);
    j.dev->purge(false, true);
    EXPECT_EQ(j.rxQueue(), 17u) << "a transmit purge leaves received bytes";
    j.dev->purge(true, false);
    EXPECT_EQ(j.rxQueue(), 0u);

    j.send('B');
    EXPECT_EQ(text(j.take(17)), "M328_EPM240_v16\r\n");
}

// `waitForData(n, until)` returns as soon as the queue holds more than n bytes. With n = 0 that is
// the first byte, well before the deadline.
TEST(SimBridge, WaitForDataReturnsWhenMoreThanSeenHasCome) {
    Jig j("");
    ASSERT_TRUE(j.ok());
    const auto until = std::chrono::steady_clock::now() + milliseconds(kPatientMs);
    j.send('B');
    j.dev->waitForData(0, until);
    EXPECT_GT(j.rxQueue(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now(), until);
    j.dev->waitForData(16, until);
    EXPECT_EQ(j.rxQueue(), 17u);
    // Nothing more is coming: the wait ends at its own deadline.
    const auto t1 = std::chrono::steady_clock::now();
    // 17 bytes are queued and no more are coming, so asking for more than 17 can only end at the
    // 30 ms deadline.
    j.dev->waitForData(17, t1 + milliseconds(30));
    EXPECT_GE(std::chrono::steady_clock::now() - t1, milliseconds(30));
    EXPECT_EQ(j.rxQueue(), 17u);
}

// A byte reaches the JIG only when the bridge's speed and all three data-format values match the
// JIG's. Each of the first three 'B's breaks one of these and is dropped, so only the fourth 'B'
// is answered.
TEST(SimBridge, BytesSentAtAnotherSpeedOrFormatAreLost) {
    Jig j("");
    ASSERT_TRUE(j.ok());
    j.dev->setBaudRate(kBootBaud);
    j.send('B');
    j.dev->setBaudRate(kFirmwareBaud);
    j.dev->setDataCharacteristics(7, 0, 0);
    j.send('B');
    j.dev->setDataCharacteristics(8, 0, 2);
    j.send('B');
    j.dev->setDataCharacteristics(8, 0, 0);
    j.send('B');
    // One identity only: the first three 'B's never reached the JIG.
    EXPECT_EQ(text(j.take(17)), "M328_EPM240_v16\r\n");
    EXPECT_TRUE(j.quiet().empty());
}

// Without the Jig helper's setup, the freshly opened bridge's speed does not match the firmware's.
// The 'B' therefore gets no answer within `kQuietMs`.
TEST(SimBridge, BridgeStartsAt9600BaudWhenOpened) {
    std::string error;
    auto dev = sim::SimDevice::create("", error);
    ASSERT_TRUE(dev && dev->open());
    dev->setTimeouts(kQuietMs, kQuietMs);
    const uint8_t b = 'B';
    dev->write(&b, 1);
    uint8_t buf[32];
    EXPECT_EQ(dev->read(buf, 32), 0u);
}

// The device keeps every byte the PC wrote, in order, including bytes lost on the wire, and still
// returns them after `close()`. Once they are taken through the device, the JIG's own record is
// also empty.
TEST(SimBridge, TakeHostBytesReturnsEveryWrittenByteOnce) {
    Jig j("silent");
    ASSERT_TRUE(j.ok());
    j.send(bytes("ab"));
    j.dev->setBaudRate(kBootBaud);  // lost on the wire, still written by the PC
    j.send(bytes("cd"));
    j.dev->close();
    EXPECT_EQ(text(j.dev->takeHostBytes()), "abcd");
    EXPECT_TRUE(j.jig().takeHostBytes().empty());
}

// With "speed=real", an answer becomes visible only after the latency timer has run; here the
// timer is 200 ms. The early check is made only if the reading really happened within that time,
// so a slow machine cannot fail it.
TEST(SimBridge, RealSpeedShowsAnAnswerOnlyAfterTheLatencyTimer) {
    Jig j("speed=real");
    ASSERT_TRUE(j.ok());
    const milliseconds latency(200);
    // The latency is passed in milliseconds as one byte, and 200 fits.
    j.dev->setLatencyTimer(static_cast<uint8_t>(latency.count()));
    const auto t0 = std::chrono::steady_clock::now();
    j.send('B');
    const uint32_t early = j.rxQueue();
    if (std::chrono::steady_clock::now() - t0 < latency) {
        EXPECT_EQ(early, 0u);
    }
    // The deadline adds the latency to the usual patience, because the answer cannot appear before
    // the latency has passed.
    j.dev->waitForData(16, t0 + milliseconds(kPatientMs + latency.count()));
    EXPECT_EQ(j.rxQueue(), 17u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, latency);
    EXPECT_EQ(text(j.take(17)), "M328_EPM240_v16\r\n");
}

// At 9600 baud a byte takes 10 bits (start, 8 data, stop), about 1.04 ms. 100 bytes therefore stay
// partly in the transmit count for about 104 ms.
TEST(SimBridge, RealSpeedKeepsBytesInTheTransmitQueueWhileTheyAreOnTheWire) {
    Jig j("speed=real,silent");
    ASSERT_TRUE(j.ok());
    j.dev->setBaudRate(9600);  // about 1 ms a byte
    const Bytes burst(100, 0x00);
    const auto t0 = std::chrono::steady_clock::now();
    j.send(burst);
    uint32_t rx = 0, tx = 0;
    j.dev->status(rx, tx);
    // The check is made only if `status` was read within 90 ms, so that a delayed reading cannot
    // find the queue already drained.
    if (std::chrono::steady_clock::now() - t0 < milliseconds(90)) {
        EXPECT_GT(tx, 0u);
    }
    const auto until = t0 + milliseconds(kPatientMs);
    // Polls every 2 ms until the transmit count reaches 0 or the patience deadline passes.
    while (tx > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(2));
        j.dev->status(rx, tx);
    }
    EXPECT_EQ(tx, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0,
              milliseconds(100));  // 100 bytes x 10 bits at 9600
}

}  // namespace
