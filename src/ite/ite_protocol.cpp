// SPDX-License-Identifier: GPL-3.0-or-later
#include "ite/ite_protocol.h"

#include <optional>

namespace zjig::ite {

namespace {

using OnStop = JigLink::OnStop;

// Builds a Refused error for a single-byte answer. The byte the JIG actually sent goes in
// refusedByte, so reports can show it in hex.
StepError refused(std::string_view step, uint8_t answer) {
    StepError e;
    e.step = std::string(step);
    e.fault = Fault::Refused;
    e.expected = 1;
    e.received = 1;
    e.refusedByte = answer;
    return e;
}

// A stop asked for before a command goes out: the command is not sent.
std::optional<StepError> stoppedBefore(IteLink& ite, std::string_view step, milliseconds limit) {
    // With no stop pending it returns nothing and the caller goes on. After a stop it returns a
    // Cancelled error named after the step and carrying the limit the wait would have used.
    if (!ite.link.cancelled()) return std::nullopt;
    return ite.link.stepError(step, WaitResult::Cancelled, limit);
}

// A failed wait passes its own error through. A byte other than `wanted` becomes a refusal holding
// that byte. Only the exact wanted byte gives success.
Done expect(const Expected<uint8_t>& answer, uint8_t wanted, std::string_view step) {
    if (!answer) return answer.error();
    if (*answer != wanted) return refused(step, *answer);
    return {};
}

}  // namespace

// Callers pass the zero-based index plus one, so block 0 is shown as "Block 1".
std::string blockStep(int block) { return "Block " + std::to_string(block); }
std::string chunkStep(int chunk) { return "Chunk " + std::to_string(chunk); }

// Only SetAddress and WriteData append `value`; the other kinds ignore it. For example, SetAddress
// of register r on a JIG 3 gives three bytes: the prefix, the opcode and r. Without the prefix it
// gives two bytes.
Bytes commandBytes(bool jig3, Kind kind, uint8_t value) {
    Bytes bytes;
    if (jig3) bytes.push_back(kModePrefix);
    switch (kind) {
        case Kind::Connect:
            bytes.push_back(kCmdConnect);
            break;
        // Byte by byte: GCC 12 at -O3 misreads an inserted list after the
        // prefix as an overlapping copy and warns.
        case Kind::SetAddress:
            bytes.push_back(kCmdSetAddress);
            bytes.push_back(value);
            break;
        case Kind::WriteData:
            bytes.push_back(jig3 ? kCmdWriteDataJig3 : kCmdWriteDataJig2);
            bytes.push_back(value);
            break;
        case Kind::ReadData:
            bytes.push_back(kCmdReadData);
            break;
        case Kind::EnterSetup:
            bytes.push_back(kCmdEnterSetup);
            break;
    }
    return bytes;
}

// The stop check comes first, so nothing is sent after a stop. A failed put returns before any
// wait. The one answer byte is returned unchecked, and each caller decides what it means.
Expected<uint8_t> ITE_Command(IteLink& ite, Kind kind, uint8_t value, std::string_view step,
                              milliseconds limit) {
    if (auto stopped = stoppedBefore(ite, step, limit)) return *stopped;
    if (Done sent = ite.link.put(step, commandBytes(ite.jig3, kind, value)); !sent)
        return sent.error();
    return ite.link.takeByte(step, limit);
}

Done connectController(IteLink& ite, std::string_view step) {
    // Uses kConnectWait rather than the default wait, because the answer comes only once the JIG
    // has reached the controller or given up.
    return expect(ITE_Command(ite, Kind::Connect, 0, step, kConnectWait), kAnswerDone, step);
}

Done ITE_WriteRegister(IteLink& ite, uint8_t reg, uint8_t value, std::string_view step) {
    // The address must be answered kAnswerDone before the data command is sent. A refused address
    // returns here.
    if (Done address = expect(ITE_Command(ite, Kind::SetAddress, reg, step), kAnswerDone, step);
        !address)
        return address;
    return expect(ITE_Command(ite, Kind::WriteData, value, step), kAnswerDone, step);
}

Expected<Identification> readIdentification(IteLink& ite) {
    struct Step {
        uint8_t reg;
        const char* label;
    };
    constexpr Step steps[] = {{kRegId1, "(01)"}, {kRegId2, "(02)"}, {kRegRevision, "(03)"}};
    uint8_t values[3] = {};
    // Each register takes two steps: set its address, then read data. The values fill id1, id2 and
    // revision in table order. Only kAnswerError on an address stops the loop.
    for (size_t i = 0; i < 3; ++i) {
        const auto address = ITE_Command(ite, Kind::SetAddress, steps[i].reg, steps[i].label);
        if (!address) return address.error();
        if (*address == kAnswerError) return refused(steps[i].label, *address);
        const auto value = ITE_Command(ite, Kind::ReadData, 0, steps[i].label);
        if (!value) return value.error();
        values[i] = *value;
    }
    return Identification{values[0], values[1], values[2]};
}

Done enterSetup(IteLink& ite) {
    return expect(ITE_Command(ite, Kind::EnterSetup, 0, kStepSetup), kAnswerSetup, kStepSetup);
}

Done ITE_SendSetupItem(IteLink& ite, const SetupItem& item) {
    // Setup items never carry the prefix.
    if (auto stopped = stoppedBefore(ite, kStepSetup, kCommandWait)) return *stopped;
    // The item's bytes go out as they are, with no command byte added.
    if (Done sent = ite.link.put(kStepSetup, item.data(), item.size()); !sent) return sent;
    return expect(ite.link.takeByte(kStepSetup, kCommandWait), kAnswerItemTaken, kStepSetup);
}

Expected<Bytes> readBlock(IteLink& ite, int block) {
    const std::string step = blockStep(block + 1);
    // The stop is checked only before the command. Once it is sent, OnStop::Finish keeps taking
    // the whole answer.
    if (auto stopped = stoppedBefore(ite, step, kBlockAnswerWait)) return *stopped;
    Bytes command;
    if (ite.jig3) command.push_back(kModePrefix);
    command.push_back(kCmdReadBlock);
    if (Done sent = ite.link.put(step, command); !sent) return sent.error();
    // The answer is kBlockSize data bytes followed by one end byte at index kBlockSize. The end
    // byte is checked, and then resize drops it, so the caller gets only the flash bytes.
    auto answer = ite.link.takeExactly(step, kBlockAnswerSize, kBlockAnswerWait, OnStop::Finish);
    if (!answer) return answer.error();
    if ((*answer)[kBlockSize] != kAnswerDone) return refused(step, (*answer)[kBlockSize]);
    answer->resize(kBlockSize);
    return answer;
}

Done setWriteAddress(IteLink& ite) {
    if (auto stopped = stoppedBefore(ite, kStepWriteAddress, kEraseWait)) return *stopped;
    Bytes command;
    if (ite.jig3) command.push_back(kModePrefix);
    // Three zero bytes follow the opcode as the address field, which is write address 0.
    command.insert(command.end(), {kCmdWriteAddress, 0, 0, 0});
    if (Done sent = ite.link.put(kStepWriteAddress, command); !sent) return sent;
    const auto answer = ite.link.takeByte(kStepWriteAddress, kEraseWait);
    if (!answer) return answer.error();
    // Only a JIG 3's answer is judged. A JIG 2's byte is taken but not looked at.
    if (ite.jig3 && *answer != kAnswerDone) return refused(kStepWriteAddress, *answer);
    return {};
}

Done writeChunk(IteLink& ite, int chunk, const uint8_t* data) {
    const std::string step = chunkStep(chunk + 1);
    // The first chunk may wait for the erase, as the write address does.
    const milliseconds limit = chunk == 0 ? kEraseWait : kCommandWait;
    if (auto stopped = stoppedBefore(ite, step, limit)) return *stopped;
    Bytes command;
    // Room for the prefix, the opcode and the chunk's data, so the inserts below need no
    // reallocation.
    command.reserve(2 + kChunkSize);
    if (ite.jig3) command.push_back(kModePrefix);
    command.push_back(kCmdWriteChunk);
    // `data` must hold at least kChunkSize bytes, and exactly that many are copied.
    command.insert(command.end(), data, data + kChunkSize);
    if (Done sent = ite.link.put(step, command); !sent) return sent;
    // OnStop::Finish waits for the answer even if a stop arrives while the JIG programs the chunk.
    return expect(ite.link.takeByte(step, limit, OnStop::Finish), kAnswerDone, step);
}

}  // namespace zjig::ite
