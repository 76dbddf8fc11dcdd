// SPDX-License-Identifier: GPL-3.0-or-later
#include "kb901x_form/kb901x_checksum.h"

#include <array>

namespace zjig::kb901x_form {

namespace {

// The bit-reversed form of 0x8005 is used because the table shifts bits out from the least
// significant end, as a reflected CRC needs.
constexpr uint16_t kCrcPolyReflected = 0xA001;

// Runs at compile time and holds, for each byte value, its CRC remainder after eight right shifts.
// Each shift XORs in the polynomial only when the bit dropped was 1, so entry 0 stays 0.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kCrcPolyReflected)
                            : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

}  // namespace

uint16_t crc16ArcByte(uint16_t crc, uint8_t byte) {
    // The low byte of the running CRC meets the input byte to pick the table entry, and the high
    // byte moves down into the low half.
    return static_cast<uint16_t>(kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

uint16_t crc16Arc(uint16_t crc, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) crc = crc16ArcByte(crc, data[i]);
    return crc;
}

uint16_t sum16(uint16_t sum, const uint8_t* data, size_t n) {
    // The cast wraps the sum modulo 65536: 0xFFFF plus a byte 0x02 gives 0x0001.
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + data[i]);
    return sum;
}

}  // namespace zjig::kb901x_form
