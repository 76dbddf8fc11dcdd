// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/image_compare.h"

#include <algorithm>

#include "base/hex_text.h"

namespace zjig {

namespace {
std::string address(size_t at) { return "0x" + upperHex(static_cast<uint32_t>(at), 5); }
}  // namespace

std::optional<ImageDifference> compareImages(const uint8_t* a, size_t aSize, const uint8_t* b,
                                             size_t bSize, size_t blockSize) {
    // A zero block size is taken as 1, so each byte is its own block and the division below never
    // divides by zero.
    if (blockSize == 0) blockSize = 1;
    const size_t common = std::min(aSize, bSize);
    const size_t whole = std::max(aSize, bSize);
    ImageDifference d;
    bool any = false;
    size_t lastBlock = 0;
    for (size_t i = 0; i < whole; ++i) {
        // Beyond the shorter image every byte counts as a difference, so images of 10 and 12 bytes
        // differ in at least 2 bytes.
        if (i < common && a[i] == b[i]) continue;
        if (!any) d.firstAddress = i;
        ++d.count;
        const size_t block = i / blockSize;
        if (!any || block != lastBlock) {
            ++d.blockCount;
            // Adjacent blocks extend the last range: with blocks of 256, differences at 0x10,
            // 0x110 and 0x300 fall in blocks 0, 1 and 3, giving ranges [0,1] and [3,3] and a
            // blockCount of 3.
            if (any && block == lastBlock + 1)
                d.blockRanges.back().second = block;
            else
                d.blockRanges.emplace_back(block, block);
            lastBlock = block;
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return d;
}

std::string differenceText(const ImageDifference& d) {
    return "differs at " + address(d.firstAddress) + " in " + std::to_string(d.count) +
           (d.count == 1 ? " byte" : " bytes");
}

std::string blockRangesText(const ImageDifference& d, size_t blockSize) {
    std::string text;
    for (const auto& [first, last] : d.blockRanges) {
        if (!text.empty()) text += ", ";
        // Each range ends at the last byte of its last block: [0,1] with blocks of 256 shows as
        // 0x00000-0x001FF.
        text += address(first * blockSize) + "-" + address((last + 1) * blockSize - 1);
    }
    return text + " (" + std::to_string(d.blockCount) +
           (d.blockCount == 1 ? " block)" : " blocks)");
}

}  // namespace zjig
