// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/npce_spi.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kIdentify = 'Z';
constexpr uint8_t kErase = 'e';
constexpr uint8_t kCheckClear = 'x';
constexpr uint8_t kRead = 'r';
constexpr uint8_t kReadEnd = '-';
constexpr uint8_t kWrite = 'w';
constexpr uint8_t kWriteEnd = 0x07;
constexpr uint8_t kResultGood = 'I';
// The PC's result bytes 'I' and 'O' are claimed only so that command() can acknowledge them, which
// it does on the second generation alone.
constexpr uint8_t kResultBad = 'O';

// Answers of the JIG.
constexpr std::array<uint8_t, 3> kWinbondId = {0xEF, 0x40, 0x12};
constexpr uint8_t kIdTail = 0x00;  // the fourth byte of the identification
constexpr uint8_t kDone = 1;       // first byte of a two-byte status: it worked
constexpr uint8_t kFailed = 0;     // ... it did not, or the JIG timed out
constexpr uint8_t kStatusTail = 0x00;
constexpr uint8_t kReady = '*';     // ready for the chunk's 256 bytes
constexpr uint8_t kNotReady = 'E';  // what a JIG that is not ready sends instead
constexpr uint8_t kChunkGood = 1;
constexpr uint8_t kChunkBad = 0;
constexpr uint8_t kAck = 'G';  // answer to 07h, and to 'I' / 'O' on the second generation
// What the JIG reads from an SPI bus with no chip on it.
constexpr uint8_t kNoChip = 0xFF;

// A deterministic content that differs from block to block and is never
// blank, so that a block delivered twice or a missed erase shows.
std::vector<uint8_t> initialFlash() {
    // Each byte mixes its index with its 512-byte block (i >> 9) and its 4 KiB region (i >> 12).
    // Byte 0, for example, is 0x00 ^ 0x5A = 0x5A, so a check-clear before any erase answers 0.
    std::vector<uint8_t> f(NpceSpi::kFlashSize);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>((i * 53 + (i >> 9) * 7 + (i >> 12)) ^ 0x5A);
    return f;
}

}  // namespace

// The flash starts with the pattern rather than blank; loadState or setFlash can replace it whole.
NpceSpi::NpceSpi() : flash_(initialFlash()) {}

// Only the bytes that start a sequence are claimed. '-' and 07h are consumed by the read and write
// loops below.
bool NpceSpi::takesJig2Command(uint8_t cmd) const {
    return cmd == kIdentify || cmd == kErase || cmd == kCheckClear || cmd == kRead ||
           cmd == kWrite || cmd == kResultGood || cmd == kResultBad;
}

void NpceSpi::command(uint8_t cmd, Uart& uart, Context& ctx) {
    switch (cmd) {
        case kIdentify:
            identify(uart);
            break;
        case kErase:
            erase(uart, ctx);
            break;
        case kCheckClear:
            checkClear(uart);
            break;
        case kRead:
            readFlash(uart);
            break;
        case kWrite:
            writeFlash(uart, ctx);
            break;
        case kResultGood:
        case kResultBad:
            // The second generation's NPCE firmware answers the result byte;
            // on the third it never comes after the prefix.
            if (ctx.generation() == 2) uart.put(kAck);
            break;
        default:
            break;  // not an NPCE command: ignored, as by the firmware
    }
}

// Every byte is read and dropped, so none of the PC's later commands gets an answer. The stall
// options call this instead of answering, and it never returns.
void NpceSpi::fallSilent(Uart& uart) {
    // The JIG hangs: nothing more comes until its reset button.
    for (;;) uart.get();
}

void NpceSpi::identify(Uart& uart) {
    // An absent chip overrides any npce-id. The fourth byte is sent in either case, so the PC
    // always gets four bytes.
    std::array<uint8_t, 3> id = id_ ? *id_ : kWinbondId;
    if (absent_) id = {kNoChip, kNoChip, kNoChip};
    const uint8_t answer[4] = {id[0], id[1], id[2], kIdTail};
    uart.put(answer, sizeof answer);
}

void NpceSpi::erase(Uart& uart, Context& ctx) {
    // The stall comes before the erase, so a stalled erase leaves the flash as it was.
    if (stallErase_) fallSilent(uart);
    const bool ok = !absent_ && !eraseFails_;
    if (ok) {
        {
            // The lock covers only the fill; memoryChanged is called after the lock is released.
            std::lock_guard lk(m_);
            std::fill(flash_.begin(), flash_.end(), uint8_t{0xFF});
        }
        ctx.memoryChanged();
    }
    // With npce=absent or npce-erase-fail the answer is 00 00 and the flash keeps its content;
    // otherwise it is 01 00.
    const uint8_t answer[2] = {ok ? kDone : kFailed, kStatusTail};
    uart.put(answer, sizeof answer);
}

