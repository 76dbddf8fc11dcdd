// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX exchanges on a bare link to the simulated JIG, no window
// port: the bytes on the wire, the answers, what a stop does to a wait, and
// the step a failure names.
#include "kb901x_form/kb901x_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "kb901x_form/kb901x_checksum.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace kb901x_form;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

Bytes image(uint8_t seed) {
    Bytes b(kFlashSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>((i * 29 + (i >> 8) * 3 + seed) ^ (i >> 12));
    return b;
}

// A whole read through the primitives, as the session strings them: the
// blocks read, or the first error.
struct ReadResult {
    Bytes data;
    std::optional<StepError> error;
};
ReadResult readAll(JigLink& link, bool jig3) {
    ReadResult r;
    auto fail = [&](const StepError& e) {
        r.error = e;
        return r;
    };
    if (Done started = startRead(link, jig3); !started) return fail(started.error());
    for (int block = 1;; ++block) {
        const auto data = takeBlock(link, blockStep(block));
        if (!data) return fail(data.error());
        r.data.insert(r.data.end(), data->begin(), data->end());
        if (jig3)
            if (Done state = blockState(link, blockStep(block)); !state) return fail(state.error());
        if (block == kBlockCount) break;
        if (Done next = nextBlock(link, blockStep(block + 1)); !next) return fail(next.error());
    }
    if (Done end = endFlashOperation(link); !end) return fail(end.error());
    return r;
}

// A whole write through the primitives, up to and including 'X'.
std::optional<StepError> writeAll(JigLink& link, bool jig3, const Bytes& data) {
    if (Done started = startWrite(link, jig3); !started) return started.error();
    for (int block = 1; block <= kBlockCount; ++block) {
        const std::string step = blockStep(block);
        if (Done request = takeBlockRequest(link, step); !request) return request.error();
        if (Done sent = sendBlock(link, step, data.data() + (block - 1) * kBlockSize); !sent)
            return sent.error();
        if (Done answer = takeBlockAnswer(link, jig3, step); !answer) return answer.error();
        if (block < kBlockCount)
            if (Done next = nextBlock(link, blockStep(block + 1)); !next) return next.error();
    }
    if (Done end = endFlashOperation(link); !end) return end.error();
    return std::nullopt;
}

// --- CPLD routing ---

TEST(EneProtocol, RoutingGoesOutByteExactAndReachesTheController) {
    // KSO3 = 1, KSI4 = 2, KSI5 = 3, KSI6 = 4, KSI7 = 9, cable not turned.
    SimLink sim("jig3,ene-ffc=1:2:3:4:9");
    ASSERT_TRUE(sendRouting(sim.link(), routingFor(PinSet{1, 2, 3, 4, 9})).ok());
    const Bytes expected = {'S',  'R',  0x53, 0x57, 0x24, 0x03, 0x53, 0x57, 0x20, 0x09, 0x53,
                            0x57, 0x25, 0x00, 0x53, 0x57, 0x21, 0x00, 0x53, 0x57, 0x26, 0x00,
                            0x53, 0x57, 0x22, 0x00, 0x53, 0x57, 0x27, 0x00, 0x53, 0x57, 0x23,
                            0x00, 0x53, 0x57, 0x10, 0x0F, 0x53, 0x57, 0x11, 0x00, 0x53, 0x57,
                            0x12, 0x00, 0x53, 0x57, 0x13, 0x00, 0x53, 0x57, 0x40, 0x88};
    EXPECT_EQ(sim.wire(), text(expected));
    EXPECT_FALSE(sim.jig().cpldWireMode());
    // Through that routing the controller answers.
    const auto version = debugVersion(sim.link(), true);
    ASSERT_TRUE(version.ok()) << version.error().text();
    EXPECT_EQ(*version, 12);

    // The reset puts the CPLD back into wire mode, where this board is out of reach.
    ASSERT_TRUE(resetRouting(sim.link()).ok());
    EXPECT_TRUE(sim.jig().cpldWireMode());
    EXPECT_EQ(sim.wire(), "KVSR");
    const auto unreachable = debugVersion(sim.link(), true);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.fault(), Fault::Refused);
}

TEST(EneProtocol, SilentCpldNamesItsCommand) {
    SimLink sim("jig3,cpld=silent", 200ms);
    const Done reset = resetRouting(sim.link());
    ASSERT_FALSE(reset.ok());
    EXPECT_EQ(reset.error().text(), "(RESET_ALTERA): no answer from the programmer within 200 ms");
    const Done routed = sendRouting(sim.link(), routingFor(PinSet{1, 2, 3, 4, 9}));
    ASSERT_FALSE(routed.ok());
    EXPECT_EQ(routed.error().step, "(RESET_ALTERA)");
    const Done reg = writeRoutingRegister(sim.link(), 0x10, 0x0F);
    ASSERT_FALSE(reg.ok());
    EXPECT_EQ(reg.error().step, "(WR_ALTERA_REG)");
    EXPECT_EQ(sim.wire(), text({'S', 'R', 'S', 'R', 'S', 'W', 0x10, 0x0F}));
}

