// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx flash as a chip driver on a bare link to the simulated JIG:
// identify on both generations, read a range of the main area and the INFO
// area, erase, write a range with its padded last chunk, and the failure
// paths' closing bytes, each byte-exact on the wire.
#include "mec16xx/mec16xx_driver.h"

#include <gtest/gtest.h>

#include "support/collected_blocks.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace mec16xx;
using Bytes = std::vector<uint8_t>;
using Step = MecDriver::EraseStep;

constexpr const char* kTarget = "MEC16xx";

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes slice(const Bytes& from, size_t at, size_t n) {
    return Bytes(from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + n));
}
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// A driver on the simulated JIG, its generation told as the press tells it.
struct MecChip {
    explicit MecChip(const std::string& options,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : sim(options, timeout), chip(sim.link()) {
        chip.wire().jig3 = options.rfind("jig2", 0) != 0;
        chip.onClosingProblem = [this](const StepError& e, bool) { closing.push_back(e); };
    }
    // The registers the press writes before a read or a write.
    void prepare(uint32_t mode) {
        ASSERT_TRUE(writeRegister(chip.wire(), kRegEnable, kEnableOn).ok());
        ASSERT_TRUE(writeRegister(chip.wire(), kRegMode, mode).ok());
        if (mode == kModeProgram) {
            ASSERT_TRUE(writeRegister(chip.wire(), kRegAddress, kProgramFromStart).ok());
        }
        sim.wire();
    }
    Bytes memory() { return sim.jig().targetMemory(kTarget); }

    SimLink sim;
    MecDriver chip;
    std::vector<StepError> closing;
};

TEST(MecDriver, IdentifiesOnBothGenerations) {
    for (auto [options, wire] : {std::pair{"jig3", "SRJXJ1Mj"}, std::pair{"jig2=V42", "1j"}}) {
        SCOPED_TRACE(options);
        MecChip m(options);
        std::string id;
        ASSERT_TRUE(m.chip.identify(id).ok());
        EXPECT_EQ(id, "5A16 C307h");
        EXPECT_EQ(m.sim.wire(), wire);
        // The erase's and the write's form, whatever the JIG.
        EXPECT_TRUE(m.chip.readId(true).whole());
        EXPECT_EQ(m.sim.wire(), "1j");
        m.chip.close(true);
        EXPECT_EQ(m.sim.wire(), m.chip.wire().jig3 ? "IJ1JS" : "I0");
        EXPECT_TRUE(m.closing.empty());
    }
    MecChip absent("jig3,mec=absent");
    std::string id;
    const Done refused = absent.chip.identify(id);
    EXPECT_EQ(refused.fault(), Fault::Refused);
    EXPECT_EQ(refused.error().step, kStepIdRead);
    EXPECT_EQ(id, "FFFF FFFFh");
}

// A range of the main area from its block, the INFO area after it, and a
// sink with nowhere to put a block.
TEST(MecDriver, ReadsARangeAndTheInfoArea) {
    MecChip m("jig3");
    m.prepare(kModeRead);
    const Bytes memory = m.memory();
    Collected three;
    ASSERT_TRUE(m.chip.read(3 * kBlockSize, 3 * kBlockSize, three.sink()).ok());
    ASSERT_TRUE(m.chip.endRead().ok());
    EXPECT_EQ(three.offsets, (std::vector<uint64_t>{3072, 4096, 5120}));
    EXPECT_TRUE(three.bytes == slice(memory, 3 * kBlockSize, 3 * kBlockSize));
    EXPECT_EQ(m.sim.wire(), "MR000C00NNX");

    Collected info;
    ASSERT_TRUE(m.chip.readInfo(info.sink()).ok());
    ASSERT_TRUE(m.chip.endRead().ok());
    EXPECT_EQ(info.offsets, (std::vector<uint64_t>{kMainSize, kMainSize + kBlockSize}));
    EXPECT_TRUE(info.bytes == slice(memory, kMainSize, kInfoSize));
    EXPECT_EQ(m.sim.wire(), "MR040000NX");

    Collected one;
    one.keep = 1;
    ASSERT_TRUE(m.chip.read(0, kMainSize, one.sink()).ok());
    m.chip.abortRead();
    EXPECT_EQ(one.offsets.size(), 1u);
    EXPECT_EQ(m.sim.wire(), "MR000000X");
}

// The erase reports its steps in order; the write takes whole chunks, then
// the padded last one on the same stream.
TEST(MecDriver, ErasesAndWritesARange) {
    MecChip m("jig3");
    std::vector<Step> steps;
    m.chip.onEraseStep = [&](Step s) { steps.push_back(s); };
    ASSERT_TRUE(m.chip.erase().ok());
    EXPECT_EQ(steps,
              (std::vector<Step>{Step::Enabled, Step::EraseMode, Step::EraseSent, Step::Erased,
                                 Step::FinishMode, Step::IdleMode, Step::Disabled}));
    EXPECT_EQ(m.sim.wire(), "MwFF391000000001MwFF390800000107MwFF390400F80000" +
                                std::string("MrFF390CMrFF390CMrFF390C") +
                                "MwFF390800000100MwFF390800000000MwFF391000000000");
    EXPECT_TRUE(slice(m.memory(), 0, kMainSize) == Bytes(kMainSize, 0xFF));

    m.prepare(kModeProgram);
    const Bytes image = pattern(2 * kChunkSize + 10, 3);
    Collected written;
    ASSERT_TRUE(m.chip.write(0, image.data(), 2 * kChunkSize, written.sink()).ok());
    EXPECT_EQ(written.offsets, (std::vector<uint64_t>{0, 256}));
    Bytes last(kChunkSize, kPadByte);
    std::copy(image.begin() + 2 * kChunkSize, image.end(), last.begin());
    int ready = 0;
    ASSERT_TRUE(m.chip.writeLastChunk(last.data(), [&] { ++ready; }).ok());
    EXPECT_EQ(ready, 1);
    m.chip.endWrite();
    EXPECT_EQ(m.sim.wire(), "W" + text(slice(image, 0, 256)) + "N" + text(slice(image, 256, 256)) +
                                "N" + text(last) + "X");
    Bytes flash(kMainSize, 0xFF);
    std::copy(image.begin(), image.end(), flash.begin());
    EXPECT_TRUE(slice(m.memory(), 0, kMainSize) == flash);
}

// What the driver refuses before any byte goes out.
TEST(MecDriver, RefusesRangesTheChipCannotTake) {
    MecChip m("jig3");
    Collected none;
    const Bytes image(kChunkSize, 0);
    for (auto [offset, size] : {std::pair<uint64_t, uint64_t>{100, kBlockSize},
                                {0, 0},
                                {0, 1000},
                                {kMainSize - kBlockSize, 2 * kBlockSize}})
        EXPECT_EQ(m.chip.read(offset, size, none.sink()).fault(), Fault::Refused);
    EXPECT_EQ(m.chip.write(kChunkSize, image.data(), kChunkSize, none.sink()).fault(),
              Fault::Refused);
    EXPECT_EQ(m.chip.write(0, image.data(), 100, none.sink()).fault(), Fault::Refused);
    EXPECT_EQ(m.sim.wire(), "");
    EXPECT_TRUE(none.offsets.empty());
}

// The failure paths: each names its step, and the closing bytes still go.
TEST(MecDriver, FailurePathsNameTheirStepAndCloseOnTheWire) {
    {
        // A block with a bad status reaches the sink, then ends the read.
        MecChip m("jig3,mec-fail-block=2");
        m.prepare(kModeRead);
        Collected got;
        const Done read = m.chip.read(0, 4 * kBlockSize, got.sink());
        EXPECT_EQ(read.fault(), Fault::Refused);
        EXPECT_EQ(read.error().step, "Block 2 of 192");
        EXPECT_EQ(read.error().refusedByte, 0);
        EXPECT_FALSE(m.chip.stopped());
        EXPECT_EQ(got.offsets.size(), 2u);
        m.chip.abortRead();
        m.chip.close(false);
        EXPECT_EQ(m.sim.wire(), "MR000000NXOJ1JS");
    }
    {
        // The JIG falls silent after the first block: every closing step
        // that waits for an answer is reported.
        MecChip m("jig3,mec-stall-block=1", 300ms);
        m.prepare(kModeRead);
        Collected got;
        const Done read = m.chip.read(0, 4 * kBlockSize, got.sink());
        EXPECT_EQ(read.fault(), Fault::TimedOut);
        EXPECT_EQ(read.error().step, "Block 2 of 192");
        m.chip.abortRead();
        m.chip.close(false);
        EXPECT_EQ(m.sim.wire(), "MR000000NXOJ1JS");
        ASSERT_EQ(m.closing.size(), 3u);
        EXPECT_EQ(m.closing[0].step, "Indicate ERROR");
        EXPECT_EQ(m.closing[2].step, kStepSpiOn);
    }
    {
        // A stop seen after the first block ends the read there, the block
        // in hand named: no 'N' goes out.
        MecChip m("jig3");
        m.prepare(kModeRead);
        Collected got;
        got.onFirst = [&] { m.sim.stop = true; };
        const Done read = m.chip.read(0, 3 * kBlockSize, got.sink());
        EXPECT_EQ(read.fault(), Fault::Cancelled);
        EXPECT_EQ(read.error().step, "Block 1 of 192");
        EXPECT_TRUE(m.chip.stopped());
        m.chip.abortRead();
        EXPECT_EQ(m.sim.wire(), "MR000000X");
    }
    {
        // A chunk the JIG did not program: Refused with its answer, the
        // chunks after it never sent.
        MecChip m("jig3,mec-fail-chunk=2");
        m.prepare(kModeProgram);
        const Bytes image = pattern(4 * kChunkSize, 9);
        Collected sent;
        const Done written = m.chip.write(0, image.data(), image.size(), sent.sink());
        EXPECT_EQ(written.fault(), Fault::Refused);
        EXPECT_EQ(written.error().step, "Chunk 2 of 768");
        EXPECT_EQ(written.error().refusedByte, 'E');
        EXPECT_FALSE(m.chip.stopped());
        m.chip.endWrite();
        m.chip.close(false);
        EXPECT_EQ(m.sim.wire(),
                  "W" + text(slice(image, 0, 256)) + "N" + text(slice(image, 256, 256)) + "XOJ1JS");
    }
    {
        // An erase that does not end: the step after the last reported.
        MecChip m("jig3,mec-busy=never", 300ms);
        std::vector<Step> steps;
        m.chip.onEraseStep = [&](Step s) { steps.push_back(s); };
        const Done erased = m.chip.erase(true);
        EXPECT_EQ(erased.fault(), Fault::TimedOut);
        EXPECT_EQ(erased.error().step, kStepErase);
        EXPECT_EQ(steps.back(), Step::EraseSent);
        m.sim.wire();
        m.chip.close(false);
        EXPECT_EQ(m.sim.wire(), "OJ1JS");
    }
}

}  // namespace
}  // namespace zjig::test
