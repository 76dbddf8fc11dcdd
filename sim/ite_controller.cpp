// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ite_controller.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

// Commands, after the prefix on the third generation.
constexpr uint8_t kConnect = 'T';
constexpr uint8_t kSetAddress = 'A';
constexpr uint8_t kWriteDataJig2 = 'W';
// The third generation's write-data command; command() picks this or 'W' by generation, so on each
// JIG the other letter is ignored.
constexpr uint8_t kWriteDataJig3 = 'D';
constexpr uint8_t kReadData = 'R';
constexpr uint8_t kSetup = 'S';
// The lowercase letter is the block read, distinct from 'R', which returns one register byte.
constexpr uint8_t kReadBlock = 'r';
constexpr uint8_t kWriteAddress = 'Y';
constexpr uint8_t kWriteChunk = 'w';
// Answers.
constexpr uint8_t kDone = 'o';
constexpr uint8_t kError = 'e';
constexpr uint8_t kSetupMode = '*';
constexpr uint8_t kItemTaken = '+';
constexpr uint8_t kItemRefused = '-';
// Three of these in a row close setup mode; any other three bytes are a mapping item.
constexpr uint8_t kEndItem = 'Q';

// Flash interface registers of the controller.
constexpr uint8_t kRegControl = 0x05;
constexpr uint8_t kRegData = 0x08;
// Written to register 05h, this opens a flash command and FEh closes it; see flashControl.
constexpr uint8_t kSelect = 0xFD;
constexpr uint8_t kDeselect = 0xFE;
// SPI flash opcodes.
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kChipErase = 0x60;
// Both chip-erase opcodes act the same way in endFlashCommand, and only after a write enable.
constexpr uint8_t kChipErase2 = 0xC7;
constexpr uint8_t kFastRead = 0x0B;
// A fast read starts streaming once the fifth byte arrives, and that byte is otherwise unused.
constexpr size_t kFastReadLength = 5;  // opcode, three address bytes, dummy

// A block whose answer stops after this many bytes (silence inside a block).
constexpr size_t kCutBlockBytes = 100;

// The setup codes of the fifteen signals, in the order of Contacts.
constexpr std::array<std::array<uint8_t, 2>, IteController::kSignals> kCodes = {{
    {'d', '0'},
    {'d', '1'},
    {'d', '2'},
    {'d', '3'},
    {'d', '4'},
    {'d', '5'},
    {'d', '6'},
    {'d', '7'},
    {'B', 'L'},
    {'W', 'R'},
    {'D', 'S'},
    {'I', 'N'},
    {'A', 'S'},
    {'K', '4'},
    {'K', '5'},
}};

// The made-up board of the sample database's first record.
constexpr IteController::Contacts kDefaultBoard = {1,  2,  3,  4,  5,  6,  7, 8,
                                                   10, 20, 21, 22, 23, 24, 25};

// Fills the flash with a fixed non-erased pattern so reads show data before anything is written;
// for example, i = 0 gives 0x3C and i = 1 gives 0x1D ^ 0x3C = 0x21.
std::vector<uint8_t> initialFlash() {
    std::vector<uint8_t> f(IteController::kFlashSize);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>((i * 29 + (i >> 8) * 7 + (i >> 12)) ^ 0x3C);
    return f;
}

// board is written only after parseContactList succeeds, so a failed parse leaves the current
// board as it was.
bool parseBoard(const std::string& text, IteController::Contacts& board) {
    std::vector<uint64_t> v;
    if (!parseContactList(text, 32, IteController::kSignals, v)) return false;
    for (size_t i = 0; i < v.size(); ++i) board[i] = static_cast<uint8_t>(v[i]);
    return true;
}

}  // namespace

// mapped_ starts all zero, so connect answers 'e' until setup items or a loaded state set a
// mapping equal to board_.
IteController::IteController() : flash_(initialFlash()), board_(kDefaultBoard) {}

// kWriteDataJig3 is absent because the second generation uses 'W' for register data.
bool IteController::takesJig2Command(uint8_t cmd) const {
    switch (cmd) {
        case kConnect:
        case kSetAddress:
        case kWriteDataJig2:
        case kReadData:
        case kSetup:
        case kReadBlock:
        case kWriteAddress:
        case kWriteChunk:
            return true;
        default:
            return false;
    }
}