void NpceSpi::checkClear(Uart& uart) {
    if (stallClear_) fallSilent(uart);
    // npce-not-clear answers 0 without looking at the flash. With no chip the bus reads 0xFF
    // everywhere, which counts as blank, so the scan is skipped and the answer is 1.
    bool clear = !notClear_;
    if (clear && !absent_) {
        std::lock_guard lk(m_);
        clear = std::all_of(flash_.begin(), flash_.end(), [](uint8_t b) { return b == 0xFF; });
    }
    const uint8_t answer[2] = {clear ? kDone : kFailed, kStatusTail};
    uart.put(answer, sizeof answer);
}

void NpceSpi::readFlash(Uart& uart) {
    // flaky_ is told once per 'r' sequence, before the first block.
    flaky_.readStarted();
    size_t block = 0;
    uint64_t sent = 0;  // blocks sent by this read, from 1
    auto send = [&] {
        uint8_t data[kReadBlock];
        {
            std::lock_guard lk(m_);
            // Each byte goes through flaky_.served with its flash address and the flash size; with
            // no chip every byte is 0xFF instead.
            for (size_t i = 0; i < kReadBlock; ++i)
                data[i] = absent_ ? kNoChip
                                  : flaky_.served(block * kReadBlock + i, kFlashSize,
                                                  flash_[block * kReadBlock + i]);
        }
        uart.put(data, kReadBlock);
        ++sent;
        // The stall counts the blocks of this read only. npce-stall-block=1 falls silent right
        // after the first block, before the PC can send another 'r'.
        if (stallBlock_ && sent == *stallBlock_) fallSilent(uart);
    };
    // The opening 'r' already asks for block 0, so that block is sent before anything more is
    // read.
    send();
    for (;;) {
        const uint8_t c = uart.get();
        if (c == kRead) {
            // kBlocks is 128 KiB / 512 = 256, so the 257th 'r' of one read wraps back to block 0.
            // Bytes other than 'r' and '-' are skipped.
            block = (block + 1) % kBlocks;
            send();
        } else if (c == kReadEnd) {
            const uint8_t answer[2] = {endFails_ ? kFailed : kDone, kStatusTail};
            uart.put(answer, sizeof answer);
            return;
        }
    }
}

void NpceSpi::writeFlash(Uart& uart, Context& ctx) {
    // chunk is the flash position and wraps after kChunks (512). taken counts every chunk asked
    // for, including failed ones.
    size_t chunk = 0;
    uint64_t taken = 0;  // chunks asked for by this write, from 1
    for (;;) {
        ++taken;
        // npce-not-ready is checked before '*', so the PC never sends that chunk's data. Earlier
        // chunks may already be stored, hence the memoryChanged.
        if (notReadyChunk_ && taken == *notReadyChunk_) {
            // The JIG refuses the chunk and leaves the write.
            uart.put(kNotReady);
            ctx.memoryChanged();
            return;
        }
        uart.put(kReady);
        uint8_t data[kWriteChunk];
        // All 256 bytes are taken before any stall or failure check, so the UART stays in step
        // with the PC.
        for (auto& b : data) b = uart.get();
        if (stallChunk_ && taken == *stallChunk_) fallSilent(uart);
        const bool fail = absent_ || (failChunk_ && taken == *failChunk_);
        if (!fail) {
            // Programming only clears bits: a chunk written over a flash that
            // was not erased keeps the zeros already there.
            std::lock_guard lk(m_);
            for (size_t i = 0; i < kWriteChunk; ++i) {
                const size_t addr = chunk * kWriteChunk + i;
                // npce-corrupt flips bit 0 before the AND. Writing 0x00 to that address, for
                // example, gives old & 0x01, so an erased byte ends as 0x01.
                const uint8_t b = corruptAddr_ && addr == *corruptAddr_ ? data[i] ^ 0x01 : data[i];
                flash_[addr] &= b;
            }
        }
        // A failed chunk still advances chunk, so the next chunk goes to the following 256 bytes
        // and the failed range keeps its old content.
        uart.put(fail ? kChunkBad : kChunkGood);
        chunk = (chunk + 1) % kChunks;
        // Between chunks only 'w' (the next chunk) and 07h (the end of the write) count.
        // memoryChanged is reported once, at the end.
        for (;;) {
            const uint8_t c = uart.get();
            if (c == kWrite) break;
            if (c == kWriteEnd) {
                ctx.memoryChanged();
                uart.put(kAck);
                return;
            }
        }
    }
}

