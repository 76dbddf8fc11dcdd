// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI flash as a chip driver on a bare link to the simulated
// JIG: identify, read a range, erase and blank-check, write a range, and the
// closing bytes on a failure path, each byte-exact on the wire.
#include "npce/npce_driver.h"

#include <gtest/gtest.h>

#include "npce_test_support.h"
#include "support/collected_blocks.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace npce;

constexpr auto kReadTimeout = 500ms;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(NpceDriver, IdentifiesReadsErasesAndWritesOnTheWire) {
    SimLink sim("jig3");
    NpceDriver chip(sim.link(), true, kReadTimeout);
    EXPECT_EQ(chip.shape().chipSize, kFlashSize);
    EXPECT_TRUE(chip.shape().canErase && chip.shape().canBlankCheck);

    std::string id;
    ASSERT_TRUE(chip.identify(id).ok());
    EXPECT_EQ(id, "EF4012");
    chip.endIdentify(true);
    EXPECT_EQ(sim.wire(), "NZI");

    // A range from the first block: three blocks, then the JIG's end.
    const Bytes flash = sim.jig().npceFlash();
    Collected three;
    ASSERT_TRUE(chip.read(0, 3 * kBlockSize, three.sink()).ok());
    ASSERT_TRUE(chip.endRead().ok());
    EXPECT_EQ(three.offsets, (std::vector<uint64_t>{0, 512, 1024}));
    EXPECT_TRUE(three.bytes == slice(flash, 0, 3 * kBlockSize));
    EXPECT_EQ(sim.wire(), "Nrrr-");

    // A sink that has nowhere to put a block ends the read after it.
    Collected one;
    one.keep = 1;
    ASSERT_TRUE(chip.read(0, kFlashSize, one.sink()).ok());
    chip.abortRead();
    EXPECT_EQ(one.offsets.size(), 1u);
    EXPECT_EQ(sim.wire(), "Nr-");

    ASSERT_TRUE(chip.erase().ok());
    ASSERT_TRUE(chip.blankCheck().ok());
    EXPECT_EQ(sim.wire(), "NeNx");

    // Two chunks written from the first; the rest of the flash stays erased.
    const Bytes image = randomImage(2 * kChunkSize, 5);
    Collected written;
    ASSERT_TRUE(chip.write(0, image.data(), image.size(), written.sink()).ok());
    ASSERT_TRUE(chip.endWrite().ok());
    chip.close(true);
    EXPECT_EQ(written.offsets, (std::vector<uint64_t>{0, 256}));
    EXPECT_EQ(sim.wire(),
              "Nw" + text(slice(image, 0, 256)) + "w" + text(slice(image, 256, 256)) + "\x07I");
    const Bytes after = sim.jig().npceFlash();
    EXPECT_TRUE(slice(after, 0, image.size()) == image);
    EXPECT_TRUE(slice(after, image.size(), kFlashSize - image.size()) ==
                Bytes(kFlashSize - image.size(), 0xFF));
}

// What the driver refuses before any byte goes out, and the failure paths'
// closing bytes: a block the JIG never sends, a chunk it cannot write, and
// another chip's ID.
TEST(NpceDriver, FailurePathsNameTheirStepAndCloseOnTheWire) {
    {
        SimLink sim("jig3");
        NpceDriver chip(sim.link(), true, kReadTimeout);
        Collected none;
        for (auto [offset, size] : {std::pair<uint64_t, uint64_t>{512, 512}, {0, 100}, {0, 0}})
            EXPECT_EQ(chip.read(offset, size, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(sim.wire(), "");
    }
    {
        SimLink sim("jig3,npce-id=C22012");
        NpceDriver chip(sim.link(), true, kReadTimeout);
        std::string id;
        const Done identified = chip.identify(id);
        ASSERT_FALSE(identified.ok());
        EXPECT_EQ(identified.error().step, kStepFlashId);
        EXPECT_EQ(id, "C22012");
        chip.endIdentify(false);
        EXPECT_EQ(sim.wire(), "NZO");
    }
    {
        SimLink sim("jig3,npce-stall-block=2", 300ms);
        NpceDriver chip(sim.link(), true, kReadTimeout);
        std::vector<StepError> closing;
        chip.onClosingProblem = [&](const StepError& e, bool) { closing.push_back(e); };
        Collected got;
        const Done read = chip.read(0, kFlashSize, got.sink());
        ASSERT_FALSE(read.ok());
        // The JIG falls silent once it has sent the second block.
        EXPECT_EQ(read.error().step, blockStep(3));
        EXPECT_EQ(read.fault(), Fault::TimedOut);
        EXPECT_EQ(got.offsets.size(), 2u);
        chip.abortRead();
        chip.close(false);
        EXPECT_EQ(sim.wire(), "Nrrr-O");
        // The silent JIG answers neither closing byte; the mode is told.
        EXPECT_EQ(closing.size(), 2u);
    }
    {
        SimLink sim("jig3,npce-fail-chunk=2");
        NpceDriver chip(sim.link(), true, kReadTimeout);
        const Bytes image = randomImage(4 * kChunkSize, 6);
        Collected sent;
        const Done written = chip.write(0, image.data(), image.size(), sent.sink());
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().step, chunkStep(2));
        EXPECT_EQ(written.fault(), Fault::Refused);
        EXPECT_TRUE(chip.notWritten());
        chip.abortWrite();
        chip.close(false);
        EXPECT_EQ(sim.wire(),
                  "Nw" + text(slice(image, 0, 256)) + "w" + text(slice(image, 256, 256)) + "\x07O");
    }
}

}  // namespace
}  // namespace zjig::test
