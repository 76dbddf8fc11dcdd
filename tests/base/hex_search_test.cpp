// SPDX-License-Identifier: GPL-3.0-or-later
// The search text of the hex view and the search that goes round a dump.
#include "base/hex_search.h"

#include <gtest/gtest.h>

#include <string>

namespace zjig::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Spaced pairs, run-together digits, 0x prefixes in either case, commas, surrounding whitespace
// and mixed case must all give the same bytes. "0x55AA" shows that one prefix can head several
// bytes.
TEST(HexSearch, ParsesTheWaysTechniciansWriteBytes) {
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"55 AA", {0x55, 0xAA}},     {"55aa", {0x55, 0xAA}},
        {"0x55 0xAA", {0x55, 0xAA}}, {"0X55,0xaa", {0x55, 0xAA}},
        {"0x55AA", {0x55, 0xAA}},    {"FF FF 00", {0xFF, 0xFF, 0x00}},
        {"  \t00  ", {0x00}},        {"de AD, Be ef\n", {0xDE, 0xAD, 0xBE, 0xEF}},
    };
    for (const auto& c : cases) {
        const HexPattern p = parseHexPattern(c.text);
        // A failing case prints its text and the parser's own problem message.
        EXPECT_TRUE(p.ok()) << c.text << ": " << p.problem;
        EXPECT_EQ(p.bytes, c.bytes) << c.text;
    }
}

// Each bad text must yield its exact problem message and no bytes at all, so a caller never
// searches for a partly parsed pattern. In "000x" the x follows three digits rather than a lone 0,
// so it is reported as a stray letter, not a prefix.
TEST(HexSearch, TextThatIsNoBytesSaysWhy) {
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"", "nothing to search for"},
        {"  , \t", "nothing to search for"},
        {"5", "odd number of hex digits"},
        {"55 A A", "odd number of hex digits"},
        {"555", "odd number of hex digits"},
        {"0x5", "odd number of hex digits"},
        {"55 G0", "'G' is not a hex digit"},
        {"00 0x00 000x", "'x' is not a hex digit"},
        {"55-AA", "'-' is not a hex digit"},
        {"0x", "\"0x\" with no hex digits after it"},
        {"55 0x AA", "\"0x\" with no hex digits after it"},
        // The Russian keyboard layout: a whole letter, not its bytes.
        {"55 \xD0\xA4\xD0\xA4", "'\xD0\xA4' is not a hex digit"},
        {"55\x01", "character 0x01 is not a hex digit"},
        {"55 \xFF", "byte 0xFF is not a hex digit"},
        {std::string(2 * kMaxSearchBytes + 2, 'A'), "longer than 256 bytes"},
    };
    // The length case has 2*kMaxSearchBytes+2 digits, one byte over the limit. The check after the
    // loop shows that 2*kMaxSearchBytes digits, exactly the limit, still parse.
    for (const auto& c : cases) {
        const HexPattern p = parseHexPattern(c.text);
        EXPECT_EQ(p.problem, c.problem) << c.text;
        EXPECT_TRUE(p.bytes.empty()) << c.text;
    }
    // Exactly the limit is taken.
    EXPECT_EQ(parseHexPattern(std::string(2 * kMaxSearchBytes, 'A')).bytes.size(), kMaxSearchBytes);
}

// formatHexPattern writes upper-case two-digit pairs separated by single spaces, a form the parser
// accepts, so formatting then parsing gives the bytes back. An empty list formats as an empty
// string.
TEST(HexSearch, FormattedBytesParseBackToThemselves) {
    const Bytes bytes{0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(formatHexPattern(bytes), "00 0F A5 FF");
    EXPECT_EQ(parseHexPattern(formatHexPattern(bytes)).bytes, bytes);
    EXPECT_EQ(formatHexPattern({}), "");
}

// findBytes searches from `from` to the end of the data, then once from the start; wrapped marks a
// match found on that second pass. A match is never joined across the end back to the start, so AA
// 55 is not found at offset 9.
TEST(HexSearch, FindGoesOnFromTheOffsetAndRoundToTheStartOnce) {
    //                 0     1     2     3     4     5     6     7     8     9
    const Bytes data{0x55, 0xAA, 0x00, 0x55, 0xAA, 0x11, 0x22, 0x55, 0x55, 0xAA};
    // pat occurs at 0, 3 and 8. The 0x55 at 7 is followed by another 0x55, so the search from 4
    // reaches 8 as its first match.
    const Bytes pat{0x55, 0xAA};
    // A from of 10 equals the data size and still counts as a wrap to 0. A from of 99 lies past
    // the end, so the search restarts at 0 with wrapped false.
    const struct {
        Bytes pattern;
        size_t from;
        bool found;
        size_t offset;
        bool wrapped;
    } cases[] = {
        {pat, 0, true, 0, false},
        {pat, 1, true, 3, false},
        {pat, 3, true, 3, false},
        {pat, 4, true, 8, false},
        {pat, 9, true, 0, true},  // only a match before `from`
        {pat, 10, true, 0, true},
        {pat, 99, true, 0, false},               // past the end: from the start
        {{0x55, 0x55, 0xAA}, 8, true, 7, true},  // starts before `from`, ends after
        {{0xAA, 0x11}, 5, true, 4, true},
        {{0x22}, 6, true, 6, false},
        {{0x33}, 0, false, 0, false},
        {{0x33}, 5, false, 0, false},
        {{0xAA, 0x55}, 0, false, 0, false},  // not past the end round to the start
        {{}, 0, false, 0, false},
        {Bytes(11, 0x55), 0, false, 0, false},  // longer than the data
    };
    for (const auto& c : cases) {
        const HexMatch m = findBytes(data.data(), data.size(), c.pattern, c.from);
        const std::string what = formatHexPattern(c.pattern) + " from " + std::to_string(c.from);
        EXPECT_EQ(m.found, c.found) << what;
        // On an expected miss, offset and wrapped are not compared.
        if (!c.found) continue;
        EXPECT_EQ(m.offset, c.offset) << what;
        EXPECT_EQ(m.wrapped, c.wrapped) << what;
    }
    // A null pointer with zero size is empty data and finds nothing.
    EXPECT_FALSE(findBytes(nullptr, 0, pat, 0).found);
}

}  // namespace
}  // namespace zjig::test