// --- the controller's version ---

TEST(EneProtocol, DebugVersionOnBothGenerations) {
    const struct {
        const char* options;
        bool jig3;
        const char* wire;
        std::optional<uint8_t> version;  // else the fault
        Fault fault;
    } cases[] = {
        {"jig3", true, "KV", 12, {}},
        {"jig2,ene-version=7", false, "V", 7, {}},
        {"jig3,ene=absent", true, "KV", std::nullopt, Fault::Refused},
        {"jig2,ene-version=255", false, "V", std::nullopt, Fault::Refused},
        {"silent", true, "KV", std::nullopt, Fault::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options);
        const auto version = debugVersion(sim.link(), c.jig3);
        EXPECT_EQ(sim.wire(), c.wire);
        if (c.version) {
            ASSERT_TRUE(version.ok()) << version.error().text();
            EXPECT_EQ(*version, *c.version);
        } else {
            ASSERT_FALSE(version.ok());
            EXPECT_EQ(version.fault(), c.fault);
            EXPECT_EQ(version.error().step, "Embedded Debug Version ID");
        }
    }
    // Silence costs one read time-out, not the long wait of a block.
    SimLink silent("silent");
    EXPECT_EQ(debugVersion(silent.link(), false).error().text(),
              "Embedded Debug Version ID: no answer from the programmer within 300 ms");
}

// --- read ---

