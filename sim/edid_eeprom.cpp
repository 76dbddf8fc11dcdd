// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/edid_eeprom.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kRead = 'r';
constexpr uint8_t kWrite = 'w';
// What the JIG answers to 'E' 'w' before it takes the data (the PC does not
// look at the value).
constexpr uint8_t kWriteReady = '>';
// Two-byte status that ends every answer; status() replaces kOk when edid-status is set.
constexpr std::array<uint8_t, 2> kOk = {'O', 'K'};
constexpr std::array<uint8_t, 2> kError = {'E', 'R'};
// An EEPROM that does not answer reads as all ones on the bus.
constexpr uint8_t kNoChip = 0xFF;
// The bytes a JIG with `edid-surplus=` sends beyond each answer.
constexpr uint8_t kSurplusByte = 0x55;
// Upper bound of edid-surplus, checked in parseOption.
constexpr uint64_t kMaxSurplus = 64;

// EDID block size; the 256-byte memory is two blocks, each with its checksum in its last byte.
constexpr size_t kBlock = 128;

// One 18-byte display descriptor holding text (tag FC: name, FE: free text),
// ended by LF and padded with blanks.
void textDescriptor(std::vector<uint8_t>& edid, size_t at, uint8_t tag, const char* text) {
    // Bytes 0-4 of the descriptor: zeros except the tag in byte 3.
    const uint8_t head[5] = {0, 0, 0, tag, 0};
    std::copy(head, head + 5, edid.begin() + static_cast<long>(at));
    // The 13-byte text field is blanked first, so whatever the text does not cover stays a blank.
    std::fill_n(edid.begin() + static_cast<long>(at + 5), 13, uint8_t{' '});
    // At most 12 characters, so the LF always fits inside the field: a 9-character text puts the
    // LF at at+14 and leaves blanks at at+15 to at+17.
    const size_t n = std::min<size_t>(std::strlen(text), 12);
    std::copy_n(text, n, edid.begin() + static_cast<long>(at + 5));
    edid[at + 5 + n] = '\n';
}

// Sums the first 127 bytes of the block and stores the two's complement of the low byte, so all
// 128 bytes add to 0 modulo 256. A low byte of 0x3C gives 0xC4, and a low byte of 0 gives 0x100,
// which the cast turns into 0.
void setChecksum(std::vector<uint8_t>& edid, size_t block) {
    unsigned sum = 0;
    for (size_t i = block * kBlock; i < block * kBlock + kBlock - 1; ++i) sum += edid[i];
    edid[block * kBlock + kBlock - 1] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

}  // namespace

std::vector<uint8_t> EdidEeprom::defaultContent() {
    // Every byte not set below stays 0.
    std::vector<uint8_t> e(kSize, 0);
    const uint8_t base[] = {
        0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,              // header
        0x6A, 0xD8,                                                  // maker "ZVX"
        0x6F, 0x15,                                                  // product 0x156F
        0x01, 0x00, 0x00, 0x00,                                      // serial number
        9,    27,                                                    // week 9 of 2017
        1,    4,                                                     // EDID 1.4
        0xA5,                                                        // digital, 8 bits, DisplayPort
        34,   19,                                                    // 34 x 19 cm
        0x78,                                                        // gamma 2.2
        0x02,                                                        // preferred timing is native
        0xEE, 0x95, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54,  // colours
        0x00, 0x00, 0x00,                                            // no established timings
    };
    std::copy(std::begin(base), std::end(base), e.begin());
    std::fill_n(e.begin() + 38, 16, uint8_t{0x01});  // no standard timings
    // 1920x1080 at 60 Hz, 138.5 MHz, 344 x 194 mm.
    const uint8_t timing[18] = {0x1A, 0x36, 0x80, 0xA0, 0x70, 0x38, 0x1F, 0x40, 0x30,
                                0x20, 0x35, 0x00, 0x58, 0xC2, 0x10, 0x00, 0x00, 0x1A};
    // The four 18-byte descriptors sit at 54, 72, 90 and 108 and end at 125, before the extension
    // count and the checksum.
    std::copy(timing, timing + 18, e.begin() + 54);
    const uint8_t dummy[5] = {0, 0, 0, 0x10, 0};
    // A descriptor with only its tag set and the rest zero.
    std::copy(dummy, dummy + 5, e.begin() + 72);
    textDescriptor(e, 90, 0xFE, "ZENTRAVOX");
    textDescriptor(e, 108, 0xFC, "ZJ156FHD-01");
    e[126] = 1;  // one extension block
    // Must come after every write to block 0, the extension count at 126 included, or the checksum
    // would not match.
    setChecksum(e, 0);
    // A CEA extension without data blocks.
    e[128] = 0x02;
    e[129] = 0x03;
    e[130] = 0x04;
    // Covers bytes 128-254 and stores into byte 255.
    setChecksum(e, 1);
    return e;
}

