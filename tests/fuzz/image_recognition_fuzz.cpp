// SPDX-License-Identifier: GPL-3.0-or-later
// The recogniser on any content: it never reads outside the bytes, what it
// marks and names lies inside them, a blank verdict means every byte FFh, a
// container part called complete fits, an EDID it mends stays mended, and
// the regions where two images differ cover both from start to end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/image_recognition.h"
#include "base/image_regions.h"
#include "fuzz_check.h"

using namespace zjig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const ImageContent c = recogniseImage(bytes);
    FUZZ_CHECK(!c.verdict().empty());
    FUZZ_CHECK((c.family == ImageFamily::Blank) ==
               (size > 0 && std::all_of(data, data + size, [](uint8_t b) { return b == 0xFF; })));
    for (const ContentMark& mark : c.marks) FUZZ_CHECK(mark.offset + mark.length <= size);
    for (const ContainerPart& part : c.parts)
        if (part.complete) FUZZ_CHECK(part.dataOffset + part.usedSize <= size);
    FUZZ_CHECK(c.contained.size() <= 1);
    if (c.weak) FUZZ_CHECK(c.checks.empty());

    const EdidRepair repair = repairEdidChecksums(bytes);
    if (repair.problem.empty()) {
        FUZZ_CHECK(repair.bytes.size() == size);
        const EdidRepair again = repairEdidChecksums(repair.bytes);
        FUZZ_CHECK(again.bytes == repair.bytes);
        const ImageContent mended = recogniseImage(repair.bytes);
        FUZZ_CHECK(mended.family == ImageFamily::Edid);
        for (const ContentCheck& check : mended.checks)
            if (check.what.find("checksum") != std::string::npos)
                FUZZ_CHECK(check.outcome == CheckOutcome::Pass);
    }

    // The input against itself with its first half inverted, in units
    // of the first byte's size.
    std::vector<uint8_t> other = bytes;
    for (size_t i = 0; i < size / 2; ++i) other[i] ^= 0xFF;
    other.resize(size + (size ? data[0] % 3 : 0), 0x00);
    const size_t unit = size ? size_t{data[0]} % 64 + 1 : 1;
    const auto regions = imageRegions(bytes, other, unit);
    uint64_t next = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
        FUZZ_CHECK(regions[i].first == next && regions[i].last >= regions[i].first);
        if (i > 0) FUZZ_CHECK(regions[i].differs != regions[i - 1].differs);
        next = regions[i].last + 1;
    }
    FUZZ_CHECK(next == other.size());
    FUZZ_CHECK(!regionsText(regions).empty());
    return 0;
}
