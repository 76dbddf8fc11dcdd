// SPDX-License-Identifier: GPL-3.0-or-later
// What a session tells its window's map of the chip: blocks take the colour
// of all their bytes, however the JIG's blocks and chunks cut them, and
// nothing beyond the chip reaches the map (a read of the MEC's INFO area
// runs past the main flash).
#include <gtest/gtest.h>

#include <vector>

#include "base/modes.h"
#include "session/session_core.h"
#include "support/mode_context.h"
#include "support/recorder_port.h"

namespace zjig::test {
namespace {

class FlashMapFeed : public ::testing::Test {
  protected:
    RecorderPort port;
    // The ENE's 128 KB in 32 blocks of 4 KB.
    SessionCore core{modeContext({}, port), modeById("kb901x_form"), 64};
    const std::string window = modeById("kb901x_form").window;

    void pass(uint64_t offset, size_t count, uint8_t value) {
        const std::vector<uint8_t> bytes(count, value);
        core.mapPassed(offset, bytes.data(), bytes.size());
    }
};

TEST_F(FlashMapFeed, ABlockIsBlankOrZeroOnlyWhenEveryPieceOfItIs) {
    core.mapBegin("dump.bin");
    EXPECT_EQ(port.flashMapPicture(window), std::string(32, '.'));
    EXPECT_EQ(port.flashMapFile(window), "dump.bin");
    // Block 0 in 256-byte pieces, all FFh; block 1 FFh then 00h; block 2
    // all 00h in one piece; block 3 one piece across two blocks, data.
    for (size_t at = 0; at < 4096; at += 256) pass(at, 256, 0xFF);
    pass(4096, 2048, 0xFF);
    pass(4096 + 2048, 2048, 0x00);
    pass(8192, 4096, 0x00);
    pass(12288, 8192, 0x5A);
    EXPECT_EQ(port.flashMapPicture(window).substr(0, 6), "FD0DD.");

    core.mapDiffers(8192 + 5, 1);
    EXPECT_EQ(port.flashMapPicture(window).substr(0, 6), "FDXDD.");
    // A block found different stays red when more of it passes.
    pass(8192, 256, 0x00);
    EXPECT_EQ(port.flashMapPicture(window)[2], 'X');

    // Past the chip nothing is shown; a pass that runs over its end shows
    // the part on the chip.
    pass(131072 - 4096, 8192, 0x00);
    EXPECT_EQ(port.flashMapPicture(window).back(), '0');
    EXPECT_EQ(port.flashMapPicture(window).size(), 32u);

    // A new pass empties the map.
    core.mapBegin("image.bin");
    EXPECT_EQ(port.flashMapPicture(window), std::string(32, '.'));
    EXPECT_EQ(port.flashMapFile(window), "image.bin");
}

}  // namespace
}  // namespace zjig::test