void IteController::command(uint8_t cmd, Uart& uart, Context& ctx) {
    // Chooses the write-data letter per generation, e.g. 'D' on generation 3 and 'W' otherwise.
    const uint8_t dataCommand = ctx.generation() == 3 ? kWriteDataJig3 : kWriteDataJig2;
    if (cmd == kConnect) return connect(uart);
    // The register number is read from the UART here, before setAddress checks anything, so the
    // byte stream stays aligned even when the answer is 'e'.
    if (cmd == kSetAddress) return setAddress(uart, uart.get());
    if (cmd == dataCommand) return writeData(uart, uart.get(), ctx);
    if (cmd == kReadData) {
        // address_ is a uint8_t and registers_ has 256 entries, so every address is in range;
        // while disconnected the answer is 0xFF.
        uart.put(connected_ ? registers_[address_] : uint8_t{0xFF});
        return;
    }
    if (cmd == kSetup) return setup(uart, ctx);
    if (cmd == kReadBlock) return readBlock(uart);
    if (cmd == kWriteAddress) return setWriteAddress(uart);
    if (cmd == kWriteChunk) return writeChunk(uart, ctx);
    // Anything else is no ITE command: ignored, as by the firmware.
}

void IteController::connect(Uart& uart) {
    // fallSilent never returns, so with this option nothing below runs and no answer is sent.
    if (silentConnect_) fallSilent(uart);
    // The JIG reaches the controller only through the board's own wiring.
    bool mapped = false;
    {
        // mapped_ is written by setup and read by saveState under m_, so it is compared under the
        // same lock.
        std::lock_guard lk(m_);
        mapped = mapped_ == board_;
    }
    // Both conditions are needed: the controller must be present and the JIG's mapping must equal
    // the board's contacts exactly.
    connected_ = !absent_ && mapped;
    // Resetting the counters here makes block, chunk and register-write numbers in the fault
    // options count from 1 after each connect, and it also drops any stream or write address.
    address_ = 0;
    registerWrites_ = 0;
    blocksSent_ = 0;
    chunksTaken_ = 0;
    selected_ = closing_ = writeEnabled_ = false;
    flashCommand_.clear();
    streamAt_.reset();
    writeAt_.reset();
    registers_.fill(0);
    // With the defaults, registers 0, 1 and 2 read 0x5A, 0x71 and 0x02; all other registers read
    // 0.
    registers_[0] = id1_;
    registers_[1] = id2_;
    registers_[2] = revision_;
    uart.put(connected_ ? kDone : kError);
}

void IteController::setAddress(Uart& uart, uint8_t reg) {
    // A refused address leaves address_ unchanged, so later reads and writes still use the
    // previous register.
    if (!connected_ || (addressError_ && reg == *addressError_)) {
        uart.put(kError);
        return;
    }
    address_ = reg;
    uart.put(kDone);
}

void IteController::writeData(Uart& uart, uint8_t value, Context& ctx) {
    // The count rises before the check, so refused and disconnected writes are numbered too; for
    // example, ite-refuse-register=3 refuses the third write since connect.
    ++registerWrites_;
    if (!connected_ ||
        (refuseRegister_ && static_cast<uint64_t>(registerWrites_) == *refuseRegister_)) {
        uart.put(kError);
        return;
    }
    // The value is stored in the register and then also drives the flash side when the register is
    // 05h or 08h.
    registers_[address_] = value;
    if (address_ == kRegControl) flashControl(value);
    if (address_ == kRegData) flashData(value, ctx);
    uart.put(kDone);
}

void IteController::flashControl(uint8_t value) {
    if (value == kSelect) {
        selected_ = true;
        closing_ = false;
        flashCommand_.clear();
        // A new select drops any running stream, so 'r' reads 0xFF until a new fast read is fully
        // sent.
        streamAt_.reset();
    } else if (value == kDeselect) {
        // The chip select rises with the next data byte.
        closing_ = true;
    }
}

// While closing, the data byte only raises chip select and is not part of the command. While
// streaming, later bytes are ignored.
void IteController::flashData(uint8_t value, Context& ctx) {
    if (closing_) return endFlashCommand(ctx);
    if (!selected_ || streamAt_) return;
    flashCommand_.push_back(value);
    if (flashCommand_[0] == kFastRead && flashCommand_.size() == kFastReadLength) {
        // The three address bytes are big-endian, and the result wraps to the flash size; for
        // example, 0B 02 10 00 gives 0x021000 = 135168, which becomes 4096.
        const size_t at =
            (size_t{flashCommand_[1]} << 16) | (size_t{flashCommand_[2]} << 8) | flashCommand_[3];
        streamAt_ = at % kFlashSize;
    }
}

