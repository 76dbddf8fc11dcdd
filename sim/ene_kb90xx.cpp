// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ene_kb90xx.h"

#include <set>
#include <sstream>

#include "sim/checksum.h"
#include "sim/cpld.h"

namespace sim {

namespace {

constexpr uint8_t kVersion = 'V';
constexpr uint8_t kRead = 'R';
constexpr uint8_t kWrite = 'W';
constexpr uint8_t kSum = 'S';
constexpr uint8_t kNext = 'N';
constexpr uint8_t kEnd = 'X';
// Asks how the last block sent went; honoured only on the third generation.
constexpr uint8_t kState = '?';
// Answers of the JIG.
constexpr uint8_t kGood = 'G';
// Answer for a failed block: to '?' after a read, or in place of kGood after a written block.
constexpr uint8_t kFault = 'E';
// Sent before each block the write expects: once at the start and again after each 'N'.
constexpr uint8_t kBlockRequest = '>';
// One per block during 'S', so 512 ticks come before the result.
constexpr uint8_t kSumTick = '-';
// What the JIG reads from a controller that does not answer, or that it
// reaches through the wrong pins.
constexpr uint8_t kNoChip = 0xFF;

// Source codes of the CPLD select bits (high bit, low bit).
constexpr int kClk = 0b00;
// Each code is split over the two select registers: bit 1 goes to kSelectHigh and bit 0 to
// kSelectLow. kClk sets neither and kZero sets both.
constexpr int kDataTo = 0b01;
constexpr int kChipSelect = 0b10;
constexpr int kZero = 0b11;

// A deterministic content that differs from block to block, so that a block
// delivered twice or out of order shows.
std::vector<uint8_t> initialFlash() {
    // The cast keeps the low 8 bits. Byte 0 is (0)^0xA5 = 0xA5. Byte 256 is (9472 + 11 + 0) =
    // 9483, whose low byte is 0x0B, so 0x0B ^ 0xA5 = 0xAE; the first bytes of blocks 0 and 1
    // therefore differ.
    std::vector<uint8_t> f(EneKb90xx::kFlashSize);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>((i * 37 + (i >> 8) * 11 + (i >> 13)) ^ 0xA5);
    return f;
}

bool parseCablePins(const std::string& text, EneKb90xx::CablePins& pins) {
    std::vector<uint64_t> v;
    if (!parseContactList(text, 32, 5, v)) return false;
    // Rejects a repeated pin such as 1:2:3:3:4. A set of size 5 also guarantees v has at least
    // five entries before v[0]-v[4] are read.
    if (std::set<uint64_t>(v.begin(), v.end()).size() != 5) return false;
    pins = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3]), static_cast<int>(v[4])};
    return true;
}

}  // namespace

EneKb90xx::EneKb90xx() : flash_(initialFlash()) {}

// 'N' and 'X' are not listed here; they are read inside readFlash and writeFlash while a transfer
// runs.
bool EneKb90xx::takesJig2Command(uint8_t cmd) const {
    return cmd == kVersion || cmd == kRead || cmd == kWrite || cmd == kSum;
}

// Pin p maps to byte (p-1)/8 and bit (p-1)%8 of each group. Pin 10, for example, sets bit 0x02 of
// kDriveEnable+1. Four of the lines are driven; KSI7 is only read back.
std::array<uint8_t, 256> EneKb90xx::routingFor(const CablePins& pins) {
    std::array<uint8_t, 256> regs{};
    auto route = [&](int pin, int code) {
        const int index = (pin - 1) / 8;
        const auto bit = static_cast<uint8_t>(1u << ((pin - 1) % 8));
        regs[Cpld::kDriveEnable + index] |= bit;
        if (code & 0b10) regs[Cpld::kSelectHigh + index] |= bit;
        if (code & 0b01) regs[Cpld::kSelectLow + index] |= bit;
    };
    route(pins.kso3, kZero);
    route(pins.ksi4, kChipSelect);
    route(pins.ksi6, kDataTo);
    route(pins.ksi5, kClk);
    // Pin number minus one in the low five bits with bit 7 set, so KSI7 on pin 17 gives 0x90.
    regs[Cpld::kInputSelect] = static_cast<uint8_t>(0x80 | ((pins.ksi7 - 1) & 0x1F));
    return regs;
}

// Reports whether the chip answers, based on the generation, the cable option and the CPLD's
// routing.
bool EneKb90xx::reachable(const Context& ctx) const {
    if (absent_) return false;
    // Second generation: the technician solders the five wires.
    if (ctx.generation() == 2) return true;
    const Cpld& cpld = ctx.cpld();
    // Soldered wires work only with the fixed wire-mode routing; any CPLD write leaves wire mode.
    if (!ffc_) return cpld.wireMode();
    if (cpld.wireMode()) return false;
    const auto want = routingFor(*ffc_);
    const auto have = cpld.registers();
    // The drive and select groups (0x10-0x13 and 0x20-0x27) must match bit for bit, so an extra
    // bit on another pin also breaks the match. Registers outside these groups and 0x40 are not
    // compared.
    for (uint8_t base : {Cpld::kDriveEnable, Cpld::kSelectLow, Cpld::kSelectHigh})
        for (int i = 0; i < 4; ++i)
            if (want[base + i] != have[base + i]) return false;
    return want[Cpld::kInputSelect] == have[Cpld::kInputSelect];
}

