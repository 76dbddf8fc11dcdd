// SPDX-License-Identifier: GPL-3.0-or-later
#include "mec16xx/mec16xx_answers.h"

#include "base/hex_text.h"
#include "mec16xx/mec16xx_commands.h"

namespace zjig::mec16xx {

std::string registerValueText(const uint8_t* bytes) {
    return upperHexBytes(bytes, 2) + " " + upperHexBytes(bytes + 2, 2) + "h";
}

// Only an answer of exactly five bytes counts. The status byte is byte 3, which is also the last
// byte shown in the text; the fifth byte is not used.
std::optional<RegisterValue> parseRegisterAnswer(const uint8_t* bytes, size_t count) {
    if (count != kRegisterAnswerBytes) return std::nullopt;
    return RegisterValue{registerValueText(bytes), bytes[3]};
}

// A count of zero returns false before bytes[0] is read.
bool registerWriteDone(const uint8_t* bytes, size_t count) {
    return count == 1 && bytes[0] == kRegisterWritten;
}

namespace {
// The bytes are gathered in a string so the address and value text can be appended directly, then
// copied out as raw bytes.
std::vector<uint8_t> withPrefix(bool jig3, uint8_t command, const std::string& text) {
    std::string bytes;
    if (jig3) bytes += static_cast<char>(kModePrefix);
    bytes += static_cast<char>(command);
    bytes += text;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
}  // namespace

std::vector<uint8_t> registerReadCommand(bool jig3, const std::string& address) {
    return withPrefix(jig3, kCmdReadReg, address);
}

// Example: a third-generation JIG writing 0x107 to FF3908 sends 'M', 'w', "FF3908", "00000107",
// which is 16 bytes in all.
std::vector<uint8_t> registerWriteCommand(bool jig3, const std::string& address, uint32_t value) {
    return withPrefix(jig3, kCmdWriteReg, address + upperHex(value, 8));
}

std::vector<uint8_t> startReadCommand(bool jig3, const std::string& address) {
    return withPrefix(jig3, kCmdStartRead, address);
}

// Each flag tests one bit on its own, so a status byte of 0x19 sets all three.
Protection protectionOf(uint8_t statusByte) {
    return Protection{(statusByte & kStatusFwp) != 0, (statusByte & kStatusBootLock) != 0,
                      (statusByte & kStatusBusy) != 0};
}

}  // namespace zjig::mec16xx
