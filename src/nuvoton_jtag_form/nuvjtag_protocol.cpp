// SPDX-License-Identifier: GPL-3.0-or-later
#include "nuvoton_jtag_form/nuvjtag_protocol.h"

namespace zjig::nuvoton_jtag_form {

namespace {

// i from 0 to 3, least significant first: byteOf(0x0FE2201F, 1) is 20h.
uint8_t byteOf(uint32_t value, int i) { return static_cast<uint8_t>(value >> (8 * i)); }

// A Cancelled error for `step`, with kAnswerWait as its limit.
StepError stoppedAt(const JigLink& link, std::string_view step) {
    return link.stepError(step, WaitResult::Cancelled, kAnswerWait);
}

// The answer (`n` bytes) to a command that is out. One byte is taken as
// soon as it comes, as the JIG's short answers are; a longer answer must
// come whole and alone. After a stop the answer is still taken, briefly, and
// dropped: the exchange ends as stopped.
Expected<Bytes> takeAnswer(JigLink& link, std::string_view step, uint32_t n,
                           std::chrono::milliseconds limit) {
    Expected<Bytes> answer = Bytes{};
    if (n == 1) {
        auto byte = link.takeByte(step, limit);
        answer = byte ? Expected<Bytes>(Bytes{*byte}) : failure<Bytes>(byte);
    } else {
        answer = link.takeExactly(step, n, limit);
    }
    if (!answer && answer.fault() == Fault::Cancelled)
        // Whether it came or not is not looked at: the exchange has stopped.
        (void)link.takeClosingAnswer(kFinishAfterStop, n);
    return answer;
}

// `bytes` out, once no stop has been asked for, and their answer of `n` bytes.
Expected<Bytes> exchange(JigLink& link, std::string_view step, const Bytes& bytes, uint32_t n,
                         std::chrono::milliseconds limit = kAnswerWait) {
    // The stop is checked before anything is sent, so after a stop no further command goes out.
    if (link.cancelled()) return stoppedAt(link, step);
    if (Done sent = link.put(step, bytes); !sent) return sent.error();
    return takeAnswer(link, step, n, limit);
}

// b must hold at least 4 bytes; the ID answer 1F 20 E2 0F gives 0FE2201Fh.
uint32_t littleEndian(const Bytes& b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// A batch's answer byte, 22h when the batch was done; anything else refuses
// it unless every answer is taken.
Done batchDone(JigLink& link, const Batch& batch, std::string_view step, const char* what,
               bool acceptAnyAnswer) {
    const auto answer = NUV_BatchSend(link, batch, step);
    if (!answer) return answer.error();
    // With acceptAnyAnswer the byte is not looked at; only a failed exchange is then an error.
    if (*answer == kBatchDone || acceptAnyAnswer) return {};
    StepError refused;
    refused.step = std::string(step);
    refused.fault = Fault::Refused;
    refused.refusedByte = *answer;
    refused.detail = what;
    return refused;
}

}  // namespace

// BUZ_ER, and any value outside the enum, leave the switch and get "BUZ_ER".
const char* commandName(Command c) {
    switch (c) {
        case Command::SPI_OFF:
            return "SPI_OFF";
        case Command::SPI_ON:
            return "SPI_ON";
        case Command::Test_Logic_Reset:
            return "Test-Logic-Reset";
        case Command::IR_SHIFT:
            return "IR_SHIFT";
        case Command::DR_SHIFT:
            return "DR_SHIFT";
        case Command::DR_SHIFT_32:
            return "DR_SHIFT_32";
        case Command::BUZ_OK:
            return "BUZ_OK";
        case Command::BUZ_ER:
            break;
    }
    return "BUZ_ER";
}

const char* commandName(AlteraCommand c) {
    // Any value other than RESET_ALTERA is named WR_ALTERA_REG.
    return c == AlteraCommand::RESET_ALTERA ? "RESET_ALTERA" : "WR_ALTERA_REG";
}

std::string pageStep(int page) {
    // Steps count from 1: page 0 is "Page 1 of 512".
    return "Page " + std::to_string(page + 1) + " of " + std::to_string(kPageCount);
}

std::string verifyStep(int page) {
    return "Verify, page " + std::to_string(page + 1) + " of " + std::to_string(kPageCount);
}

std::string sectorStep(int sector) { return "Erase sector " + std::to_string(sector + 1); }

std::string scriptStep(uint32_t line) { return "Script line " + std::to_string(line + 1); }

// The JTAG commands are 'J' plus a letter; IR and DR shifts carry the low byte of value,
// DR_SHIFT_32 all four bytes least significant first, and the buzzer signals are one byte with no
// prefix.
Bytes commandBytes(Command name, uint32_t value) {
    switch (name) {
        case Command::SPI_OFF:
            return {kJtagPrefix, kCmdSpiOff};
        case Command::SPI_ON:
            return {kJtagPrefix, kCmdSpiOn};
        case Command::Test_Logic_Reset:
            return {kJtagPrefix, kCmdTapReset};
        case Command::IR_SHIFT:
            return {kJtagPrefix, kCmdIrShift, byteOf(value, 0)};
        case Command::DR_SHIFT:
            return {kJtagPrefix, kCmdDrShift, byteOf(value, 0)};
        case Command::DR_SHIFT_32:
            return {kJtagPrefix,      kCmdDrShift32,    byteOf(value, 0),
                    byteOf(value, 1), byteOf(value, 2), byteOf(value, 3)};
        case Command::BUZ_OK:
            return {kBuzzOk};
        case Command::BUZ_ER:
            break;
    }
    return {kBuzzError};
}

// Only the 32-bit shift answers with four bytes; every other command answers one byte.
uint32_t answerLength(Command name) { return name == Command::DR_SHIFT_32 ? 4 : 1; }

Bytes commandBytes(AlteraCommand name, uint8_t reg, uint8_t value) {
    // The reset ignores reg and value.
    if (name == AlteraCommand::RESET_ALTERA) return {kCpldPrefix, kCpldReset};
    return {kCpldPrefix, kCpldWrite, reg, value};
}

Expected<Bytes> NUV_Command(JigLink& link, Command name, uint32_t value) {
    return exchange(link, commandName(name), commandBytes(name, value), answerLength(name));
}

Done NUV_AlteraCommand(JigLink& link, AlteraCommand name, uint8_t reg, uint8_t value) {
    // The answer byte is awaited but its value is not checked.
    const auto answer = exchange(link, commandName(name), commandBytes(name, reg, value), 1);
    if (!answer) return answer.error();
    return {};
}

void closingCommand(JigLink& link, Command name, std::chrono::milliseconds limit) {
    // The end goes on whatever the bridge says: a failed send shows as the
    // answer that does not come, and that answer is not looked at.
    (void)link.put(commandName(name), commandBytes(name));
    (void)link.takeClosingAnswer(limit, answerLength(name));
}

void closingCommand(JigLink& link, AlteraCommand name, std::chrono::milliseconds limit) {
    // As above.
    (void)link.put(commandName(name), commandBytes(name));
    (void)link.takeClosingAnswer(limit, 1);
}

// The CPLD reset comes first, then SPI_ON; the first failure ends it, and SPI_ON is then not sent.
Done resetRouting(JigLink& link) {
    if (Done reset = NUV_AlteraCommand(link, AlteraCommand::RESET_ALTERA); !reset) return reset;
    const auto on = NUV_Command(link, Command::SPI_ON);
    if (!on) return on.error();
    return {};
}

Done writeRouting(JigLink& link, const RoutingTable& table) {
    // Register writes go out in the order routingRegisterWrites gives them; the first that fails
    // ends the routing, with later registers unwritten.
    for (const auto& [reg, value] : routingRegisterWrites(table))
        if (Done written = NUV_AlteraCommand(link, AlteraCommand::WR_ALTERA_REG, reg, value);
            !written)
            return written;
    return {};
}

Expected<uint32_t> readControllerId(JigLink& link) {
    // SPI off and a TAP reset come first so the controller shifts out its ID; their one-byte
    // answers only count when the exchange fails.
    for (Command c : {Command::SPI_OFF, Command::Test_Logic_Reset})
        if (const auto answer = NUV_Command(link, c); !answer) return answer.error();
    // All ones are shifted in; the four bytes shifted out are the ID.
    const auto id = NUV_Command(link, Command::DR_SHIFT_32, kIdShiftIn);
    if (!id) return id.error();
    return littleEndian(*id);
}

Done sendScriptCommand(JigLink& link, const ScriptCommand& command, std::string_view step) {
    // The answer length comes from the script command's kind.
    const auto answer = exchange(link, step, commandBytes(command),
                                 static_cast<uint32_t>(answerBytes(command.kind)));
    if (!answer) return answer.error();
    return {};
}

Expected<Bytes> readPage(JigLink& link, std::string_view step) {
    // A 256-byte answer must arrive whole within kBlockWait instead of kAnswerWait.
    return exchange(link, step, {kJtagPrefix, kCmdReadPage}, kPageSize, kBlockWait);
}

Expected<uint8_t> sendPairs(JigLink& link, const std::vector<Pair>& pairs, std::string_view step) {
    // An empty list sends nothing and gives 0.
    uint8_t last = 0;
    for (const Pair& p : pairs) {
        const auto selected = exchange(link, step, commandBytes(Command::DR_SHIFT, p.selector), 1);
        if (!selected) return selected.error();
        const auto value = exchange(link, step, commandBytes(Command::DR_SHIFT_32, p.value), 4);
        if (!value) return value.error();
        // The first byte of each 32-bit answer is kept, so the result comes from the last pair; in
        // busyPoll that is the flash status.
        last = (*value)[0];
    }
    return last;
}

Expected<uint8_t> NUV_BatchSend(JigLink& link, const Batch& batch, std::string_view step) {
    // The whole batch goes out as one write and is answered with a single byte.
    const auto answer = exchange(link, step, batch.bytes, 1);
    if (!answer) return answer.error();
    return (*answer)[0];
}

Expected<SectorErase> eraseSector(JigLink& link, int sector, bool pollOnce) {
    const std::string step = sectorStep(sector);
    // The erase batch's answer says nothing; nor do the control register's.
    if (const auto erase = NUV_BatchSend(link, eraseBatch(sector), step); !erase)
        return erase.error();
    if (const auto control = sendPairs(link, eraseFollowUp(), step); !control)
        return control.error();
    SectorErase result;
    // The bound is kept in the result, so a refusal can report how long was waited.
    result.waited = link.effectiveLimit(kSectorEraseWait);
    const auto deadline = std::chrono::steady_clock::now() + result.waited;
    // At least one round is always polled, and the deadline is only checked after a busy answer,
    // so the last round may end past it.
    while (true) {
        const auto status = sendPairs(link, busyPoll(), step);
        if (!status) return status.error();
        result.status = *status;
        // Done once both low status bits are clear; with pollOnce the first status is returned
        // whatever it says.
        if ((result.status & kFlashBusyMask) == 0 || pollOnce) return result;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.stillBusy = true;
            return result;
        }
    }
}

Done setUpWrite(JigLink& link, bool acceptAnyAnswer) {
    // Named kStepSetup in errors; a refusal carries kSetupBatch as its detail.
    return batchDone(link, setupBatch(), kStepSetup, kSetupBatch, acceptAnyAnswer);
}

Done sendPageData(JigLink& link, int page, const uint8_t* bytes, bool acceptAnyAnswer) {
    return batchDone(link, dataBatch(pagePlace(page), bytes), pageStep(page), kDataBatch,
                     acceptAnyAnswer);
}

Done commitPage(JigLink& link, int page, const uint8_t* bytes, bool acceptAnyAnswer) {
    // The CRC covers the 256 bytes the data batch sent, against which the helper checks the page.
    return batchDone(link, commitBatch(pagePlace(page), NUV_Crc8(bytes, kPageSize)), pageStep(page),
                     kCommitBatch, acceptAnyAnswer);
}

}  // namespace zjig::nuvoton_jtag_form