// Returns the stored byte without going through flaky_. sumAndCrc reads through here.
uint8_t EneKb90xx::readByte(const Context& ctx, size_t addr) const {
    if (!reachable(ctx)) return kNoChip;
    std::lock_guard lk(m_);
    return flash_[addr];
}

void EneKb90xx::command(uint8_t cmd, Uart& uart, Context& ctx) {
    switch (cmd) {
        // A chip it cannot reach reports 0xFF as its version.
        case kVersion:
            uart.put(reachable(ctx) ? version_ : kNoChip);
            break;
        case kRead:
            readFlash(uart, ctx);
            break;
        case kWrite:
            writeFlash(uart, ctx);
            break;
        case kSum:
            // On the third generation 'S' is a CPLD command, which dispatchJig3 handles before any
            // target sees it.
            if (ctx.generation() == 2) sumAndCrc(uart, ctx);
            break;
        default:
            break;  // not an ENE command: ignored, as by the firmware
    }
}

void EneKb90xx::sendBlock(Uart& uart, const Context& ctx, size_t block) {
    uint8_t data[kBlockSize];
    // Evaluated once per block. When unreachable, a full block of 0xFF is still sent, so the PC
    // keeps its count.
    const bool reach = reachable(ctx);
    {
        std::lock_guard lk(m_);
        for (size_t i = 0; i < kBlockSize; ++i)
            data[i] = reach ? flaky_.served(block * kBlockSize + i, kFlashSize,
                                            flash_[block * kBlockSize + i])
                            : kNoChip;
    }
    uart.put(data, kBlockSize);
}

void EneKb90xx::readFlash(Uart& uart, Context& ctx) {
    // Called once per read, before the first block.
    flaky_.readStarted();
    size_t block = 0;
    uint64_t sent = 0;  // blocks sent by this read, from 1
    auto send = [&] {
        sendBlock(uart, ctx, block);
        ++sent;
        // The JIG hangs: nothing more comes until its reset button.
        if (stallAfterBlock_ && sent == *stallAfterBlock_)
            for (;;) uart.get();
    };
    // The first block goes out unasked; each later one waits for 'N', or for 'R' on the third
    // generation.
    send();
    for (;;) {
        const uint8_t c = uart.get();
        const bool next = c == kNext || (c == kRead && ctx.generation() == 3);
        if (next) {
            // Wraps modulo 512 blocks, so a 513th request sends block 0 again.
            block = (block + 1) % kBlocks;
            send();
        } else if (c == kState && ctx.generation() == 3) {
            // Compared with the count of blocks sent so far, so a repeated '?' after the same
            // block gets the same answer. The data itself is served unchanged.
            uart.put(failReadBlock_ && sent == *failReadBlock_ ? kFault : kGood);
        } else if (c == kEnd) {
            return;
        }
    }
}

void EneKb90xx::writeFlash(Uart& uart, Context& ctx) {
    // The controller's flash is erased before it is programmed.
    const bool reach = reachable(ctx);
    // The erase happens before the first '>', so a write that ends early leaves the rest of the
    // flash at 0xFF. An unreachable chip keeps its old content.
    if (reach) {
        std::lock_guard lk(m_);
        std::fill(flash_.begin(), flash_.end(), uint8_t{0xFF});
    }
    size_t block = 0;
    uint64_t written = 0;
    uart.put(kBlockRequest);
    for (;;) {
        uint8_t data[kBlockSize];
        for (auto& b : data) b = uart.get();
        ++written;
        // The JIG hangs after taking the block: no answer until its reset button.
        if (stallAfterWrittenBlock_ && written == *stallAfterWrittenBlock_)
            for (;;) uart.get();
        // A failed block is not stored and stays 0xFF from the erase. The block index still
        // advances, so the next block lands at its own address.
        const bool fail = failWriteBlock_ && written == *failWriteBlock_;
        if (reach && !fail) {
            std::lock_guard lk(m_);
            for (size_t i = 0; i < kBlockSize; ++i) {
                const size_t addr = block * kBlockSize + i;
                flash_[addr] = corruptAddr_ && addr == *corruptAddr_ ? data[i] ^ 0x01 : data[i];
            }
        }
        uart.put(fail ? kFault : kGood);
        // A 513th block would overwrite block 0.
        block = (block + 1) % kBlocks;
        // Waits for 'N' (next block) or 'X' (end); any other byte is ignored.
        for (;;) {
            const uint8_t c = uart.get();
            if (c == kNext) {
                uart.put(kBlockRequest);
                break;
            }
            if (c == kEnd) {
                // Reported only at 'X', even when no block was stored.
                ctx.memoryChanged();
                return;
            }
        }
    }
}