void IteController::endFlashCommand(Context& ctx) {
    const bool wasSelected = selected_;
    selected_ = closing_ = false;
    streamAt_.reset();
    // Only one-byte commands act, so a fast read or any longer command ends here with no effect.
    if (!wasSelected || flashCommand_.size() != 1) return;
    const uint8_t op = flashCommand_[0];
    if (op == kWriteEnable) {
        writeEnabled_ = true;
    } else if ((op == kChipErase || op == kChipErase2) && writeEnabled_) {
        // The erase uses up the write enable, so a second erase needs a new 06h first.
        writeEnabled_ = false;
        {
            std::lock_guard lk(m_);
            std::fill(flash_.begin(), flash_.end(), uint8_t{0xFF});
        }
        // Called after m_ is released; a chip erase is the only flash command that reports a
        // change.
        ctx.memoryChanged();
    }
}

void IteController::setup(Uart& uart, Context& ctx) {
    if (silentSetup_) fallSilent(uart);
    // A refused setup reads no items and does not report a change.
    if (refuseSetup_) {
        uart.put(kItemRefused);
        return;
    }
    uart.put(kSetupMode);
    // In setup mode every three bytes are an item, whatever they look like
    // ('I' 'N' is INIT's item, not a result byte), until 'Q' 'Q' 'Q'.
    uint64_t items = 0;
    for (;;) {
        uint8_t item[3];
        for (auto& b : item) b = uart.get();
        // The count includes the closing 'Q' 'Q' 'Q', so ite-refuse-item can target it too.
        ++items;
        const bool refused = refuseItem_ && items == *refuseItem_;
        if (!refused && item[0] == kEndItem && item[1] == kEndItem && item[2] == kEndItem) {
            uart.put(kItemTaken);
            break;
        }
        const auto code =
            std::find(kCodes.begin(), kCodes.end(), std::array<uint8_t, 2>{item[0], item[1]});
        // A contact of 0 is accepted and means not connected; anything above 32, or an unknown
        // code, ends setup mode. Items taken before that stay mapped.
        if (refused || code == kCodes.end() || item[2] > 32) {
            uart.put(kItemRefused);
            break;
        }
        {
            std::lock_guard lk(m_);
            // The item's position in kCodes selects the signal; for example, 'd' '3' 5 sets
            // mapped_[3] to 5. A repeated code overwrites the earlier value.
            mapped_[static_cast<size_t>(code - kCodes.begin())] = item[2];
        }
        uart.put(kItemTaken);
    }
    // Reached after either the closing item or a refusal, so a partial mapping is reported as
    // changed too.
    ctx.memoryChanged();
}

void IteController::fallSilent(Uart& uart) {
    // The JIG hangs: nothing more comes until its reset button.
    for (;;) uart.get();
}

void IteController::readBlock(Uart& uart) {
    // Counted even when disconnected or not streaming, so the fault numbers refer to every 'r'
    // since connect.
    ++blocksSent_;
    const auto n = static_cast<uint64_t>(blocksSent_);
    uint8_t answer[kBlockSize + 1];
    // Signals the start of a connected read that begins at flash address 0.
    if (connected_ && streamAt_ == size_t{0}) flaky_.readStarted();
    {
        std::lock_guard lk(m_);
        for (size_t i = 0; i < kBlockSize; ++i) {
            // Without a streaming read nothing drives the data lines.
            const size_t addr = streamAt_ ? (*streamAt_ + i) % kFlashSize : 0;
            answer[i] =
                connected_ && streamAt_ ? flaky_.served(addr, kFlashSize, flash_[addr]) : 0xFF;
        }
    }
    // Advancing by 256 after the example above leaves the stream at 128.
    if (connected_ && streamAt_) streamAt_ = (*streamAt_ + kBlockSize) % kFlashSize;
    // The 257th byte is 'o', or 'e' when disconnected or when this block is the configured bad
    // block; the data bytes are sent either way.
    answer[kBlockSize] = connected_ && !(badBlock_ && n == *badBlock_) ? kDone : kError;
    if (silentInBlock_ && n == *silentInBlock_) {
        // Only the first 100 of the 257 bytes go out before the JIG hangs.
        uart.put(answer, kCutBlockBytes);
        fallSilent(uart);
    }
    uart.put(answer, sizeof answer);
    if (silentAfterBlock_ && n == *silentAfterBlock_) fallSilent(uart);
}

