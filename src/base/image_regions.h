// SPDX-License-Identifier: GPL-3.0-or-later
// Where the chip and the image about to replace it differ, as a technician
// reads it before a write: "differs in 0x3F000-0x3F0FF" shows that a per-unit
// area (a serial number, an INFO block, an EDID serial) is about to be lost;
// "differs in 0x00000-0x1FFFF except 0x1F000-0x1F0FF, equal" that it is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zjig {

// A run of bytes [first, last] that differ, or that are equal, as a whole.
struct ImageRegion {
    uint64_t first = 0;
    uint64_t last = 0;
    bool differs = false;
};

// The two images cut into runs that alternate between equal and differing,
// from 0 to the end of the longer one. `granularity` bytes form one unit (a
// unit differs when one of its bytes does; 1 compares byte by byte). A byte
// one image has and the other has not differs.
std::vector<ImageRegion> imageRegions(const uint8_t* chip, size_t chipSize, const uint8_t* image,
                                      size_t imageSize, size_t granularity = 1);
inline std::vector<ImageRegion> imageRegions(const std::vector<uint8_t>& chip,
                                             const std::vector<uint8_t>& image,
                                             size_t granularity = 1) {
    return imageRegions(chip.data(), chip.size(), image.data(), image.size(), granularity);
}

// One line: "equal"; "differs in 0x3F000-0x3F0FF"; "differs in 0x00000-0x0FFFF,
// 0x3F000-0x3F0FF"; "differs in 0x00000-0x3FFFF except 0x3F000-0x3F0FF, equal";
// with many runs both ways, "differs in 12 regions from 0x00100 to 0x3FFFF
// (40960 bytes)".
std::string regionsText(const std::vector<ImageRegion>& regions);

}  // namespace zjig
