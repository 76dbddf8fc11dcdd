// SPDX-License-Identifier: GPL-3.0-or-later
// The EDID EEPROM as a chip driver on a bare link to the simulated JIG: no
// ID, the whole EEPROM read and written in one transfer each, the status
// pair that refuses, and the result byte on a failure path, byte-exact.
#include "edid/edid_driver.h"

#include <gtest/gtest.h>

#include "edid/edid_commands.h"
#include "support/collected_blocks.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace edid;

Bytes pattern(uint8_t seed) {
    Bytes b(kEepromSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
    return b;
}

TEST(EdidDriver, ReadsAndWritesTheWholeEepromOnTheWire) {
    SimLink sim("jig3");
    EdidDriver chip(sim.link(), true);
    EXPECT_EQ(chip.shape().chipSize, kEepromSize);
    EXPECT_FALSE(chip.shape().canErase);
    std::string id = "before";
    ASSERT_TRUE(chip.identify(id).ok());
    EXPECT_EQ(id, "") << "an EEPROM answers no ID";
    EXPECT_EQ(sim.wire(), "");

    const Bytes image = pattern(3);
    Collected sent;
    ASSERT_TRUE(chip.write(0, image.data(), image.size(), sent.sink()).ok());
    EXPECT_EQ(sim.wire(), "Ew" + std::string(image.begin(), image.end()));
    Collected back;
    ASSERT_TRUE(chip.read(0, kEepromSize, back.sink()).ok());
    chip.close(true);
    EXPECT_TRUE(back.bytes == image);
    EXPECT_EQ(back.offsets, (std::vector<uint64_t>{0}));
    EXPECT_EQ(sim.wire(), "ErI");
}

TEST(EdidDriver, RefusalsAndFailuresNameTheirStep) {
    {
        SimLink sim("jig3");
        EdidDriver chip(sim.link(), true);
        Collected none;
        EXPECT_EQ(chip.read(0, 128, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(chip.read(16, 256, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(sim.wire(), "");
    }
    {
        // A panel whose write protection is held: the status says ER.
        SimLink sim("jig3,edid-wp");
        EdidDriver chip(sim.link(), true);
        const Bytes image = pattern(5);
        Collected sent;
        const Done written = chip.write(0, image.data(), image.size(), sent.sink());
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().step, kStepWriteStatus);
        EXPECT_EQ(chip.status(), EepromStatus::Error);
        chip.close(false);
        EXPECT_EQ(sim.wire(), "Ew" + std::string(image.begin(), image.end()) + "O");
    }
    {
        // A JIG that stays silent during the read: the exchange fails, the
        // status stays as it was not given.
        SimLink sim("jig3,edid-silent-read=100", 200ms);
        EdidDriver chip(sim.link(), true);
        Collected got;
        const Done read = chip.read(0, kEepromSize, got.sink());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().step, kStepRead);
        EXPECT_EQ(read.fault(), Fault::TimedOut);
        EXPECT_EQ(chip.status(), EepromStatus::Ok);
        EXPECT_TRUE(got.offsets.empty());
    }
}

}  // namespace
}  // namespace zjig::test
