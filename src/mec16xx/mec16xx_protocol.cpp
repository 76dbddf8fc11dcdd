// SPDX-License-Identifier: GPL-3.0-or-later
#include "mec16xx/mec16xx_protocol.h"

#include <algorithm>

namespace zjig::mec16xx {

namespace {

using std::chrono::milliseconds;

// Drops what came of an answer that did not come whole, as one read with a
// time-out would have taken it: it must not be taken for the next answer.
void dropPartial(JigLink& link, const StepError& e) {
    // With nothing received, there is nothing to drop.
    if (e.received == 0) return;
    // The bytes are queued already, so the take does not wait; when the
    // link has failed meanwhile there is nothing left to drop.
    (void)link.take(e.step, e.received, milliseconds(0), JigLink::OnStop::Finish);
}

// The answer (`n` bytes, exactly `n` when `exact`) to a command that is out.
Expected<Bytes> answer(MecLink& mec, std::string_view step, uint32_t n, milliseconds limit,
                       bool exact = false) {
    JigLink& link = mec.link;
    // When a stop cuts the wait, one more try within kFinishAfterStop is made. If that also times
    // out, silentAfterStop is set, so later answers in the press go without the grace. Link errors
    // return at once, without a drop.
    auto got = exact ? link.takeExactly(step, n, limit) : link.take(step, n, limit);
    if (got) return got;
    StepError why = got.error();
    if (why.fault == Fault::Cancelled && !mec.silentAfterStop) {
        auto late = link.takeWithin(step, n, kFinishAfterStop);
        if (late) return late;
        why = late.error();
        mec.silentAfterStop = why.fault == Fault::TimedOut;
    }
    if (why.fault == Fault::LinkError) return why;
    dropPartial(link, why);
    if (why.fault == Fault::TimedOut && why.received > 0)
        why.detail = std::to_string(why.received) + " of " + std::to_string(n) + " bytes came";
    return why;
}

Done answered(MecLink& mec, std::string_view step, milliseconds limit) {
    // Only the arrival of one byte counts here; its value is not checked.
    auto got = answer(mec, step, 1, limit);
    if (!got) return got.error();
    return {};
}

StepError refusal(std::string_view step, uint8_t byte) {
    StepError refused;
    refused.step = std::string(step);
    refused.fault = Fault::Refused;
    refused.refusedByte = byte;
    // Counted as a whole one-byte answer that was refused.
    refused.expected = refused.received = 1;
    return refused;
}

}  // namespace

// An address "A" gives "REG Ah read" or "REG Ah write".
std::string registerStep(const char* address, bool write) {
    return std::string("REG ") + address + "h " + (write ? "write" : "read");
}

Done jtagStep(MecLink& mec, JtagStep step) {
    struct Form {
        const char* name;
        uint8_t first, second;
    };
    // The JTAG reset is the default form; each step is two bytes followed by a one-byte answer.
    Form form{kStepJtagReset, kJtagPrefix, kJtagTapReset};
    switch (step) {
        case JtagStep::AlteraReset:
            form = {kStepAlteraReset, kCpldPrefix, kCpldReset};
            break;
        case JtagStep::SpiOff:
            form = {kStepSpiOff, kJtagPrefix, kJtagSpiOff};
            break;
        case JtagStep::SpiOn:
            form = {kStepSpiOn, kJtagPrefix, kJtagSpiOn};
            break;
        case JtagStep::JtagReset:
            break;
    }
    if (Done sent = mec.link.put(form.name, {form.first, form.second}); !sent) return sent;
    return answered(mec, form.name, kAnswerWait);
}

Done tapReset(MecLink& mec) {
    // Named kStepJtagReset, so a lost '1' is told apart from the ID read that follows it.
    if (Done sent = mec.link.put(kStepJtagReset, {kCmdTapReset}); !sent) return sent;
    return answered(mec, kStepJtagReset, kAnswerWait);
}

IdAnswer readIdBytes(MecLink& mec, bool prefixed) {
    IdAnswer result;
    const Done sent = prefixed ? mec.link.put(kStepIdRead, {kModePrefix, kCmdReadId})
                               : mec.link.put(kStepIdRead, {kCmdReadId});
    if (!sent) {
        result.error = sent.error();
        return result;
    }
    // The bytes of a short ID are kept: they show in the ID text.
    const uint32_t want = static_cast<uint32_t>(kIdBytes);
    auto id = mec.link.take(kStepIdRead, want, kAnswerWait);
    // The same stop grace as answer(), set up here by hand.
    if (!id && id.fault() == Fault::Cancelled && !mec.silentAfterStop) {
        id = mec.link.takeWithin(kStepIdRead, want, kFinishAfterStop);
        mec.silentAfterStop = !id && id.fault() == Fault::TimedOut;
    }
    if (id) {
        std::copy(id->begin(), id->end(), result.id.begin());
        result.received = kIdBytes;
        return result;
    }
    result.error = id.error();
    // Clamped so a count above the ID size cannot overrun result.id.
    const uint32_t came = std::min(id.error().received, want);
    if (came > 0 && id.fault() != Fault::LinkError) {
        // Takes back the queued partial bytes without waiting. If that take fails, received stays
        // 0 and no bytes are kept.
        auto part = mec.link.take(kStepIdRead, came, milliseconds(0), JigLink::OnStop::Finish);
        if (part) {
            std::copy(part->begin(), part->end(), result.id.begin());
            result.received = came;
        }
    }
    return result;
}

Expected<RegisterValue> readRegister(MecLink& mec, const char* address) {
    const std::string step = registerStep(address, false);
    if (Done sent = mec.link.put(step, registerReadCommand(mec.jig3, address)); !sent)
        return sent.error();
    auto got = answer(mec, step, static_cast<uint32_t>(kRegisterAnswerBytes), kRegisterWait);
    if (!got) return got.error();
    return *parseRegisterAnswer(got->data(), got->size());
}

Done writeRegister(MecLink& mec, const char* address, uint32_t value) {
    const std::string step = registerStep(address, true);
    if (Done sent = mec.link.put(step, registerWriteCommand(mec.jig3, address, value)); !sent)
        return sent;
    auto got = answer(mec, step, 1, kRegisterWait);
    if (!got) return got.error();
    if (registerWriteDone(got->data(), got->size())) return {};
    // The first byte of the answer is the one reported as refused.
    return refusal(step, (*got)[0]);
}

Expected<bool> waitWhileBusy(MecLink& mec, milliseconds limit) {
    const milliseconds whole = mec.link.effectiveLimit(limit);
    // The deadline is fixed once. Polls run back to back without a pause. The deadline is tested
    // only after a poll, so even a zero limit reads the status once.
    const auto deadline = std::chrono::steady_clock::now() + whole;
    while (true) {
        // A stop between polls ends the wait as Cancelled at kStepErase.
        if (mec.link.cancelled()) {
            StepError stopped;
            stopped.step = kStepErase;
            stopped.fault = Fault::Cancelled;
            stopped.limit = whole;
            return stopped;
        }
        const auto status = readRegister(mec, kRegStatus);
        if (!status) return status.error();
        if (!protectionOf(status->statusByte).busy) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

Done sendByte(MecLink& mec, std::string_view step, uint8_t byte) {
    return mec.link.put(step, {byte});
}

Done indicate(MecLink& mec, bool ok, milliseconds limit) {
    const char* step = ok ? "Indicate OK" : "Indicate ERROR";
    if (Done sent = mec.link.put(step, {ok ? kResultOk : kResultFail}); !sent) return sent;
    // A second-generation JIG does not answer the result byte.
    if (!mec.jig3) return {};
    return answered(mec, step, limit);
}

Done startRead(MecLink& mec, const char* address, std::string_view step) {
    // No answer is waited for here; the blocks themselves are the answer.
    return mec.link.put(step, startReadCommand(mec.jig3, address));
}

Expected<Block> takeBlock(MecLink& mec, std::string_view step) {
    // Exactly the block plus one trailing byte, the status, which is split off from the data.
    auto got = answer(mec, step, static_cast<uint32_t>(kBlockWithStatus), kBlockWait, true);
    if (!got) return got.error();
    Block block;
    block.status = got->back();
    got->pop_back();
    block.data = std::move(*got);
    return block;
}

Done takeReady(MecLink& mec, std::string_view step) { return answered(mec, step, kAnswerWait); }

Done sendChunk(MecLink& mec, std::string_view step, const uint8_t* chunk) {
    return mec.link.put(step, chunk, kChunkSize);
}

Done takeChunkAnswer(MecLink& mec, std::string_view step) {
    auto got = answer(mec, step, 1, kAnswerWait);
    if (!got) return got.error();
    // Any byte other than kChunkGood is a refusal carrying that byte.
    if ((*got)[0] == kChunkGood) return {};
    return refusal(step, (*got)[0]);
}

}  // namespace zjig::mec16xx