void IteController::setWriteAddress(Uart& uart) {
    uint8_t address[3];
    // The three address bytes are read before the checks so the stream stays aligned when the
    // answer is 'e'.
    for (auto& b : address) b = uart.get();
    if (!connected_ || refuseWriteAddress_) {
        uart.put(kError);
        return;
    }
    // The address is big-endian and wraps to the flash size, like the fast-read address.
    writeAt_ = ((size_t{address[0]} << 16) | (size_t{address[1]} << 8) | address[2]) % kFlashSize;
    uart.put(kDone);
}

void IteController::writeChunk(Uart& uart, Context& ctx) {
    uint8_t data[kChunkSize];
    // All 128 data bytes are read first, even for a chunk that will be refused.
    for (auto& b : data) b = uart.get();
    ++chunksTaken_;
    const auto n = static_cast<uint64_t>(chunksTaken_);
    // writeAt_ is cleared by connect, so a 'Y' is needed after each connect before any chunk is
    // accepted.
    if (!connected_ || !writeAt_ || (refuseChunk_ && n == *refuseChunk_)) {
        uart.put(kError);
        return;
    }
    bool wrapped = false;
    {
        // Programming only clears bits: a chunk written over an unerased
        // flash shows.
        std::lock_guard lk(m_);
        for (size_t i = 0; i < kChunkSize; ++i) {
            const size_t addr = *writeAt_ + i;
            // An AND only clears bits; for example, 0xF0 written with 0x3C stores 0x30, and
            // writing 0xFF changes nothing.
            flash_[addr] &= data[i];
            if (corruptAddr_ && addr == *corruptAddr_) flash_[addr] ^= 0x01;
        }
        writeAt_ = (*writeAt_ + kChunkSize) % kFlashSize;
        // A change is reported only when the write address wraps to 0, which happens once per 1024
        // chunks covering the whole flash.
        wrapped = *writeAt_ == 0;
    }
    if (wrapped) ctx.memoryChanged();
    uart.put(kDone);
    // The 'o' for chunk N is sent before the JIG hangs.
    if (silentAfterChunk_ && n == *silentAfterChunk_) fallSilent(uart);
}

std::vector<uint8_t> IteController::saveState() const {
    std::lock_guard lk(m_);
    std::vector<uint8_t> state = flash_;
    // The saved state is 131072 flash bytes followed by the 15 contacts, 131087 bytes in all.
    state.insert(state.end(), mapped_.begin(), mapped_.end());
    return state;
}

bool IteController::loadState(const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes.size() != kFlashSize && bytes.size() != kStateSize) {
        error = "holds " + std::to_string(bytes.size()) + " bytes, not " +
                std::to_string(kFlashSize) + " or " + std::to_string(kStateSize);
        return false;
    }
    Contacts mapped{};
    // A flash-only file keeps the current mapping. The mapping is checked before anything is
    // assigned, so a rejected file changes nothing.
    if (bytes.size() == kStateSize) {
        std::copy(bytes.begin() + kFlashSize, bytes.end(), mapped.begin());
        if (std::any_of(mapped.begin(), mapped.end(), [](uint8_t c) { return c > 32; })) {
            error = "maps a contact beyond 32";
            return false;
        }
    }
    std::lock_guard lk(m_);
    flash_.assign(bytes.begin(), bytes.begin() + kFlashSize);
    if (bytes.size() == kStateSize) mapped_ = mapped;
    return true;
}

