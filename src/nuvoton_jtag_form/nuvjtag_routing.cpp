// SPDX-License-Identifier: GPL-3.0-or-later
#include "nuvoton_jtag_form/nuvjtag_routing.h"

namespace zjig::nuvoton_jtag_form {

namespace {

// The E, A and B bits of each role that drives a pin.
struct RoleBits {
    bool e, a, b;
};

// Gives the three group bits for a driving role. ZERO and TDO_from_NUV both fall through to all
// three bits set; TDO_from_NUV never reaches here from NUV_RoutePin, which returns before calling
// this, so in practice only ZERO gets {1,1,1}.
RoleBits roleBits(PinRole role) {
    switch (role) {
        case PinRole::TMS:
            return {true, false, false};
        case PinRole::TCK:
            return {true, false, true};
        case PinRole::TDI_to_NUV:
            return {true, true, false};
        case PinRole::ZERO:
        case PinRole::TDO_from_NUV:
            break;
    }
    return {true, true, true};
}

// Pin p sets bit (p-1) mod 8 of byte (p-1) div 8. For example, pin 21 gives index 2 and mask 0x10.
// The caller must keep pin in 1..32 so the index stays inside the four bytes; NUV_RoutePin keeps
// it in 1..30.
void setBit(std::array<uint8_t, 4>& group, int pin, bool on) {
    const auto index = static_cast<size_t>((pin - 1) / 8);
    const auto mask = static_cast<uint8_t>(1u << ((pin - 1) % 8));
    if (on)
        group[index] |= mask;
    else
        group[index] &= static_cast<uint8_t>(~mask);
}

// Registers of the CPLD's routing groups; +0..+3 cover pins 1-8 ... 25-32.
constexpr uint8_t kRegE = 0x10;
// kRegB and kRegA each start a run of four registers, one per pin group, like kRegE.
constexpr uint8_t kRegB = 0x20;
constexpr uint8_t kRegA = 0x24;
constexpr uint8_t kRegTdo = 0x40;
// The top bit of the TDO register marks a chosen pin, and the low five bits hold its index from 0.
constexpr uint8_t kTdoValid = 0x80;
constexpr uint8_t kTdoPinMask = 0x1F;

}  // namespace

void NUV_RoutePin(RoutingTable& table, PinRole role, int pin) {
    // A pin outside 1..30 leaves the table untouched, with no error.
    if (pin < 1 || pin > kCablePins) return;
    if (role == PinRole::TDO_from_NUV) {
        // For example, pin 10 gives (9 & 0x1F) | 0x80 = 0x89. Each TDO route overwrites t, so only
        // the last one counts.
        table.t = static_cast<uint8_t>(((pin - 1) & kTdoPinMask) | kTdoValid);
        return;
    }
    const RoleBits bits = roleBits(role);
    setBit(table.e, pin, bits.e);
    setBit(table.a, pin, bits.a);
    setBit(table.b, pin, bits.b);
}

CablePins cablePins(bool oneToOne) {
    if (oneToOne) return {7, 19, 10, 21, 20};
    return {24, 12, 21, 10, 11};
}

RoutingTable routingFor(bool oneToOne) {
    const CablePins pins = cablePins(oneToOne);
    RoutingTable table;
    // Each call rewrites all three bits of its pin, so if two roles shared a pin, the later one in
    // this order would win.
    NUV_RoutePin(table, PinRole::ZERO, pins.zero);
    NUV_RoutePin(table, PinRole::TCK, pins.tck);
    NUV_RoutePin(table, PinRole::TMS, pins.tms);
    NUV_RoutePin(table, PinRole::TDI_to_NUV, pins.tdi);
    NUV_RoutePin(table, PinRole::TDO_from_NUV, pins.tdo);
    return table;
}

// This makes 1 + 4×2 + 4 = 13 writes: 0x40, then 0x24/0x20, 0x25/0x21 up to 0x27/0x23, then
// 0x10..0x13.
std::vector<std::pair<uint8_t, uint8_t>> routingRegisterWrites(const RoutingTable& table) {
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    writes.emplace_back(kRegTdo, table.t);
    for (uint8_t i = 0; i < 4; ++i) {
        writes.emplace_back(static_cast<uint8_t>(kRegA + i), table.a[i]);
        writes.emplace_back(static_cast<uint8_t>(kRegB + i), table.b[i]);
    }
    for (uint8_t i = 0; i < 4; ++i)
        writes.emplace_back(static_cast<uint8_t>(kRegE + i), table.e[i]);
    return writes;
}

std::string wiringText(bool oneToOne) {
    const CablePins p = cablePins(oneToOne);
    std::string text;
    // Letters A to E take zero, tck, tdo, tdi and tms in that order. The reversed cable gives "A24
    // B12 C21 D10 E11".
    for (const auto& [letter, pin] :
         {std::pair{'A', p.zero}, std::pair{'B', p.tck}, std::pair{'C', p.tdo},
          std::pair{'D', p.tdi}, std::pair{'E', p.tms}}) {
        if (!text.empty()) text += ' ';
        text += letter;
        text += std::to_string(pin);
    }
    return text;
}

}  // namespace zjig::nuvoton_jtag_form
