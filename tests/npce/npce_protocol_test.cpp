// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI exchanges on a bare link to the simulated JIG, no window
// port: the bytes on the wire on both JIG generations, the answers, the step
// a failure names, and what a stop does to a block whose command is out.
#include "npce/npce_protocol.h"

#include <gtest/gtest.h>

#include "npce_test_support.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace npce;

constexpr auto kReadTimeout = 500ms;  // the mode's link read time-out

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
StepError refused(const std::string& step, uint8_t answer) {
    StepError e;
    e.step = step;
    e.fault = Fault::Refused;
    e.refusedByte = answer;
    return e;
}
std::string first(bool jig3, char command) {
    return jig3 ? std::string("N") + command : std::string(1, command);
}

struct Generation {
    const char* options;
    bool jig3;
};
const Generation kGenerations[] = {{"jig3", true}, {"jig2=NPCE", false}};

// A whole read, then an erase, a blank check, a whole write and its ending,
// as the Part's wire table gives them: only the first command of each
// sequence carries the prefix.
TEST(NpceProtocol, WholeReadAndWriteAreByteExactOnBothGenerations) {
    for (const auto& g : kGenerations) {
        SCOPED_TRACE(g.options);
        SimLink sim(g.options);
        Protocol wire(sim.link(), g.jig3, kReadTimeout);

        const FlashIdReply id = wire.identifyFlash();
        EXPECT_TRUE(id.accepted());
        EXPECT_EQ(id.answer().shown, "EF4012");
        ASSERT_TRUE(wire.sendResult('I').ok());
        EXPECT_EQ(sim.wire(), first(g.jig3, 'Z') + "I");

        const Bytes before = sim.jig().npceFlash();
        Bytes read;
        for (int block = 1; block <= kBlockCount; ++block) {
            ASSERT_TRUE(wire.askBlock(block == 1, blockStep(block)).ok());
            const auto data = wire.takeBlock(blockStep(block));
            ASSERT_TRUE(data.ok()) << data.error().text();
            read = read + *data;
        }
        const auto end = wire.endRead();
        ASSERT_TRUE(end.ok());
        EXPECT_EQ(*end, kStatusDone);
        EXPECT_TRUE(read == before);
        EXPECT_EQ(sim.wire(), first(g.jig3, 'r') + std::string(255, 'r') + "-");

        ASSERT_TRUE(wire.erase().ok());
        ASSERT_TRUE(wire.checkClear().ok());
        EXPECT_EQ(sim.wire(), first(g.jig3, 'e') + first(g.jig3, 'x'));

        const Bytes image = randomImage(kFlashSize, 21);
        std::string expected;
        for (int chunk = 1; chunk <= kChunkCount; ++chunk) {
            const auto ready = wire.askChunk(chunk == 1, chunkStep(chunk));
            ASSERT_TRUE(ready.ok()) << ready.error().text();
            ASSERT_EQ(*ready, kChunkReady);
            const Bytes data =
                slice(image, static_cast<size_t>(chunk - 1) * kChunkSize, kChunkSize);
            ASSERT_TRUE(wire.sendChunk(data.data(), chunkStep(chunk)).ok());
            const auto result = wire.takeChunkResult(chunkStep(chunk));
            ASSERT_TRUE(result.ok()) << result.error().text();
            EXPECT_NE(*result, kChunkFailed);
            expected += (chunk == 1 ? first(g.jig3, 'w') : "w") + text(data);
        }
        ASSERT_TRUE(wire.endWrite().ok());
        EXPECT_EQ(sim.wire(), expected + "\x07");
        EXPECT_TRUE(sim.jig().npceFlash() == image);
    }
}