OptionResult IteController::parseOption(const std::string& key,
                                        const std::optional<std::string>& value,
                                        std::string& error) {
    const OptionValue option(key, value, error);
    // A bare ite with no value fails the comparison and is reported as Bad.
    if (key == "ite") {
        if (value == "absent" || value == "present") {
            absent_ = value == "absent";
            return OptionResult::Taken;
        }
        error = "ite must be ite=absent or ite=present";
        return OptionResult::Bad;
    }
    if (key == "ite-id") {
        std::optional<uint64_t> id;
        // The ID bytes change only when number sets id; for example, 0x5A71 gives id1_ 0x5A and
        // id2_ 0x71.
        const auto r = option.number(0, 0xFFFF, id);
        if (id) {
            id1_ = static_cast<uint8_t>(*id >> 8);
            id2_ = static_cast<uint8_t>(*id & 0xFF);
        }
        return r;
    }
    if (key == "ite-rev") {
        std::optional<uint64_t> rev;
        const auto r = option.number(0, 0xFF, rev);
        if (rev) revision_ = static_cast<uint8_t>(*rev);
        return r;
    }
    if (key == "ite-board") {
        if (!value || value->empty() || !parseBoard(*value, board_)) {
            error =
                "ite-board needs fifteen contacts 1-32: "
                "PD0:PD1:PD2:PD3:PD4:PD5:PD6:PD7:BUSY:STB:AFD:INIT:SLIN:KSI4:KSI5";
            return OptionResult::Bad;
        }
        return OptionResult::Taken;
    }
    if (key == "ite-address-error") return option.number(0, 255, addressError_);
    if (key == "ite-refuse-register") return option.number(1, 1'000'000, refuseRegister_);
    if (key == "ite-refuse-setup") return option.flag(refuseSetup_);
    if (key == "ite-silent-connect") return option.flag(silentConnect_);
    if (key == "ite-silent-setup") return option.flag(silentSetup_);
    if (key == "ite-refuse-item") return option.number(1, 16, refuseItem_);
    if (key == "ite-silent-after-block") return option.number(1, 1'000'000, silentAfterBlock_);
    if (key == "ite-silent-in-block") return option.number(1, 1'000'000, silentInBlock_);
    if (key == "ite-bad-block") return option.number(1, 1'000'000, badBlock_);
    if (key == "ite-refuse-address") return option.flag(refuseWriteAddress_);
    if (key == "ite-refuse-chunk") return option.number(1, 1'000'000, refuseChunk_);
    if (key == "ite-silent-after-chunk") return option.number(1, 1'000'000, silentAfterChunk_);
    // The range matches the flash, so any address it accepts is an index into flash_.
    if (key == "ite-corrupt") return option.number(0, kFlashSize - 1, corruptAddr_);
    // Any other key is left for other handlers.
    return OptionResult::NotMine;
}

// No option conflicts are checked, whatever the generation.
std::string IteController::checkOptions(int) const { return {}; }

std::string IteController::optionHelp() const {
    // The defaults listed here match the member initializers and kDefaultBoard.
    return R"(ITE controller (128 KB SPI flash; mode prefix 'T' on jig3, firmware ITE on jig2,
that is jig2=ITE):
  ite=absent|present    absent: the connect command is answered 'e'
  ite-id=N              the two ID bytes in registers 0 and 1 (default 0x5A71)
  ite-rev=N             the revision byte in register 2 (default 2)
  ite-board=C1:...:C15  the board's contacts (1-32) of PD0..PD7, BUSY, STB, AFD,
                        INIT, SLIN, KSI4, KSI5 (default 1:2:3:4:5:6:7:8:10:20:21:
                        22:23:24:25). The connect command is answered 'o' only
                        when the mapping the JIG holds is exactly this one; any
                        other reads as a miswired chip ('e').
  ite-address-error=REG the set-address command for register REG is answered 'e'
  ite-refuse-register=N the Nth register data write after a connect is answered
                        'e' (not stored)
  ite-refuse-setup      the setup command is answered '-', not '*'
  ite-silent-connect    the JIG takes the connect command and falls silent (its
                        attempt to reach the controller never ends)
  ite-silent-setup      the JIG takes the setup command and falls silent
  ite-refuse-item=N     the Nth setup item (the closing 'Q' 'Q' 'Q' included) is
                        answered '-'; setup mode ends there
  ite-silent-after-block=N
                        the JIG falls silent after sending block N of a read
  ite-silent-in-block=N block N stops after 100 bytes and the JIG falls silent
  ite-bad-block=N       the 257th byte of block N is 'e', not 'o'
  ite-refuse-address    the write address command is answered 'e'
  ite-refuse-chunk=N    write chunk N is answered 'e' (not stored)
  ite-silent-after-chunk=N
                        the JIG answers chunk N, then falls silent
  ite-corrupt=ADDR      that flash byte is stored with bit 0 flipped whenever
                        a chunk writes it
  Blocks and chunks count from 1 after each connect. The mapping set by the
  setup items is the JIG's RAM; state=DIR keeps it with the flash in ite.bin
  (flash, then the fifteen contacts). Register 05h opens (FDh) and closes (FEh,
  then a byte in 08h) a flash command whose bytes go through register 08h:
  06h write enable, 60h or C7h chip erase, 0Bh + address + dummy a streaming
  read that each 'r' takes 256 bytes of. 'Y' sets the write address; each 'w'
  chunk only clears bits (program without erase shows).
)";
}

}  // namespace sim
