// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view's search on any text and any dump: a pattern that parses is
// 1..256 bytes, the very digits typed, and comes back the same from its own
// formatting; a refusal has a reason and no bytes; a match is where the
// bytes really are, and the first one from the start finds no earlier one.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex_search.h"
#include "fuzz_check.h"

using namespace zjig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the input: the text before, a dump after.
    if (size == 0) return 0;
    const size_t split = std::min<size_t>(size - 1, data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), split);
    const uint8_t* dump = data + 1 + split;
    const size_t dumpSize = size - 1 - split;

    const HexPattern p = parseHexPattern(text);
    if (!p.ok()) {
        FUZZ_CHECK(p.bytes.empty());
        return 0;
    }
    FUZZ_CHECK(!p.bytes.empty() && p.bytes.size() <= kMaxSearchBytes);
    const HexPattern again = parseHexPattern(formatHexPattern(p.bytes));
    FUZZ_CHECK(again.ok() && again.bytes == p.bytes);
    // The bytes are the digits typed: each group without its 0x, in order.
    std::string typed;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of(" \t,\r\n", at), text.size());
        std::string_view group = text.substr(at, end - at);
        if (group.size() >= 2 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X'))
            group.remove_prefix(2);
        for (char c : group)
            typed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        at = end + 1;
    }
    std::string shown = formatHexPattern(p.bytes);
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    FUZZ_CHECK(shown == typed);

    const size_t n = p.bytes.size();
    const HexMatch first = findBytes(dump, dumpSize, p.bytes, 0);
    FUZZ_CHECK(!first.wrapped);
    if (first.found) {
        FUZZ_CHECK(first.offset + n <= dumpSize);
        FUZZ_CHECK(std::memcmp(dump + first.offset, p.bytes.data(), n) == 0);
        for (size_t at = 0; at < first.offset; ++at)
            FUZZ_CHECK(std::memcmp(dump + at, p.bytes.data(), n) != 0);
    }
    // From anywhere: found exactly when found from the start, at a real
    // match, wrapped exactly when it lies before the start.
    const size_t from = dumpSize > 0 ? dump[0] % (dumpSize + 1) : 0;
    const HexMatch next = findBytes(dump, dumpSize, p.bytes, from);
    FUZZ_CHECK(next.found == first.found);
    if (next.found) {
        FUZZ_CHECK(next.offset + n <= dumpSize);
        FUZZ_CHECK(std::memcmp(dump + next.offset, p.bytes.data(), n) == 0);
        FUZZ_CHECK(next.wrapped == (next.offset < from));
    }
    return 0;
}
