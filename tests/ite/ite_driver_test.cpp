// SPDX-License-Identifier: GPL-3.0-or-later
// The ITE flash as a chip driver on a bare link to the simulated JIG, on
// both generations: identify, read a range, erase, write a range, and the
// end byte on a failure path, each byte-exact on the wire.
#include "ite/ite_driver.h"

#include <gtest/gtest.h>

#include <memory>

#include "ite_test_support.h"
#include "support/collected_blocks.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace ite;

constexpr const char* kGenerations[] = {"jig2=ITE", "jig3"};

// A driver on the simulated JIG with the board's mapping sent, as APPLY
// leaves it; the wire starts afresh.
struct IteChip {
    explicit IteChip(const std::string& options,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : sim(options, timeout), chip(sim.link()) {
        jig3 = sim.jig().generation() == 3;
        chip.wire().jig3 = jig3;
        chip.onClosingProblem = [this](const StepError& e, bool) { closing.push_back(e); };
        const Selection contacts = applyRecord(kZtiRecord, Selection{}).selection;
        EXPECT_TRUE(enterSetup(chip.wire()).ok());
        for (const SetupItem& item : setupItems(contacts).items)
            EXPECT_TRUE(ITE_SendSetupItem(chip.wire(), item).ok());
        wire();
    }
    Bytes wire() { return sim.jig().takeHostBytes(); }
    Bytes flash() { return flashOf(sim.jig().targetMemory("ITE")); }

    SimLink sim;
    IteDriver chip;
    bool jig3 = true;
    std::vector<StepError> closing;
};

TEST(IteDriver, IdentifiesReadsErasesAndWritesOnTheWire) {
    for (const char* options : kGenerations) {
        SCOPED_TRACE(options);
        IteChip m(std::string(options) + ",ite-id=0x1234,ite-rev=5");
        const bool jig3 = m.jig3;
        std::string id;
        ASSERT_TRUE(m.chip.identify(id).ok());
        EXPECT_EQ(id, "1234");
        EXPECT_EQ(m.chip.identification().revision, 5);
        EXPECT_EQ(m.wire(), iteConnect(jig3) + iteCommand(jig3, {'A', 0}) +
                                iteCommand(jig3, {'R'}) + iteCommand(jig3, {'A', 1}) +
                                iteCommand(jig3, {'R'}) + iteCommand(jig3, {'A', 2}) +
                                iteCommand(jig3, {'R'}));

        // Three blocks from the first; a sink with nowhere to put a block
        // ends the read after it.
        const Bytes before = m.flash();
        ASSERT_TRUE(m.chip.connect(kStepReadConnect).ok());
        ASSERT_TRUE(m.chip.prepareRead().ok());
        Collected three;
        three.keep = 3;
        ASSERT_TRUE(m.chip.read(0, kFlashSize, three.sink()).ok());
        EXPECT_EQ(three.offsets, (std::vector<uint64_t>{0, 256, 512}));
        EXPECT_EQ(three.bytes, Bytes(before.begin(), before.begin() + 768));
        EXPECT_EQ(m.wire(), iteConnect(jig3) + readPreparation(jig3) +
                                repeatBytes(iteCommand(jig3, {'r'}), 3));

        // The erase, then two chunks from the write address 0.
        ASSERT_TRUE(m.chip.connect(kStepWriteConnect).ok());
        ASSERT_TRUE(m.chip.prepareWrite().ok());
        ASSERT_TRUE(m.chip.erase().ok());
        EXPECT_EQ(m.flash(), Bytes(kIteFlash, 0xFF));
        const Bytes image = iteImage(2 * kChunkSize, 7);
        Collected written;
        ASSERT_TRUE(m.chip.write(0, image.data(), image.size(), written.sink()).ok());
        m.chip.close(true);
        EXPECT_EQ(written.offsets, (std::vector<uint64_t>{0, 128}));
        EXPECT_EQ(m.wire(),
                  iteConnect(jig3) + writePreparation(jig3) + iteCommand(jig3, {'Y', 0, 0, 0}) +
                      iteCommand(jig3, Bytes{'w'} + Bytes(image.begin(), image.begin() + 128)) +
                      iteCommand(jig3, Bytes{'w'} + Bytes(image.begin() + 128, image.end())) +
                      Bytes{'I'});
        Bytes flash(kIteFlash, 0xFF);
        std::copy(image.begin(), image.end(), flash.begin());
        EXPECT_EQ(m.flash(), flash);
        EXPECT_TRUE(m.closing.empty());
    }
}

// What the driver refuses before any byte goes out, each failure's step,
// and the end byte after it.
TEST(IteDriver, FailurePathsNameTheirStepAndCloseOnTheWire) {
    {
        IteChip m("jig3");
        Collected none;
        const Bytes image(kChunkSize, 0);
        for (auto [offset, size] : {std::pair<uint64_t, uint64_t>{256, 256}, {0, 100}, {0, 0}})
            EXPECT_EQ(m.chip.read(offset, size, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(m.chip.write(128, image.data(), 128, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(m.chip.write(0, image.data(), 100, none.sink()).fault(), Fault::Refused);
        EXPECT_TRUE(m.wire().empty());
    }
    const Bytes image = iteImage(4 * kChunkSize, 2);
    struct Case {
        const char* options;
        bool write;
        const char* step;
        Fault fault;
        size_t passed;  // blocks or chunks handed to the sink
    } cases[] = {
        {"jig3,ite-bad-block=2", false, "Block 2", Fault::Refused, 1},
        {"jig2=ITE,ite-silent-in-block=3", false, "Block 3", Fault::TimedOut, 2},
        {"jig3,ite-refuse-chunk=3", true, "Chunk 3", Fault::Refused, 2},
        {"jig3,ite-refuse-address", true, kStepWriteAddress, Fault::Refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        IteChip m(c.options, 200ms);
        ASSERT_TRUE(m.chip.connect(kStepReadConnect).ok());
        Collected got;
        Done done;
        if (c.write) {
            ASSERT_TRUE(m.chip.prepareWrite().ok());
            ASSERT_TRUE(m.chip.erase().ok());
            done = m.chip.write(0, image.data(), image.size(), got.sink());
        } else {
            ASSERT_TRUE(m.chip.prepareRead().ok());
            done = m.chip.read(0, 4 * kBlockSize, got.sink());
        }
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().step, c.step);
        EXPECT_EQ(done.fault(), c.fault);
        EXPECT_EQ(got.offsets.size(), c.passed);
        m.wire();
        m.chip.close(false);
        EXPECT_EQ(m.wire(), Bytes{'O'});
    }
    {
        // Stopped: no block is begun, and a JIG that stays silent after the
        // end byte is given only a short grace, its silence reported.
        IteChip m("jig3,ite-silent-after-block=1", 10min);
        ASSERT_TRUE(m.chip.connect(kStepReadConnect).ok());
        ASSERT_TRUE(m.chip.prepareRead().ok());
        m.wire();
        Collected got;
        got.onFirst = [&] { m.sim.stop = true; };
        const Done read = m.chip.read(0, 4 * kBlockSize, got.sink());
        EXPECT_EQ(read.fault(), Fault::Cancelled);
        EXPECT_EQ(read.error().step, "Block 2");
        const auto start = std::chrono::steady_clock::now();
        m.chip.close(false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_EQ(m.wire(), iteCommand(true, {'r'}) + Bytes{'O'});
        ASSERT_EQ(m.closing.size(), 1u);
    }
}

}  // namespace
}  // namespace zjig::test
