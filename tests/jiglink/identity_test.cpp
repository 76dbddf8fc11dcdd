// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/identity.h"

#include <gtest/gtest.h>

namespace zjig {
namespace {

// Every byte value is tried: a byte not mapped to a space must come back unchanged, and the kept
// ones, in byte order, must be exactly this set.
TEST(PrintableChar, KeepsDigitsLettersDotAndUnderscoreOnly) {
    std::string kept, spaced;
    for (int b = 0; b < 256; ++b) {
        const char c = PrintableChar(static_cast<uint8_t>(b));
        (c == ' ' ? spaced : kept) += static_cast<char>(b);
        if (c != ' ') {
            EXPECT_EQ(c, static_cast<char>(b));
        }
    }
    EXPECT_EQ(kept, ".0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

TEST(PrintableText, MapsLineEndsAndHighBytesToSpaces) {
    // CR, LF, 0xC0, NUL and '-' each become one space, keeping ten characters.
    const uint8_t answer[] = {'M', '3', '2', '8', '\r', '\n', 0xC0, 0x00, '-', 'v'};
    EXPECT_EQ(PrintableText(answer, sizeof answer), "M328     v");
}

}  // namespace
}  // namespace zjig