std::vector<uint8_t> NpceSpi::flash() const {
    std::lock_guard lk(m_);
    return flash_;
}

bool NpceSpi::setFlash(const std::vector<uint8_t>& bytes) {
    // Any size but kFlashSize is rejected before the lock is taken, so a wrong file leaves the
    // flash untouched.
    if (bytes.size() != kFlashSize) return false;
    std::lock_guard lk(m_);
    flash_ = bytes;
    return true;
}

bool NpceSpi::loadState(const std::vector<uint8_t>& bytes, std::string& error) {
    if (setFlash(bytes)) return true;
    // A 1000-byte file, for example, gives "holds 1000 bytes, not 131072".
    error = "holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kFlashSize);
    return false;
}

OptionResult NpceSpi::parseOption(const std::string& key, const std::optional<std::string>& value,
                                  std::string& error) {
    // option bundles the key, the value and the error for the flag and number helpers used below.
    const OptionValue option(key, value, error);
    if (key == "npce") {
        if (value == "absent" || value == "present") {
            absent_ = value == "absent";
            return OptionResult::Taken;
        }
        error = "npce must be npce=absent or npce=present";
        return OptionResult::Bad;
    }
    if (key == "npce-id") {
        uint64_t n = 0;
        // Exactly six characters are required, and "0x" is prepended so that they parse as
        // hexadecimal. C22012, for example, yields the bytes C2 20 12, highest first.
        if (!value || value->size() != 6 || !parseNumber("0x" + *value, 0xFFFFFF, n)) {
            error = "npce-id needs six hexadecimal digits, e.g. npce-id=C22012";
            return OptionResult::Bad;
        }
        id_ = std::array<uint8_t, 3>{static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                                     static_cast<uint8_t>(n)};
        return OptionResult::Taken;
    }
    if (key == "npce-erase-fail") return option.flag(eraseFails_);
    if (key == "npce-not-clear") return option.flag(notClear_);
    if (key == "npce-end-fail") return option.flag(endFails_);
    // The chunk and block options count from 1 up to kChunks (512) or kBlocks (256), matching
    // taken and sent. An address runs from 0 to 131071.
    if (key == "npce-not-ready") return option.number(1, kChunks, notReadyChunk_);
    if (key == "npce-fail-chunk") return option.number(1, kChunks, failChunk_);
    if (key == "npce-corrupt") return option.number(0, kFlashSize - 1, corruptAddr_);
    if (key == "npce-stall-block") return option.number(1, kBlocks, stallBlock_);
    if (key == "npce-stall-chunk") return option.number(1, kChunks, stallChunk_);
    if (key == "npce-stall-erase") return option.flag(stallErase_);
    if (key == "npce-stall-clear") return option.flag(stallClear_);
    return OptionResult::NotMine;
}

// The NPCE options suit either generation, so there is nothing to check.
std::string NpceSpi::checkOptions(int) const { return {}; }

std::string NpceSpi::optionHelp() const {
    return R"(Nuvoton NPCE288N/388N SPI flash (128 KB; mode prefix 'N' on jig3 ahead of the
first command of a sequence, firmware NPCE on jig2):
  npce=absent|present   absent: no chip on the SPI bus (ID FF FF FF, erase
                        answered 0, every data byte 0xFF, chunks answered 0)
  npce-id=XXXXXX        the three flash ID bytes answered to 'Z' (default EF4012)
  npce-erase-fail       'e' is answered 0 and erases nothing
  npce-not-clear        'x' is answered 0 even over a blank flash
  npce-end-fail         '-' at the end of a read is answered 0
  npce-not-ready=N      'w' for chunk N is answered 'E' instead of '*'; the JIG
                        leaves the write
  npce-fail-chunk=N     chunk N is answered 0 and not stored
  npce-corrupt=ADDR     that flash byte is stored with bit 0 flipped whenever
                        it is written
  npce-stall-block=N    the JIG falls silent after sending block N of a read
  npce-stall-chunk=N    the JIG falls silent after taking chunk N of a write
  npce-stall-erase      the JIG falls silent on 'e', erasing nothing
  npce-stall-clear      the JIG falls silent on 'x' (after an erase that worked)
  Blocks and chunks count from 1 in each read or write. 'Z' answers the ID and
  a fourth byte 0x00. 'e' and 'x' answer two bytes (1 = erased / blank).
  'r' answers the next 512-byte block, '-' ends the read with two bytes. 'w'
  answers '*', takes 256 bytes and answers 1 (written) or 0; 07h ends the
  write and is answered 'G', as are 'I' and 'O' on jig2. Programming only
  clears bits, so a chunk written without an erase shows.
)";
}

}  // namespace sim
