// SPDX-License-Identifier: GPL-3.0-or-later
#include "kb901x_form/kb901x_protocol.h"

namespace zjig::kb901x_form {

namespace {

// A command that starts an operation: with the mode prefix on a JIG 3.
Done modeCommand(JigLink& link, std::string_view step, bool jig3, uint8_t command) {
    // On a third-generation JIG, 'K' and the command go out together in one put.
    if (jig3) return link.put(step, {kModePrefix, command});
    return link.put(step, {command});
}

// An answer that came and says no.
StepError refused(std::string_view step, uint8_t answer, std::string detail) {
    // One byte was expected and one came, so the fault lies in its value, which refusedByte keeps
    // for the message.
    StepError e;
    e.step = std::string(step);
    e.fault = Fault::Refused;
    e.expected = 1;
    e.received = 1;
    e.refusedByte = answer;
    e.detail = std::move(detail);
    return e;
}

// One CPLD command and its answer byte.
Done cpldCommand(JigLink& link, std::string_view step, const Bytes& command) {
    if (Done sent = link.put(step, command); !sent) return sent;
    // The value of the answer is not checked. Any byte that arrives in time counts as the
    // acknowledgement.
    auto answer = link.takeByte(step, kAnswerWait);
    if (!answer) return answer.error();
    return {};
}

}  // namespace

std::string blockStep(int block) {
    // blockStep(3) gives "Block 3 of 512". The total stays 512 even when fewer blocks are moved.
    return "Block " + std::to_string(block) + " of " + std::to_string(kBlockCount);
}

std::string verifyStep(int block) { return "Verification, " + blockStep(block); }

// --- CPLD routing ---

Done resetRouting(JigLink& link) {
    return cpldCommand(link, kStepReset, {kCpldPrefix, kCpldReset});
}

Done writeRoutingRegister(JigLink& link, uint8_t reg, uint8_t value) {
    return cpldCommand(link, kStepRegister, {kCpldPrefix, kCpldWrite, reg, value});
}

Done sendRouting(JigLink& link, const RoutingImage& image) {
    // The reset comes first, putting the CPLD back in wire mode before the registers are written
    // in the order routingRegisterWrites gives. The first failed command ends the sequence.
    if (Done reset = resetRouting(link); !reset) return reset;
    for (const auto& [reg, value] : routingRegisterWrites(image))
        if (Done written = writeRoutingRegister(link, reg, value); !written) return written;
    return {};
}

// --- the controller ---

Expected<uint8_t> debugVersion(JigLink& link, bool jig3) {
    if (Done sent = modeCommand(link, kStepVersion, jig3, kCmdVersion); !sent) return sent.error();
    // One read's worth (the link's read time-out): a present controller
    // answers at once. The wait is that short that a stop lets it finish.
    auto version =
        link.takeByte(kStepVersion, milliseconds(kDefaultTimeoutMs), JigLink::OnStop::Finish);
    if (!version) return version;
    // 0xFF means no KB90XX is present and becomes Refused. Any other byte is returned as the
    // version.
    if (*version == kNoChip)
        return refused(kStepVersion, *version, "the controller does not answer");
    return version;
}

Done readyForRead(JigLink& link) {
    // Sends 'I' as the ready byte. The reply's value is not checked.
    if (Done sent = link.put(kStepReady, {kResultOk}); !sent) return sent;
    auto answer = link.takeByte(kStepReady, kAnswerWait);
    if (!answer) return answer.error();
    return {};
}

// No answer is awaited after 'X'.
Done endFlashOperation(JigLink& link) { return link.put("End of the flash operation", {kCmdEnd}); }

// --- read ---

Done startRead(JigLink& link, bool jig3) { return modeCommand(link, blockStep(1), jig3, kCmdRead); }

Expected<Bytes> takeBlock(JigLink& link, const std::string& step) {
    return link.takeExactly(step, kBlockSize, kBlockWait);
}

Done blockState(JigLink& link, const std::string& step) {
    if (Done sent = link.put(step, {kCmdBlockState}); !sent) return sent;
    auto answer = link.takeByte(step, kAnswerWait);
    if (!answer) return answer.error();
    if (*answer != kAnswerGood)
        return refused(step, *answer, "'G' expected: the programmer could not read the block");
    return {};
}

Done nextBlock(JigLink& link, const std::string& step) { return link.put(step, {kCmdNext}); }

// --- write ---

Done startWrite(JigLink& link, bool jig3) {
    return modeCommand(link, blockStep(1), jig3, kCmdWrite);
}

Done takeBlockRequest(JigLink& link, const std::string& step) {
    // As with the version, a stop lets this wait finish, so a request already coming is still
    // taken.
    auto request = link.takeByte(step, kAnswerWait, JigLink::OnStop::Finish);
    if (!request) return request.error();
    return {};
}

Done sendBlock(JigLink& link, const std::string& step, const uint8_t* block) {
    return link.put(step, block, kBlockSize);
}

Done takeBlockAnswer(JigLink& link, bool jig3, const std::string& step) {
    auto answer = link.takeByte(step, kAnswerWait);
    if (!answer) return answer.error();
    // On the second generation any answer passes. On the third, only 'E' fails, whereas
    // takeLastBlockAnswer below accepts nothing but 'G'.
    if (jig3 && *answer == kAnswerBlockError)
        return refused(step, *answer, "the programmer could not write the block");
    return {};
}

Done takeLastBlockAnswer(JigLink& link, bool jig3, const std::string& step) {
    auto answer = link.takeByte(step, kAnswerWait);
    if (!answer) return answer.error();
    if (jig3 && *answer != kAnswerGood)
        return refused(step, *answer, "'G' expected: the programmer could not write the block");
    return {};
}

// --- verification ---

Done startReadBack(JigLink& link) { return link.put(verifyStep(1), {kModePrefix, kCmdRead}); }

Done nextReadBackBlock(JigLink& link, const std::string& step) {
    return link.put(step, {kCmdRead});
}

Expected<FlashSums> flashSums(JigLink& link, const std::function<void(int)>& onTick) {
    if (Done sent = link.put(kStepSum, {kCmdSum}); !sent) return sent.error();
    int ticks = 0;
    int skipped = 0;
    // onTick receives 1 through 512. Stray bytes are counted over the whole sum, not per block.
    while (ticks < kBlockCount) {
        auto byte = link.takeByte(kStepSum, kAnswerWait);
        if (!byte) return byte.error();
        if (*byte == kAnswerSumTick) {
            onTick(++ticks);
        } else if (++skipped > kMaxSkippedSumBytes) {
            // The 1025th stray byte ends the wait as an Overflow.
            return link.stepError(kStepSum, WaitResult::Overflow, kAnswerWait);
        }
    }
    uint8_t b[kSumResultBytes] = {};
    for (auto& byte : b) {
        auto got = link.takeByte(kStepSum, kAnswerWait);
        if (!got) return got.error();
        byte = *got;
    }
    // Each pair is taken low byte first, in the order sum then CRC16: 0x34 0x12 0x3D 0xBB gives
    // 0x1234 and 0xBB3D.
    return FlashSums{static_cast<uint16_t>(b[1] << 8 | b[0]),
                     static_cast<uint16_t>(b[3] << 8 | b[2])};
}

}  // namespace zjig::kb901x_form