// A fresh EEPROM holds the default panel until loadState or a write replaces it.
EdidEeprom::EdidEeprom() : memory_(defaultContent()) {}

// With edid-status set, the override is answered in place of "OK", whether or not the operation
// stored anything.
std::array<uint8_t, 2> EdidEeprom::status() const {
    if (otherStatus_) return *otherStatus_;
    return kOk;
}

void EdidEeprom::command(uint8_t cmd, Uart& uart, Context& ctx) {
    // The third generation hands over the byte after the prefix; the second
    // hands over the 'E' itself, and the command letter follows.
    const uint8_t sub = ctx.generation() == 2 ? uart.get() : cmd;
    // Only 'r' and 'w' are acted on. On the second generation the sub-command was already read
    // from the UART, so another letter is consumed without an answer.
    if (sub == kRead)
        read(uart);
    else if (sub == kWrite)
        write(uart, ctx);
    // Anything else is not an EEPROM command: ignored, as by the firmware.
}

// The full answer is 258 bytes: 256 data bytes, then two status bytes. Surplus bytes are added
// only when no silent-read limit is set.
void EdidEeprom::read(Uart& uart) {
    std::vector<uint8_t> answer;
    if (absent_) {
        // With no chip present, the answer is all 0xFF followed by "ER", and flaky_ is not
        // consulted.
        answer.assign(kSize, kNoChip);
        answer.insert(answer.end(), kError.begin(), kError.end());
    } else {
        answer = memory();
        // Called once per read, before any byte is served; each byte then passes through served
        // with its address and the memory size.
        flaky_.readStarted();
        for (size_t i = 0; i < kSize; ++i) answer[i] = flaky_.served(i, kSize, answer[i]);
        const auto s = status();
        answer.insert(answer.end(), s.begin(), s.end());
    }
    // edid-silent-read allows 0-257 bytes, so the count never exceeds the 258-byte answer. 256
    // sends the data and no status; 0 sends nothing.
    if (readSilentAfter_) {
        uart.put(answer.data(), static_cast<size_t>(*readSilentAfter_));
        // The JIG hangs: nothing more comes until its reset button.
        for (;;) uart.get();
    }
    // With edid-surplus=3 a read sends 261 bytes.
    answer.insert(answer.end(), surplus_, kSurplusByte);
    uart.put(answer.data(), answer.size());
}

// The exchange goes '>' (plus surplus), then the PC's 256 bytes, then a status (plus surplus). The
// silent modes stop it before the '>' or before the status.
void EdidEeprom::write(Uart& uart, Context& ctx) {
    if (writeSilence_ == WriteSilence::InsteadOfReady)
        for (;;) uart.get();
    // With surplus 2 this sends '>' 0x55 0x55.
    std::vector<uint8_t> ready(1 + surplus_, kSurplusByte);
    ready[0] = kWriteReady;
    uart.put(ready.data(), ready.size());
    std::vector<uint8_t> data(kSize);
    // All 256 bytes are taken even when the chip is absent or write-protected, so the PC's stream
    // stays in step with the answer.
    for (auto& b : data) b = uart.get();
    if (writeSilence_ == WriteSilence::InsteadOfStatus)
        for (;;) uart.get();  // hung before the EEPROM was written
    // Absent or write-protected: the data is dropped, the memory stays as it was, and "ER" is
    // answered.
    std::array<uint8_t, 2> s = kError;
    if (!absent_ && !writeProtected_) {
        // The incoming copy is flipped before storing; the option range 0-255 keeps the index
        // inside the 256 bytes.
        if (corruptAddr_) data[*corruptAddr_] ^= 0x01;
        // Cannot fail here, since data always holds kSize bytes.
        setMemory(data);
        ctx.memoryChanged();
        s = status();
    }
    std::vector<uint8_t> answer(s.begin(), s.end());
    answer.insert(answer.end(), surplus_, kSurplusByte);
    uart.put(answer.data(), answer.size());
}

// Returns a copy taken under the lock, so the caller never sees a half-stored write.
std::vector<uint8_t> EdidEeprom::memory() const {
    std::lock_guard lk(m_);
    return memory_;
}

