// SPDX-License-Identifier: GPL-3.0-or-later
// Two images of the same memory compared byte by byte: where they first
// differ, how many bytes differ, and which blocks hold a difference. What a
// verify after a write, a verify against a file and a second read report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zjig {

struct ImageDifference {
    size_t firstAddress = 0;  // the first byte that differs
    size_t count = 0;         // how many bytes differ
    // Where the two differ, as ranges of whole blocks [first, last], in order.
    std::vector<std::pair<size_t, size_t>> blockRanges;
    size_t blockCount = 0;  // blocks with at least one difference
};

// Nothing when the two are equal. Images of different sizes differ in every
// byte one has and the other has not.
std::optional<ImageDifference> compareImages(const uint8_t* a, size_t aSize, const uint8_t* b,
                                             size_t bSize, size_t blockSize);
inline std::optional<ImageDifference> compareImages(const std::vector<uint8_t>& a,
                                                    const std::vector<uint8_t>& b,
                                                    size_t blockSize) {
    return compareImages(a.data(), a.size(), b.data(), b.size(), blockSize);
}

// "differs at 0x01F40 in 3 bytes" as a reason and a memo line show it: the
// first address in hexadecimal and the count.
std::string differenceText(const ImageDifference& d);
// "0x00000-0x000FF, 0x01F00-0x01FFF (2 blocks)": the differing blocks' addresses.
std::string blockRangesText(const ImageDifference& d, size_t blockSize);

}  // namespace zjig
