// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX flash as a chip driver on a bare link to the simulated JIG:
// identify, read a range, write a range (the JIG erases first) and read it
// back, and the closing bytes on a failure path, byte-exact on the wire.
#include "kb901x_form/kb901x_driver.h"

#include <gtest/gtest.h>

#include "kb901x_form/kb901x_commands.h"
#include "support/collected_blocks.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace kb901x_form;

std::string text(const uint8_t* bytes, size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

Bytes pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

TEST(EneDriver, IdentifiesReadsWritesAndReadsBackOnTheWire) {
    const struct {
        const char* options;
        bool jig3;
        std::string identify, readThree;
    } cases[] = {
        {"jig3", true, "KV", "KR?N?N?X"},
        {"jig2", false, "V", "RNNX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options);
        Kb901xDriver chip(sim.link(), c.jig3);
        EXPECT_EQ(chip.shape().chipSize, kFlashSize);
        EXPECT_FALSE(chip.shape().canErase) << "the write erases the flash itself";

        std::string id;
        ASSERT_TRUE(chip.identify(id).ok());
        EXPECT_EQ(id, "12");
        EXPECT_EQ(sim.wire(), c.identify);

        const Bytes flash = pattern(kFlashSize, 3);
        ASSERT_TRUE(sim.jig().setEneFlash(flash));
        Collected three;
        ASSERT_TRUE(chip.read(0, 3 * kBlockSize, three.sink()).ok());
        ASSERT_TRUE(chip.endRead().ok());
        EXPECT_TRUE(three.bytes == Bytes(flash.begin(), flash.begin() + 3 * kBlockSize));
        EXPECT_EQ(sim.wire(), c.readThree);
    }

    // Third generation: two blocks written after the JIG's erase, read back.
    SimLink sim("jig3");
    Kb901xDriver chip(sim.link(), true);
    const Bytes image = pattern(2 * kBlockSize, 9);
    ASSERT_TRUE(chip.startWrite().ok());
    Collected sent;
    ASSERT_TRUE(chip.write(0, image.data(), image.size(), sent.sink()).ok());
    ASSERT_TRUE(chip.endRead().ok());
    EXPECT_EQ(sent.offsets.size(), 2u);
    EXPECT_TRUE(sim.wire() ==
                "KW" + text(image.data(), 256) + "N" + text(image.data() + 256, 256) + "X");
    Collected back;
    ASSERT_TRUE(chip.readBack(2 * kBlockSize, back.sink()).ok());
    ASSERT_TRUE(chip.endRead().ok());
    chip.close(true);
    EXPECT_TRUE(back.bytes == image);
    EXPECT_EQ(sim.wire(), "KRRXI");
    const Bytes after = sim.jig().eneFlash();
    EXPECT_TRUE(Bytes(after.begin(), after.begin() + image.size()) == image);
    EXPECT_TRUE(Bytes(after.begin() + image.size(), after.end()) ==
                Bytes(kFlashSize - image.size(), kPadByte));
}

TEST(EneDriver, FailurePathsNameTheirBlockAndCloseOnTheWire) {
    {
        SimLink sim("jig3");
        Kb901xDriver chip(sim.link(), true);
        Collected none;
        EXPECT_EQ(chip.read(256, 256, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(chip.read(0, 100, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(chip.erase().fault(), Fault::Refused);
        EXPECT_EQ(sim.wire(), "");
    }
    {
        // The JIG could not read block 3: the read ends there, 'X' and 'O' follow.
        SimLink sim("jig3,ene-fail-read=3", 300ms);
        Kb901xDriver chip(sim.link(), true);
        Collected got;
        const Done read = chip.read(0, kFlashSize, got.sink());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().step, blockStep(3));
        EXPECT_EQ(read.fault(), Fault::Refused);
        EXPECT_EQ(got.offsets.size(), 3u);
        chip.abortRead();
        chip.close(false);
        EXPECT_EQ(sim.wire(), "KR?N?N?XO");
    }
    {
        // A sink with nowhere to put block 2 ends the read before its state.
        SimLink sim("jig3");
        Kb901xDriver chip(sim.link(), true);
        Collected two;
        two.keep = 2;
        ASSERT_TRUE(chip.read(0, kFlashSize, two.sink()).ok());
        chip.abortRead();
        EXPECT_EQ(sim.wire(), "KR?NX");
    }
    {
        // Block 2 of a write refused ('E'): the write ends there.
        SimLink sim("jig3,ene-fail-write=2", 300ms);
        Kb901xDriver chip(sim.link(), true);
        const Bytes image = pattern(4 * kBlockSize, 1);
        ASSERT_TRUE(chip.startWrite().ok());
        Collected sent;
        const Done written = chip.write(0, image.data(), image.size(), sent.sink());
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().step, blockStep(2));
        EXPECT_EQ(written.fault(), Fault::Refused);
        chip.abortRead();
        chip.close(false);
        EXPECT_TRUE(sim.wire() ==
                    "KW" + text(image.data(), 256) + "N" + text(image.data() + 256, 256) + "XO");
    }
}

}  // namespace
}  // namespace zjig::test