// A wrong size is refused before the lock is taken, leaving the memory untouched.
bool EdidEeprom::setMemory(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != kSize) return false;
    std::lock_guard lk(m_);
    memory_ = bytes;
    return true;
}

bool EdidEeprom::loadState(const std::vector<uint8_t>& bytes, std::string& error) {
    if (setMemory(bytes)) return true;
    // For example, a 100-byte state file gives "holds 100 bytes, not 256".
    error = "holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kSize);
    return false;
}

OptionResult EdidEeprom::parseOption(const std::string& key,
                                     const std::optional<std::string>& value, std::string& error) {
    if (key == "edid") {
        // value is optional, so a bare "edid" with no value compares unequal to both words and is
        // reported as Bad.
        if (value == "absent" || value == "present") {
            absent_ = value == "absent";
            return OptionResult::Taken;
        }
        error = "edid must be edid=absent or edid=present";
        return OptionResult::Bad;
    }
    if (key == "edid-wp") return OptionValue(key, value, error).flag(writeProtected_);
    // Addresses 0 to 255.
    if (key == "edid-corrupt")
        return OptionValue(key, value, error).number(0, kSize - 1, corruptAddr_);
    if (key == "edid-status") {
        // Exactly two characters, taken as raw bytes.
        if (!value || value->size() != 2) {
            error = "edid-status needs two characters, e.g. edid-status=NO";
            return OptionResult::Bad;
        }
        otherStatus_ = {static_cast<uint8_t>((*value)[0]), static_cast<uint8_t>((*value)[1])};
        return OptionResult::Taken;
    }
    if (key == "edid-silent-read") {
        uint64_t n = 0;
        // Accepts 0 to kSize + 1 = 257, one less than the 258-byte answer.
        if (!value || !parseNumber(*value, kSize + 1, n)) {
            error = "edid-silent-read needs a byte count from 0 to 257";
            return OptionResult::Bad;
        }
        readSilentAfter_ = n;
        return OptionResult::Taken;
    }
    if (key == "edid-silent-write") {
        if (value == "ready" || value == "status") {
            writeSilence_ =
                value == "ready" ? WriteSilence::InsteadOfReady : WriteSilence::InsteadOfStatus;
            return OptionResult::Taken;
        }
        error = "edid-silent-write must be edid-silent-write=ready or edid-silent-write=status";
        return OptionResult::Bad;
    }
    if (key == "edid-surplus") {
        uint64_t n = 0;
        // The n < 1 test rejects 0, so the accepted range is 1-64.
        if (!value || !parseNumber(*value, kMaxSurplus, n) || n < 1) {
            error = "edid-surplus needs a byte count from 1 to " + std::to_string(kMaxSurplus);
            return OptionResult::Bad;
        }
        surplus_ = n;
        return OptionResult::Taken;
    }
    // Unknown keys are left for another target to claim.
    return OptionResult::NotMine;
}

// No EEPROM option depends on the generation; an empty string raises no objection.
std::string EdidEeprom::checkOptions(int) const { return {}; }

std::string EdidEeprom::optionHelp() const {
    return R"(EDID EEPROM (256 bytes; 'E' 'r' / 'E' 'w' on jig3, and on jig2 with firmware V41):
  'E' 'r' answers the 256 bytes, then "OK". 'E' 'w' answers one byte ('>'),
  takes 256 bytes, stores them and answers "OK". The EEPROM starts with a
  made-up 15.6" panel of maker "ZVX" (base block and one extension block).
  edid=absent|present   absent: no EEPROM on the cable: a read answers 256 x
                        0xFF and "ER"; a write takes the bytes and answers
                        "ER"
  edid-wp               the EEPROM is write-protected: a write answers "ER"
                        and the content stays as it was
  edid-status=XY        the two letters XY answered instead of "OK" (a write
                        still stores the bytes)
  edid-silent-read=N    a read sends only its first N answer bytes (0-257),
                        then the JIG falls silent until its reset button
  edid-silent-write=ready|status
                        a write falls silent instead of its one-byte answer,
                        or, after taking the 256 bytes, instead of its status
                        (nothing is stored)
  edid-surplus=N        N more bytes (0x55) follow each answer: the 258 of a
                        read, the write's one byte and its status
  edid-corrupt=ADDR     that EEPROM byte (0-255) is stored with bit 0 flipped
                        whenever a write stores it (a weak cell)
)";
}

}  // namespace sim