TEST(EneProtocol, ReadTakesEveryBlockInOrderOnBothGenerations) {
    const struct {
        const char* options;
        bool jig3;
        std::string wire;
    } cases[] = {
        {"jig3", true, std::string("KR") + repeat("?N", 511) + "?X"},
        {"jig2", false, std::string("R") + repeat("N", 511) + "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options);
        const Bytes flash = image(4);
        ASSERT_TRUE(sim.jig().setEneFlash(flash));
        const ReadResult r = readAll(sim.link(), c.jig3);
        ASSERT_FALSE(r.error) << r.error->text();
        EXPECT_TRUE(r.data == flash);
        EXPECT_EQ(sim.wire(), c.wire);
    }
}

TEST(EneProtocol, ReadFailuresNameTheBlock) {
    const struct {
        const char* options;
        bool jig3;
        size_t blocksTaken;
        Fault fault;
        std::string text;
    } cases[] = {
        {"jig3,ene-fail-read=3", true, 3, Fault::Refused,
         "Block 3 of 512: the programmer answered 45h ('G' expected: the programmer could not "
         "read the block)"},
        // The third generation's JIG hangs before its answer to '?' ...
        {"jig3,ene-stall=3", true, 3, Fault::TimedOut,
         "Block 3 of 512: no answer from the programmer within 200 ms"},
        // ... the second's before the next block.
        {"jig2,ene-stall=2", false, 2, Fault::TimedOut,
         "Block 3 of 512: no answer from the programmer within 200 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options, 200ms);
        const ReadResult r = readAll(sim.link(), c.jig3);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->fault, c.fault);
        EXPECT_EQ(r.error->text(), c.text);
        EXPECT_EQ(r.data.size(), c.blocksTaken * kBlockSize);
    }
}

// --- write and verification ---

TEST(EneProtocol, ThirdGenerationWriteAndReadBackByteExact) {
    SimLink sim("jig3");
    const Bytes data = image(9);
    const auto written = writeAll(sim.link(), true, data);
    ASSERT_FALSE(written) << written->text();

    std::string expected = "KW";
    for (int block = 0; block < kBlockCount; ++block) {
        expected += text(Bytes(data.begin() + block * 256, data.begin() + (block + 1) * 256));
        if (block < kBlockCount - 1) expected += "N";
    }
    EXPECT_TRUE(sim.wire() == expected + "X");
    EXPECT_TRUE(sim.jig().eneFlash() == data);

    ASSERT_TRUE(startReadBack(sim.link()).ok());
    Bytes back;
    for (int block = 1; block <= kBlockCount; ++block) {
        const auto got = takeBlock(sim.link(), verifyStep(block));
        ASSERT_TRUE(got.ok()) << got.error().text();
        back.insert(back.end(), got->begin(), got->end());
        if (block < kBlockCount) {
            ASSERT_TRUE(nextReadBackBlock(sim.link(), verifyStep(block + 1)).ok());
        }
    }
    ASSERT_TRUE(endFlashOperation(sim.link()).ok());
    EXPECT_TRUE(back == data);
    EXPECT_EQ(sim.wire(), "KR" + repeat("R", 511) + "X");
}

TEST(EneProtocol, SecondGenerationSumsTheFlashLowByteFirst) {
    const struct {
        const char* options;
        bool equal;  // the JIG's sums are those of the image written
    } cases[] = {{"jig2", true}, {"jig2,ene-corrupt=1000", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options);
        const Bytes data = image(2);
        ASSERT_FALSE(writeAll(sim.link(), false, data));
        EXPECT_EQ(sim.wire().substr(0, 1), "W");
        FlashChecksum expected;
        expected.add(data.data(), data.size());
        std::vector<int> ticks;
        const auto sums = flashSums(sim.link(), [&](int t) { ticks.push_back(t); });
        ASSERT_TRUE(sums.ok()) << sums.error().text();
        EXPECT_EQ(sim.wire(), "S");
        EXPECT_EQ(sums->sum == expected.sum && sums->crc == expected.crc, c.equal);
        ASSERT_EQ(ticks.size(), 512u);
        EXPECT_EQ(ticks.front(), 1);
        EXPECT_EQ(ticks.back(), 512);
    }
}

TEST(EneProtocol, BlockAnswersThatRefuseTheWrite) {
    const struct {
        const char* options;
        bool jig3;
        std::optional<int> refusedAt;  // the block whose answer says no
    } cases[] = {
        {"jig3,ene-fail-write=2", true, 2},
        // The second generation's answers are not looked at.
        {"jig2,ene-fail-write=2", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options);
        const auto error = writeAll(sim.link(), c.jig3, image(1));
        if (!c.refusedAt) {
            EXPECT_FALSE(error) << error->text();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->fault, Fault::Refused);
        EXPECT_EQ(error->refusedByte, 'E');
        EXPECT_EQ(error->step, blockStep(*c.refusedAt));
    }
    // The padded last block of a short image: 'G' is the only good answer.
    SimLink sim("jig3");
    ASSERT_TRUE(startWrite(sim.link(), true).ok());
    ASSERT_TRUE(takeBlockRequest(sim.link(), blockStep(1)).ok());
    const Bytes padded(kBlockSize, 0xFF);
    ASSERT_TRUE(sendBlock(sim.link(), blockStep(1), padded.data()).ok());
    EXPECT_TRUE(takeLastBlockAnswer(sim.link(), true, blockStep(1)).ok());
}

// A stop ends a wait for what the JIG sends on its own, but not the wait for
// the JIG's request of a block whose command is out: the block's data must
// follow, or the closing bytes would be taken for it.
TEST(EneProtocol, AStopEndsReadWaitsButNotTheRequestOfABlock) {
    {
        SimLink sim("jig2,ene-stall=1", 10min);
        ASSERT_TRUE(startRead(sim.link(), false).ok());
        ASSERT_TRUE(takeBlock(sim.link(), blockStep(1)).ok());
        ASSERT_TRUE(nextBlock(sim.link(), blockStep(2)).ok());
        sim.stop = true;
        const auto start = std::chrono::steady_clock::now();
        const auto block = takeBlock(sim.link(), blockStep(2));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        ASSERT_FALSE(block.ok());
        EXPECT_EQ(block.error().text(), "Block 2 of 512: stopped, the program is closing");
    }
    {
        // With the stop already set: the controller's version (one short
        // read) and the request of the block whose command is out are taken.
        SimLink sim("jig3");
        sim.stop = true;
        const auto version = debugVersion(sim.link(), true);
        ASSERT_TRUE(version.ok()) << version.error().text();
        ASSERT_TRUE(startWrite(sim.link(), true).ok());
        EXPECT_TRUE(takeBlockRequest(sim.link(), blockStep(1)).ok());
    }
    {
        // The JIG hangs after block 1: the request for block 2 never comes;
        // the stop gives the wait a short grace, and it ends as stopped.
        SimLink sim("jig3,ene-stall-write=1", 300ms);
        ASSERT_TRUE(startWrite(sim.link(), true).ok());
        ASSERT_TRUE(takeBlockRequest(sim.link(), blockStep(1)).ok());
        const Bytes zeros(kBlockSize, 0);
        ASSERT_TRUE(sendBlock(sim.link(), blockStep(1), zeros.data()).ok());
        const Done answer = takeBlockAnswer(sim.link(), true, blockStep(1));
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.fault(), Fault::TimedOut);
        ASSERT_TRUE(nextBlock(sim.link(), blockStep(2)).ok());
        sim.stop = true;
        const Done request = takeBlockRequest(sim.link(), blockStep(2));
        ASSERT_FALSE(request.ok());
        EXPECT_EQ(request.fault(), Fault::Cancelled);
    }
}

}  // namespace
}  // namespace zjig::test
