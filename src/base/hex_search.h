// SPDX-License-Identifier: GPL-3.0-or-later
// Looking for bytes in a dump or image: the text a technician types for the
// bytes ("55 AA", "55aa", "0x55 0xAA", "FF, FF, 00") and the search itself,
// which goes on from where the last match was and comes round to the start
// once, as "Find next" does in any viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zjig {

// The longest pattern taken: a signature, a header or a few lines of a
// dump, far more than anyone types; a longer paste is a mistake.
inline constexpr size_t kMaxSearchBytes = 256;

// The bytes of a search text, or why the text is no bytes (`problem` in
// plain words; `bytes` then empty).
struct HexPattern {
    std::vector<uint8_t> bytes;
    std::string problem;
    bool ok() const { return problem.empty(); }
};

// Bytes as pairs of hex digits (either case). Blanks, tabs and commas may
// stand between bytes, never inside one; each group may start with "0x".
// A group's digits are read two by two, so "55AA" is two bytes and "5" or
// "555" is refused rather than guessed at.
HexPattern parseHexPattern(std::string_view text);

// The bytes as the parser takes them back and the view shows them: "55 AA".
std::string formatHexPattern(const std::vector<uint8_t>& bytes);

// Where a search ended: the offset of the first byte of the match, and
// whether the search had to come round to the start to find it.
struct HexMatch {
    bool found = false;
    size_t offset = 0;
    bool wrapped = false;
};

// The first occurrence of `pattern` starting at `from` or later; when there
// is none, the first one starting before `from` (wrapped). `from` past the
// end searches from the start. An empty pattern is never found.
HexMatch findBytes(const uint8_t* data, size_t size, const std::vector<uint8_t>& pattern,
                   size_t from);

}  // namespace zjig
