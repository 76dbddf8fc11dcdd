// SPDX-License-Identifier: GPL-3.0-or-later
// What a driver's read or write hands its sink, for the driver tests: the
// bytes and each block's offset; the sink says no more after `keep` blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "flow/chip_driver.h"

namespace zjig::test {

struct Collected {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> offsets;
    size_t keep = SIZE_MAX;
    std::function<void()> onFirst;  // runs once the first block has come
    flow::BlockSink sink() {
        return [this](uint64_t offset, const uint8_t* data, size_t count) {
            offsets.push_back(offset);
            bytes.insert(bytes.end(), data, data + count);
            if (offsets.size() == 1 && onFirst) onFirst();
            return offsets.size() < keep;
        };
    }
};

}  // namespace zjig::test
