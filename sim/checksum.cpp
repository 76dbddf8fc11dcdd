// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/checksum.h"

namespace sim {

// The running sum is passed in and returned, so data can be fed in pieces; each addition wraps
// modulo 65536.
uint16_t byteSum16(const uint8_t* data, size_t n, uint16_t sum) {
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + data[i]);
    return sum;
}

// Chains the same way as byteSum16: pass the previous CRC back in to continue over the next piece.
uint16_t crc16Arc(const uint8_t* data, size_t n, uint16_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

}  // namespace sim