// What the simulated flash can be made to answer, and the step each names.
TEST(NpceProtocol, AnswersThatSayNoAndSilenceNameTheirStep) {
    struct Case {
        const char* options;
        std::function<std::optional<StepError>(Protocol&)> run;
        Fault fault;
        uint8_t refusedByte;  // Refused only
        const char* text;
    };
    const auto erase = [](Protocol& w) -> std::optional<StepError> {
        if (Done d = w.erase(); !d) return d.error();
        return std::nullopt;
    };
    const auto clear = [&](Protocol& w) -> std::optional<StepError> {
        if (auto e = erase(w)) return e;
        if (Done d = w.checkClear(); !d) return d.error();
        return std::nullopt;
    };
    const auto readTo = [](int blocks) {
        return [blocks](Protocol& w) -> std::optional<StepError> {
            for (int b = 1; b <= blocks; ++b) {
                if (Done d = w.askBlock(b == 1, blockStep(b)); !d) return d.error();
                if (auto data = w.takeBlock(blockStep(b)); !data) return data.error();
            }
            return std::nullopt;
        };
    };
    const auto writeTo = [](int chunks) {
        return [chunks](Protocol& w) -> std::optional<StepError> {
            const Bytes data(kChunkSize, 0x5A);
            for (int c = 1; c <= chunks; ++c) {
                auto ready = w.askChunk(c == 1, chunkStep(c));
                if (!ready) return ready.error();
                if (*ready != kChunkReady) return refused(chunkStep(c), *ready);
                if (Done d = w.sendChunk(data.data(), chunkStep(c)); !d) return d.error();
                auto result = w.takeChunkResult(chunkStep(c));
                if (!result) return result.error();
                if (*result == kChunkFailed) return refused(chunkStep(c), *result);
            }
            return std::nullopt;
        };
    };
    const Case cases[] = {
        {"jig3,npce-stall-erase", erase, Fault::TimedOut, 0,
         "Erase: no answer from the programmer within 1000 ms"},
        {"jig3,npce-erase-fail", erase, Fault::Refused, 0, "Erase: the programmer answered 00h"},
        {"jig2=NPCE,npce-not-clear", clear, Fault::Refused, 0,
         "Check clear: the programmer answered 00h"},
        {"jig3,npce-stall-clear", clear, Fault::TimedOut, 0,
         "Check clear: no answer from the programmer within 1000 ms"},
        {"jig3,npce-stall-block=5", readTo(6), Fault::TimedOut, 0,
         "Block 6 of 256: no answer from the programmer within 1000 ms"},
        {"jig3,npce-not-ready=3", writeTo(3), Fault::Refused, 'E',
         "Chunk 3 of 512: the programmer answered 45h"},
        {"jig3,npce-fail-chunk=2", writeTo(2), Fault::Refused, 0,
         "Chunk 2 of 512: the programmer answered 00h"},
        {"jig3,npce-stall-chunk=4", writeTo(4), Fault::TimedOut, 0,
         "Chunk 4 of 512: no answer from the programmer within 1000 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Long enough for a busy machine's answers, short for the silent ones.
        SimLink sim(c.options, 1000ms);
        Protocol wire(sim.link(), std::string(c.options).rfind("jig3", 0) == 0, kReadTimeout);
        const auto error = c.run(wire);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->fault, c.fault);
        if (c.fault == Fault::Refused) {
            EXPECT_EQ(error->refusedByte, c.refusedByte);
        }
        EXPECT_EQ(error->text(), c.text);
        // A JIG that stayed silent gets only a short wait for the closing answers.
        EXPECT_EQ(wire.closingWaitIsShort(), c.fault == Fault::TimedOut);
    }
    {
        SimLink sim("jig3,npce=absent");
        Protocol wire(sim.link(), true, kReadTimeout);
        const FlashIdReply reply = wire.identifyFlash();
        EXPECT_FALSE(reply.fault.has_value());
        EXPECT_FALSE(reply.accepted());
        EXPECT_EQ(reply.answer().shown, "FFFFFF");
    }
    {
        SimLink sim("jig3,npce-end-fail");
        Protocol wire(sim.link(), true, kReadTimeout);
        ASSERT_TRUE(wire.askBlock(true, blockStep(1)).ok());
        ASSERT_TRUE(wire.takeBlock(blockStep(1)).ok());
        const auto end = wire.endRead();
        ASSERT_TRUE(end.ok());
        EXPECT_EQ(*end, kEndTimedOut);
    }
}

