// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton controller's flash over JTAG as a chip driver on a bare link to
// the simulated JIG, after the routing and the script have prepared it:
// identify, read a range, erase, write a range, and the buzzer's close on a
// failure path, byte-exact on the wire.
#include "nuvoton_jtag_form/nuvjtag_driver.h"

#include <gtest/gtest.h>

#include "nuvjtag_test_support.h"
#include "support/collected_blocks.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace nuvoton_jtag_form;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes flashOf(SimLink& sim) { return sim.jig().targetMemory(kNuvTarget); }

// The routing, the controller's ID (through the driver) and the script, as
// the check does them; the ID found.
std::string prepare(SimLink& sim, NuvJtagDriver& chip) {
    EXPECT_TRUE(resetRouting(sim.link()).ok());
    EXPECT_TRUE(writeRouting(sim.link(), routingFor(true)).ok());
    std::string id;
    const Done identified = chip.identify(id);
    EXPECT_TRUE(identified.ok()) << identified.error().text();
    const Bytes script = readBytes(sampleFirmwareDir() + "NUVOTON.vss");
    const ScriptParse parsed = parseScript(script.data(), script.size());
    EXPECT_FALSE(parsed.refusal);
    for (const ScriptCommand& c : parsed.script.commands)
        EXPECT_TRUE(sendScriptCommand(sim.link(), c, scriptStep(c.line)).ok());
    sim.wire();
    return id;
}

TEST(NuvJtagDriver, IdentifiesAndReadsARangeOnTheWire) {
    SimLink sim("jig3");
    NuvJtagDriver chip(sim.link(), false);
    EXPECT_EQ(chip.shape().chipSize, kFlashSize);
    EXPECT_TRUE(chip.shape().canErase);
    // The controller answers its JTAG ID through the routing.
    EXPECT_EQ(prepare(sim, chip), "0FE2201F");

    const Bytes flash = flashOf(sim);
    Collected two;
    ASSERT_TRUE(chip.read(0, 2 * kPageSize, two.sink()).ok());
    EXPECT_EQ(two.offsets, (std::vector<uint64_t>{0, 256}));
    EXPECT_TRUE(two.bytes == Bytes(flash.begin(), flash.begin() + 2 * kPageSize));
    EXPECT_EQ(sim.wire(), "JRJR");
}

// The helper counts pages from the first after the script's replay: the
// write and its read-back on a freshly prepared controller.
TEST(NuvJtagDriver, ErasesWritesAndReadsBackOnTheWire) {
    SimLink sim("jig3");
    NuvJtagDriver chip(sim.link(), false);
    prepare(sim, chip);
    std::vector<int> sectors;
    ASSERT_TRUE(chip.eraseSectors([&](int s, const SectorErase&) { sectors.push_back(s); }).ok());
    EXPECT_EQ(sectors.size(), static_cast<size_t>(kSectorCount));
    EXPECT_EQ(flashOf(sim), Bytes(kFlashSize, kPadByte));
    sim.wire();

    const Bytes image = randomImage(2 * kPageSize, 8);
    ASSERT_TRUE(chip.prepareWrite().ok());
    Collected sent;
    ASSERT_TRUE(chip.write(0, image.data(), image.size(), sent.sink()).ok());
    EXPECT_EQ(sent.offsets.size(), 2u);
    const Bytes after = flashOf(sim);
    EXPECT_TRUE(Bytes(after.begin(), after.begin() + image.size()) == image);
    sim.wire();
    Collected back;
    ASSERT_TRUE(chip.readBack(2 * kPageSize, back.sink()).ok());
    EXPECT_TRUE(back.bytes == image);
    EXPECT_EQ(sim.wire(), "JRJR");
    chip.close(true);
    EXPECT_EQ(sim.wire(), text(commandBytes(Command::BUZ_OK)));
}

TEST(NuvJtagDriver, FailurePathsNameTheirStepAndCloseOnTheWire) {
    {
        SimLink sim("jig3");
        NuvJtagDriver chip(sim.link(), false);
        Collected none;
        EXPECT_EQ(chip.read(256, 256, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(chip.read(0, 100, none.sink()).fault(), Fault::Refused);
        EXPECT_EQ(sim.wire(), "");
    }
    {
        // A flash that stays busy: the erase ends at its first sector.
        SimLink sim("jig3,nuv-busy=forever", 300ms);
        NuvJtagDriver chip(sim.link(), false);
        prepare(sim, chip);
        const Done erased = chip.erase();
        ASSERT_FALSE(erased.ok());
        EXPECT_EQ(erased.error().step, sectorStep(0));
        EXPECT_EQ(erased.fault(), Fault::Refused);
        EXPECT_TRUE(chip.lastErase().stillBusy);
        sim.wire();
        chip.close(false);
        EXPECT_EQ(sim.wire(), text(commandBytes(Command::BUZ_ER)));
    }
}

}  // namespace
}  // namespace zjig::test
