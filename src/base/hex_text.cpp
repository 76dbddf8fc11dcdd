// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/hex_text.h"

#include <cstdio>

namespace zjig {

std::string upperHex(uint32_t value, int minDigits) {
    char text[16];
    // The * takes minDigits as the field width, so upperHex(0x1F4, 5) gives "001F4"; a value with
    // more digits keeps them all.
    std::snprintf(text, sizeof text, "%0*X", minDigits, static_cast<unsigned>(value));
    return text;
}

std::string upperHexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) text += upperHex(bytes[i], 2);
    return text;
}

}  // namespace zjig