// Once a block's command is out, a stop lets the block finish: the write
// chunk's data and result, the read block's bytes. Only then do the closing
// bytes go, so they never land inside a block.
TEST(NpceProtocol, AStopNeverSplitsABlock) {
    {
        SimLink sim("jig3", 10min);
        Protocol wire(sim.link(), true, kReadTimeout);
        const Bytes data = randomImage(kChunkSize, 3);
        ASSERT_TRUE(wire.erase().ok());
        sim.wire();
        // The stop comes as 'w' goes out, before '*' is taken.
        sim.stop = true;
        const auto ready = wire.askChunk(true, chunkStep(1));
        ASSERT_TRUE(ready.ok()) << ready.error().text();
        EXPECT_EQ(*ready, kChunkReady);
        ASSERT_TRUE(wire.sendChunk(data.data(), chunkStep(1)).ok());
        const auto result = wire.takeChunkResult(chunkStep(1));
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_TRUE(wire.closingWaitIsShort());
        // Their answers get the short wait after a stop; whether they came
        // in it does not matter here.
        (void)wire.closeWrite();
        (void)wire.sendResult('O');
        EXPECT_EQ(sim.wire(), "Nw" + text(data) + "\x07O");
        EXPECT_TRUE(slice(sim.jig().npceFlash(), 0, kChunkSize) == data);
    }
    {
        SimLink sim("jig2=NPCE", 10min);
        Protocol wire(sim.link(), false, kReadTimeout);
        ASSERT_TRUE(wire.askBlock(true, blockStep(1)).ok());
        sim.stop = true;
        const auto block = wire.takeBlock(blockStep(1));
        ASSERT_TRUE(block.ok()) << block.error().text();
        EXPECT_TRUE(*block == slice(sim.jig().npceFlash(), 0, kBlockSize));
        (void)wire.closeRead();
        EXPECT_EQ(sim.wire(), "r-");
    }
}

// A JIG that stalls inside a block after a stop holds the stop for the short
// finish only, not for the user's ten-minute --timeout; a step that is not
// a block ends at once.
TEST(NpceProtocol, AStalledJigHoldsAStopOnlyBriefly) {
    struct Case {
        const char* options;
        std::function<std::optional<StepError>(Protocol&, std::atomic<bool>&)> run;
        const char* text;
    };
    const Case cases[] = {
        {"jig3,npce-stall-chunk=1",
         [](Protocol& w, std::atomic<bool>& stop) -> std::optional<StepError> {
             const Bytes data(kChunkSize, 0);
             if (auto r = w.askChunk(true, chunkStep(1)); !r || *r != kChunkReady)
                 return std::nullopt;
             if (!w.sendChunk(data.data(), chunkStep(1))) return std::nullopt;
             stop = true;
             auto result = w.takeChunkResult(chunkStep(1));
             return result ? std::nullopt : std::optional(result.error());
         },
         "Chunk 1 of 512: stopped, the program is closing"},
        {"jig3,npce-stall-block=1",
         [](Protocol& w, std::atomic<bool>& stop) -> std::optional<StepError> {
             if (!w.askBlock(true, blockStep(1)) || !w.takeBlock(blockStep(1))) return std::nullopt;
             if (!w.askBlock(false, blockStep(2))) return std::nullopt;
             stop = true;
             auto block = w.takeBlock(blockStep(2));
             return block ? std::nullopt : std::optional(block.error());
         },
         "Block 2 of 256: stopped, the program is closing"},
        {"jig3,npce-stall-erase",
         [](Protocol& w, std::atomic<bool>& stop) -> std::optional<StepError> {
             stop = true;
             Done erased = w.erase();
             return erased ? std::nullopt : std::optional(erased.error());
         },
         "Erase: stopped, the program is closing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options, 10min);
        Protocol wire(sim.link(), true, kReadTimeout);
        const auto start = std::chrono::steady_clock::now();
        const auto error = c.run(wire, sim.stop);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->fault, Fault::Cancelled);
        EXPECT_EQ(error->text(), c.text);
        // The closing bytes follow with their short waits.
        EXPECT_TRUE(wire.closingWaitIsShort());
        EXPECT_FALSE(wire.sendResult('O').ok());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1min);
    }
}

}  // namespace
}  // namespace zjig::test