// If the chip is unreachable, all 131072 bytes read as 0xFF; 131072 × 255 is exactly 510 × 65536,
// so the byte sum comes out as 0.
void EneKb90xx::sumAndCrc(Uart& uart, const Context& ctx) {
    uint16_t sum = 0;
    uint16_t crc = 0;
    for (size_t block = 0; block < kBlocks; ++block) {
        uint8_t data[kBlockSize];
        for (size_t i = 0; i < kBlockSize; ++i) data[i] = readByte(ctx, block * kBlockSize + i);
        sum = byteSum16(data, kBlockSize, sum);
        crc = crc16Arc(data, kBlockSize, crc);
        uart.put(kSumTick);
    }
    // Low byte first, so a sum of 0x1234 is sent as 0x34 0x12.
    const uint8_t result[4] = {static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>(sum >> 8),
                               static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)};
    uart.put(result, 4);
}

std::vector<uint8_t> EneKb90xx::flash() const {
    std::lock_guard lk(m_);
    return flash_;
}

bool EneKb90xx::setFlash(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != kFlashSize) return false;
    std::lock_guard lk(m_);
    flash_ = bytes;
    return true;
}

bool EneKb90xx::loadState(const std::vector<uint8_t>& bytes, std::string& error) {
    if (setFlash(bytes)) return true;
    error = "holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kFlashSize);
    return false;
}

OptionResult EneKb90xx::parseOption(const std::string& key, const std::optional<std::string>& value,
                                    std::string& error) {
    // One parser shared by every numeric option below; it writes its error into the same string.
    const OptionValue option(key, value, error);
    if (key == "ene") {
        if (value == "absent") {
            absent_ = true;
            return OptionResult::Taken;
        }
        if (value == "present") {
            absent_ = false;
            return OptionResult::Taken;
        }
        error = "ene must be ene=absent or ene=present";
        return OptionResult::Bad;
    }
    if (key == "ene-version") {
        // version_ is set only when the number parsed, so a bad value keeps the previous version.
        std::optional<uint64_t> v;
        const auto r = option.number(0, 255, v);
        if (v) version_ = static_cast<uint8_t>(*v);
        return r;
    }
    if (key == "ene-ffc") {
        CablePins pins{};
        if (!value || !parseCablePins(*value, pins)) {
            error = "ene-ffc needs five different cable pins 1-32: KSO3:KSI4:KSI5:KSI6:KSI7";
            return OptionResult::Bad;
        }
        ffc_ = pins;
        return OptionResult::Taken;
    }
    // Block options run from 1 to 512 because the read and write counters start at 1.
    if (key == "ene-fail-read") return option.number(1, kBlocks, failReadBlock_);
    if (key == "ene-stall") return option.number(1, kBlocks, stallAfterBlock_);
    if (key == "ene-fail-write") return option.number(1, kBlocks, failWriteBlock_);
    if (key == "ene-stall-write") return option.number(1, kBlocks, stallAfterWrittenBlock_);
    if (key == "ene-corrupt") return option.number(0, kFlashSize - 1, corruptAddr_);
    return OptionResult::NotMine;
}

std::string EneKb90xx::checkOptions(int generation) const {
    // The first conflict found is reported; an empty string raises no objection.
    if (generation == 2 && ffc_)
        return "ene-ffc needs a third-generation JIG (the second has no flat-cable port)";
    if (generation == 2 && failReadBlock_)
        return "ene-fail-read needs a third-generation JIG (only it answers '?' after a block)";
    return {};
}

std::string EneKb90xx::optionHelp() const {
    return R"(ENE KB90XX (128 KB flash; mode prefix 'K' on jig3, firmware V41 on jig2):
  ene=absent|present    absent: the controller does not answer (version 0xFF,
                        every data byte 0xFF, writes change nothing)
  ene-version=N         debug version byte it reports (default 12)
  ene-ffc=P1:P2:P3:P4:P5
                        the board is on a flat cable; the cable pins (1-32, as
                        they arrive at the JIG) of KSO3, KSI4, KSI5, KSI6, KSI7.
                        The controller answers only while the CPLD holds the
                        routing for exactly these pins. Without this option it
                        is on soldered wires and answers only in wire mode
                        ('S' 'R'). Through any other routing it reads as a
                        miswired chip: version 0xFF, data 0xFF. jig3 only.
  ene-fail-read=N       the '?' after block N of a read is answered 'E' (jig3)
  ene-stall=N           the JIG falls silent after sending block N of a read,
                        until its reset button is pressed
  ene-fail-write=N      the answer after written block N is 'E' (the block is
                        not stored)
  ene-stall-write=N     the JIG falls silent after taking written block N of a
                        write, until its reset button is pressed
  ene-corrupt=ADDR      that flash byte is stored with bit 0 flipped whenever
                        it is written
  Blocks count from 1. A write erases the whole flash first (0xFF) and is kept
  when the PC ends it with 'X'. On jig2, 'S' answers 512 '-' then the flash's
  16-bit byte sum and CRC-16/ARC, low byte first.
)";
}

}  // namespace sim
