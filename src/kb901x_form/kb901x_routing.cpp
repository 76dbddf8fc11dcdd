// SPDX-License-Identifier: GPL-3.0-or-later
#include "kb901x_form/kb901x_routing.h"

#include <algorithm>

#include "kb901x_form/kb901x_commands.h"

namespace zjig::kb901x_form {

namespace {

// Source codes the CPLD drives onto a pin (high bit, low bit).
struct SelectCode {
    // Written to the pin's bit in selectHigh (high) and selectLow (low) by KB90_RouteSignal.
    bool high;
    bool low;
};

// CLK_ENE gives 00, D_TO_ENE 01, CS_ENE 10, and ZERO falls through to 11; D_FROM_ENE also reaches
// 11, but KB90_RouteSignal routes it before asking for a code.
SelectCode selectCode(EneSignal signal) {
    switch (signal) {
        case EneSignal::CLK_ENE:
            return {false, false};
        case EneSignal::D_TO_ENE:
            return {false, true};
        case EneSignal::CS_ENE:
            return {true, false};
        case EneSignal::ZERO:
        case EneSignal::D_FROM_ENE:
            break;
    }
    return {true, true};
}

// Pins 1..32 map to byte (pin-1)/8 and bit (pin-1)%8: pin 12 gives byte 1 and mask 08h. A pin
// outside 1..32 would index past the array, so callers check the range first.
void setBit(std::array<uint8_t, 4>& bytes, int pin, bool on) {
    const int index = (pin - 1) / 8;
    const uint8_t mask = static_cast<uint8_t>(1u << ((pin - 1) % 8));
    if (on)
        bytes[index] |= mask;
    else
        bytes[index] &= static_cast<uint8_t>(~mask);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The largest of the five pins, checked against the cable size so that no pin lies beyond the
// cable.
int PinSet::highest() const { return std::max({kso3, ksi4, ksi5, ksi6, ksi7}); }

std::optional<PinSet> parseMbRecord(std::string_view record) {
    // The keys in the window's order of lookup.
    PinSet pins;
    const std::pair<std::string_view, int*> keys[] = {
        {"KSO3=", &pins.kso3}, {"KSI4=", &pins.ksi4}, {"KSI7=", &pins.ksi7},
        {"KSI6=", &pins.ksi6}, {"KSI5=", &pins.ksi5},
    };
    // The first missing key or unreadable pin gives nothing, never a partly filled PinSet.
    for (const auto& [key, target] : keys) {
        auto value = mbKeyValue(record, key);
        if (!value) return std::nullopt;
        auto pin = pinNumber(*value);
        if (!pin) return std::nullopt;
        *target = *pin;
    }
    return pins;
}

int ffcPinCount(std::string_view cableText) {
    // Only the first two characters count: "18 pin" gives 18, but "8 pin" gives 0 because its
    // second character is a space.
    if (cableText.size() < 2 || !isDigit(cableText[0]) || !isDigit(cableText[1])) return 0;
    return (cableText[0] - '0') * 10 + (cableText[1] - '0');
}

PinSet mirrorPins(const PinSet& pins, int cablePins) {
    // On an 18-pin cable, pin 1 becomes 18 and pin 12 becomes 7.
    auto turn = [cablePins](int p) { return cablePins - p + 1; };
    return {turn(pins.kso3), turn(pins.ksi4), turn(pins.ksi5), turn(pins.ksi6), turn(pins.ksi7)};
}

std::string wiringHelp(const PinSet& pins) {
    return "Please connect GND and: "
           " A" +
           std::to_string(pins.kso3) + " B" + std::to_string(pins.ksi4) + " C" +
           std::to_string(pins.ksi7) + " D" + std::to_string(pins.ksi6) + " E" +
           std::to_string(pins.ksi5) + " (only for JIG 2)";
}

void KB90_RouteSignal(RoutingImage& image, EneSignal signal, int pin) {
    // A pin outside 1..32 leaves the image unchanged, which keeps setBit inside its arrays.
    if (pin < kMinPin || pin > kMaxPin) return;
    if (signal == EneSignal::D_FROM_ENE) {
        // D_FROM_ENE is taken in, not driven: it sets only the valid flag and the zero-based pin,
        // and no drive or select bits.
        image.inputSelect =
            static_cast<uint8_t>(kInputSelectValid | ((pin - 1) & kInputSelectPinMask));
        return;
    }
    const SelectCode code = selectCode(signal);
    // Select bits are set or cleared, so a later signal on the same pin replaces the earlier code.
    setBit(image.driveEnable, pin, true);
    setBit(image.selectHigh, pin, code.high);
    setBit(image.selectLow, pin, code.low);
}

RoutingImage routingFor(const PinSet& pins) {
    RoutingImage image;
    KB90_RouteSignal(image, EneSignal::ZERO, pins.kso3);
    KB90_RouteSignal(image, EneSignal::CS_ENE, pins.ksi4);
    KB90_RouteSignal(image, EneSignal::D_FROM_ENE, pins.ksi7);
    KB90_RouteSignal(image, EneSignal::D_TO_ENE, pins.ksi6);
    KB90_RouteSignal(image, EneSignal::CLK_ENE, pins.ksi5);
    return image;
}

std::vector<std::pair<uint8_t, uint8_t>> routingRegisterWrites(const RoutingImage& image) {
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    // Group g covers pins 8g+1 to 8g+8: eight select writes, then four drive enables and the input
    // select make thirteen.
    for (uint8_t group = 0; group < 4; ++group) {
        writes.emplace_back(kRegSelectHigh + group, image.selectHigh[group]);
        writes.emplace_back(kRegSelectLow + group, image.selectLow[group]);
    }
    for (uint8_t group = 0; group < 4; ++group)
        writes.emplace_back(kRegDriveEnable + group, image.driveEnable[group]);
    writes.emplace_back(kRegInputSelect, image.inputSelect);
    return writes;
}

}  // namespace zjig::kb901x_form
