// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/image_regions.h"

#include <algorithm>
#include <cstring>

#include "base/hex_text.h"

namespace zjig {

namespace {

// Beyond this many runs a list is no longer read at a glance.
constexpr size_t kMostListed = 3;

// Only the low 32 bits of the value are shown, and `digits` is the width passed to upperHex for
// every address in one text.
std::string address(uint64_t value, int digits) {
    return "0x" + upperHex(static_cast<uint32_t>(value), digits);
}

}  // namespace

std::vector<ImageRegion> imageRegions(const uint8_t* chip, size_t chipSize, const uint8_t* image,
                                      size_t imageSize, size_t granularity) {
    std::vector<ImageRegion> regions;
    // A granularity of 0 is taken as 1, so the loop always advances.
    const size_t unit = std::max<size_t>(granularity, 1);
    const size_t total = std::max(chipSize, imageSize);
    for (size_t at = 0; at < total; at += unit) {
        // The last unit is shorter when the longer length is not a multiple of the unit. For
        // example, a total of 10 with a unit of 4 gives units at 0, 4 and 8, the last one holding
        // 2 bytes.
        const size_t count = std::min(unit, total - at);
        // A unit that reaches past the end of either image counts as differing without any
        // comparison, even for bytes both images hold. With a chip of 6 bytes, an image of 10 and
        // a unit of 4, the whole unit 4-7 differs.
        bool differs = at + count > chipSize || at + count > imageSize;
        if (!differs) differs = std::memcmp(chip + at, image + at, count) != 0;
        // Joining a unit to a previous run of the same kind keeps the runs alternating between
        // equal and differing.
        if (!regions.empty() && regions.back().differs == differs)
            regions.back().last = at + count - 1;
        else
            regions.push_back({at, at + count - 1, differs});
    }
    return regions;
}

std::string regionsText(const std::vector<ImageRegion>& regions) {
    std::vector<const ImageRegion*> differing, equalInside;
    for (const ImageRegion& r : regions)
        if (r.differs) differing.push_back(&r);
    if (differing.empty()) return "equal";
    // The differing span runs from the first differing byte to the last; equal runs strictly
    // inside it are the islands.
    const uint64_t from = differing.front()->first, to = differing.back()->last;
    for (const ImageRegion& r : regions)
        if (!r.differs && r.first > from && r.last < to) equalInside.push_back(&r);
    // Addresses get at least 5 hex digits, and more when the last byte needs them. An end of
    // 0x3FFFF gives 5 digits; 0x1FFFFF gives 6.
    const int digits = std::max(
        5, static_cast<int>(upperHex(static_cast<uint32_t>(regions.back().last), 1).size()));
    auto span = [&](const ImageRegion& r) {
        return address(r.first, digits) + "-" + address(r.last, digits);
    };
    auto bytesIn = [](const std::vector<const ImageRegion*>& runs) {
        uint64_t bytes = 0;
        for (const ImageRegion* r : runs) bytes += r->last - r->first + 1;
        return bytes;
    };
    // Mostly different with a few equal islands: the span and its islands;
    // else the differing runs themselves.
    const bool islands = !equalInside.empty() && equalInside.size() <= kMostListed &&
                         bytesIn(equalInside) < bytesIn(differing);
    std::string text = "differs in ";
    if (islands) {
        text += span({from, to, true}) + " except ";
        for (size_t i = 0; i < equalInside.size(); ++i)
            text += (i ? ", " : "") + span(*equalInside[i]);
        return text + ", equal";
    }
    if (differing.size() <= kMostListed) {
        for (size_t i = 0; i < differing.size(); ++i) text += (i ? ", " : "") + span(*differing[i]);
        return text;
    }
    return "differs in " + std::to_string(differing.size()) + " regions from " +
           address(from, digits) + " to " + address(to, digits) + " (" +
           std::to_string(bytesIn(differing)) + " bytes)";
}

}  // namespace zjig
