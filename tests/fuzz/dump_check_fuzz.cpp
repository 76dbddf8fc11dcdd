// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a dump on any content: the SHA-256 is the same whether the
// bytes come whole or in pieces, it is 64 lower-case hex digits, and the
// signs it names hold: a dump twice over has equal halves or one pattern,
// one byte repeated is always named.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/dump_check.h"
#include "base/sha256.h"
#include "fuzz_check.h"

using namespace zjig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DumpCheck check = checkDump(data, size, 0, DumpSource::Read);
    FUZZ_CHECK(check.size == size);
    FUZZ_CHECK(check.sha256.size() == 64);
    FUZZ_CHECK(check.sha256.find_first_not_of("0123456789abcdef") == std::string::npos);

    // The same digest in pieces of the first byte's size (1..256).
    const size_t piece = size > 0 ? size_t{data[0]} + 1 : 1;
    Sha256 sha;
    for (size_t at = 0; at < size; at += piece) sha.update(data + at, std::min(piece, size - at));
    FUZZ_CHECK(sha.finishHex() == check.sha256);

    // Twice over, the dump is always suspicious.
    if (size > 0) {
        std::vector<uint8_t> twice(data, data + size);
        twice.insert(twice.end(), data, data + size);
        FUZZ_CHECK(!checkDump(twice, 0, DumpSource::Read).warnings.empty());
    }
    if (size >= 2) {
        // One byte repeated is always named, and so is a size not the chip's.
        const std::vector<uint8_t> same(size, data[0]);
        const DumpCheck one = checkDump(same, size + 1, DumpSource::Read);
        FUZZ_CHECK(one.warnings.size() == 2);
    }
    return 0;
}
