// SPDX-License-Identifier: GPL-3.0-or-later
// Where two images differ, as a verify reports it.
#include "base/image_compare.h"

#include <gtest/gtest.h>

namespace zjig::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ImageCompare, EqualImagesHaveNoDifference) {
    const Bytes a(1024, 0x5A);
    EXPECT_FALSE(compareImages(a, a, 256));
    EXPECT_FALSE(compareImages(Bytes{}, Bytes{}, 256));
}

TEST(ImageCompare, FirstAddressCountAndBlockRanges) {
    Bytes a(8 * 256, 0xFF);
    Bytes b = a;
    b[0x1F4] ^= 1;  // block 1
    b[0x1F5] ^= 1;
    b[0x200] ^= 1;  // block 2, next to block 1
    b[0x6FF] ^= 1;  // block 6
    const auto d = compareImages(a, b, 256);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->firstAddress, 0x1F4u);
    EXPECT_EQ(d->count, 4u);
    EXPECT_EQ(d->blockCount, 3u);
    ASSERT_EQ(d->blockRanges.size(), 2u);
    EXPECT_EQ(d->blockRanges[0], std::make_pair(size_t{1}, size_t{2}));
    EXPECT_EQ(d->blockRanges[1], std::make_pair(size_t{6}, size_t{6}));
    EXPECT_EQ(differenceText(*d), "differs at 0x001F4 in 4 bytes");
    EXPECT_EQ(blockRangesText(*d, 256), "0x00100-0x002FF, 0x00600-0x006FF (3 blocks)");
}

// A shorter image differs in every byte it lacks: a verify never calls a
// short file equal to the flash it is the start of.
TEST(ImageCompare, ASizeDifferenceIsADifference) {
    const Bytes a(512, 0x11);
    const Bytes b(256, 0x11);
    const auto d = compareImages(a, b, 256);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->firstAddress, 256u);
    EXPECT_EQ(d->count, 256u);
    EXPECT_EQ(blockRangesText(*d, 256), "0x00100-0x001FF (1 block)");
}

}  // namespace
}  // namespace zjig::test
