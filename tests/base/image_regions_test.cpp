// SPDX-License-Identifier: GPL-3.0-or-later
// Where the chip and an image differ, as the line a technician reads before
// a write: the runs are exact at their edges, and the line picks the form
// that shows a small per-unit area about to change or about to be kept.
#include "base/image_regions.h"

#include <gtest/gtest.h>

namespace zjig::test {
namespace {

std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t first, size_t last) {
    for (size_t i = first; i <= last; ++i) bytes[i] ^= 0xFF;
    return bytes;
}

TEST(ImageRegions, RunsAlternateAndTheirEdgesAreExact) {
    const std::vector<uint8_t> chip(0x40000, 0x5A);
    const auto image = flipped(chip, 0x3F000, 0x3F0FF);
    const auto regions = imageRegions(chip, image);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].last, 0x3EFFFu);
    EXPECT_TRUE(regions[1].differs);
    EXPECT_EQ(regions[1].first, 0x3F000u);
    EXPECT_EQ(regions[1].last, 0x3F0FFu);
    EXPECT_EQ(regions[2].first, 0x3F100u);
    EXPECT_EQ(regions[2].last, 0x3FFFFu);
    // In 4 KB units one byte marks its whole unit.
    const auto units = imageRegions(chip, flipped(chip, 0x1234, 0x1234), 4096);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].first, 0x1000u);
    EXPECT_EQ(units[1].last, 0x1FFFu);
}

TEST(ImageRegions, TheLineNamesWhatChangesAndWhatIsKept) {
    const std::vector<uint8_t> chip(0x40000, 0x5A);
    std::vector<uint8_t> everythingButSerial = flipped(chip, 0, 0x3FFFF);
    for (size_t i = 0x3F000; i <= 0x3F0FF; ++i) everythingButSerial[i] = chip[i];
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        const char* text;
    } cases[] = {
        {"the same", chip, "equal"},
        {"only the serial area", flipped(chip, 0x3F000, 0x3F0FF), "differs in 0x3F000-0x3F0FF"},
        {"all but the serial area", everythingButSerial,
         "differs in 0x00000-0x3FFFF except 0x3F000-0x3F0FF, equal"},
        {"two areas far apart", flipped(flipped(chip, 0, 0xFF), 0x3F000, 0x3F0FF),
         "differs in 0x00000-0x000FF, 0x3F000-0x3F0FF"},
        {"a shorter image", std::vector<uint8_t>(chip.begin(), chip.begin() + 0x20000),
         "differs in 0x20000-0x3FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(regionsText(imageRegions(chip, c.image)), c.text);
    }
    std::vector<uint8_t> scattered = chip;
    for (size_t at = 0x100; at < 0x40000; at += 0x8000) scattered[at] ^= 1;
    EXPECT_EQ(regionsText(imageRegions(chip, scattered)),
              "differs in 8 regions from 0x00100 to 0x38100 (8 bytes)");
    EXPECT_EQ(regionsText(imageRegions({}, {})), "equal");
}

}  // namespace
}  // namespace zjig::test
