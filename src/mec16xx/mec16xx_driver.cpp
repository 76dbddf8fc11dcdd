// SPDX-License-Identifier: GPL-3.0-or-later
#include "mec16xx/mec16xx_driver.h"

#include "base/hex_text.h"

namespace zjig::mec16xx {

namespace {

// One shape shared by every driver; shape() hands out a reference to it, so it lives as long as
// the program.
const flow::ChipShape kShape{kMainSize, kBlockSize, kChunkSize, kPadByte, true, false};

// A Refused error carrying the status byte, counted as one byte expected and one received, so the
// error reads as a whole one-byte answer that was refused.
StepError refusal(const std::string& step, uint8_t byte) {
    StepError refused = flow::refusedStep(step, byte);
    refused.expected = refused.received = 1;
    return refused;
}

// Accepts only a non-empty range that starts and ends on block boundaries and ends inside the main
// area: size 0 fails, and so does a size one byte short of a whole block.
bool wholeBlocks(uint64_t offset, uint64_t size) {
    return size > 0 && offset % kBlockSize == 0 && size % kBlockSize == 0 &&
           offset + size <= kMainSize;
}

}  // namespace

// Numbers are printed as given; callers pass 1-based numbers, so ("Chunk", 5, 768) gives "Chunk 5
// of 768".
std::string blockStep(const char* what, int number, int count) {
    return std::string(what) + " " + std::to_string(number) + " of " + std::to_string(count);
}

MecDriver::MecDriver(JigLink& link) : mec_{link} {}

const flow::ChipShape& MecDriver::shape() const { return kShape; }

// The second-generation form is a TAP reset and then the unprefixed ID read. It is used when asked
// for, or when the JIG is not third generation. The third-generation form needs three JTAG steps,
// each answered, before the prefixed read. A failure before the ID read gives an answer with only
// the error.
IdAnswer MecDriver::readId(bool secondGeneration) {
    IdAnswer none;
    if (secondGeneration || !mec_.jig3) {
        if (const Done reset = tapReset(mec_); !reset) {
            none.error = reset.error();
            return none;
        }
        // Returned as it came, so a short ID keeps its partial bytes beside its error.
        return readIdBytes(mec_, false);
    }
    for (JtagStep step : {JtagStep::AlteraReset, JtagStep::SpiOff, JtagStep::JtagReset}) {
        if (const Done done = jtagStep(mec_, step); !done) {
            none.error = done.error();
            return none;
        }
    }
    IdAnswer answer = readIdBytes(mec_, true);
    if (!answer.error) return answer;
    // The partial bytes are dropped here: this form yields a whole ID or none.
    none.error = answer.error;
    return none;
}

Done MecDriver::identify(std::string& id) {
    const IdAnswer answer = readId(false);
    // The text is filled in even on failure, so the caller can show what came. A link error
    // outranks the no-controller test.
    id = registerValueText(answer.id.data());
    if (answer.error) return *answer.error;
    if (idAbsent(answer.id))
        return flow::refusedStep(kStepIdRead, kNoId, "no controller answers: its ID reads " + id);
    return {};
}

// --- reads ---

Done MecDriver::startRead(uint64_t offset, std::string_view step) {
    // Clearing the count means takeBlocks sends no 'N' before the stream's first block. The offset
    // is cut to 32 bits and written as six hex digits.
    inStream_ = 0;
    writing_ = stopped_ = false;
    return mec16xx::startRead(mec_, upperHex(static_cast<uint32_t>(offset), 6).c_str(), step);
}

Done MecDriver::read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) {
    if (!wholeBlocks(offset, size))
        return flow::refusedStep(kStepReadFlash, 0, "not whole blocks of the main area");
    if (Done started = startRead(offset, kStepReadFlash); !started) return started;
    // A bad block still reaches the sink, and a stop ends the read between blocks.
    return takeBlocks(offset, static_cast<int>(size / kBlockSize),
                      {"Block", kMainBlocks, true, true}, sink);
}

Done MecDriver::readInfo(const flow::BlockSink& sink) {
    // The same fresh start as startRead, but from the fixed INFO address. Offset kMainSize places
    // the sink offsets just past the main area.
    inStream_ = 0;
    writing_ = stopped_ = false;
    if (Done started = mec16xx::startRead(mec_, kInfoAddress, kStepReadInfo); !started)
        return started;
    return takeBlocks(kMainSize, kInfoBlocks, {"INFO block", kInfoBlocks, true, false}, sink);
}

Done MecDriver::readBack(uint64_t size, const flow::BlockSink& sink) {
    if (!wholeBlocks(0, size))
        return flow::refusedStep(kStepVerify, 0, "not whole blocks of the main area");
    // No stream is started here. The open stream's count carries over, so an 'N' goes before the
    // first block if that stream has already handed one.
    return takeBlocks(0, static_cast<int>(size / kBlockSize),
                      {"Verify block", kMainBlocks, false, true}, sink);
}

Done MecDriver::takeBlocks(uint64_t offset, int count, const Policy& policy,
                           const flow::BlockSink& sink) {
    // Block numbers are 1-based from the offset: offset 3*kBlockSize gives first 4, and that block
    // goes to the sink at 3*kBlockSize.
    const int first = static_cast<int>(offset / kBlockSize) + 1;
    for (int number = first; number < first + count; ++number) {
        // The next block is asked for only once the one before is dealt with.
        if (inStream_ > 0) sendBare(kCmdNext);
        const std::string step = blockStep(policy.name, number, policy.total);
        const auto got = takeBlock(mec_, step);
        if (!got) return got.error();
        ++inStream_;
        // Without badToSink, a bad block is refused before the sink sees it.
        if (!policy.badToSink && !got->good()) return refusal(step, got->status);
        // A sink returning false ends the read as a success, and no further 'N' is sent.
        if (!sink(static_cast<uint64_t>(number - 1) * kBlockSize, got->data.data(), kBlockSize))
            return {};
        // The stop test is skipped after the last block, so a range that completed never reports
        // Cancelled.
        if (policy.stopBetween && number != first + count - 1 && mec_.link.cancelled())
            return stoppedAt(step);
        // With badToSink, the refusal comes after the sink has the block. The stop test runs
        // first, so a stop seen after a bad block reports Cancelled instead.
        if (!got->good()) return refusal(step, got->status);
    }
    return {};
}

// 'X' expects no answer, and a refused send is not reported, so this always returns success.
Done MecDriver::endRead() {
    sendBare(kCmdEnd);
    return {};
}

void MecDriver::abortRead() { sendBare(kCmdEnd); }

// --- the erase ---

Done MecDriver::erase(bool withInfo) {
    // A step is reported only once its write has been answered. The last step reported therefore
    // shows how far the erase got.
    const auto passed = [this](EraseStep step) {
        if (onEraseStep) onEraseStep(step);
    };
    const auto write = [&](const char* address, uint32_t value, EraseStep step) {
        const Done done = writeRegister(mec_, address, value);
        if (done) passed(step);
        return done;
    };
    if (Done d = write(kRegEnable, kEnableOn, EraseStep::Enabled); !d) return d;
    if (Done d = write(kRegMode, kModeErase, EraseStep::EraseMode); !d) return d;
    if (Done d =
            write(kRegAddress, withInfo ? kEraseMainAndInfo : kEraseMain, EraseStep::EraseSent);
        !d)
        return d;
    // An error here is a link failure or a stop; false means the controller was still busy when
    // the limit ran out.
    const auto idle = waitWhileBusy(mec_, kEraseWait);
    if (!idle) return idle.error();
    if (!*idle) {
        StepError busy;
        busy.step = kStepErase;
        busy.fault = Fault::TimedOut;
        // The same effective limit that waitWhileBusy counted against.
        busy.limit = mec_.link.effectiveLimit(kEraseWait);
        busy.detail = "the controller is still busy";
        return busy;
    }
    // If a later write fails, the controller is left in whatever mode was last set; no attempt is
    // made to put it back.
    passed(EraseStep::Erased);
    if (Done d = write(kRegMode, kModeFinish, EraseStep::FinishMode); !d) return d;
    if (Done d = write(kRegMode, kModeIdle, EraseStep::IdleMode); !d) return d;
    return write(kRegEnable, kEnableOff, EraseStep::Disabled);
}

// --- the write ---

Done MecDriver::startWrite() {
    inStream_ = 0;
    stopped_ = false;
    // While this flag is set, write() does not send 'W' again, so one stream can span several
    // calls.
    writing_ = true;
    return sendByte(mec_, kStepWriteStart, kCmdStartWrite);
}

Done MecDriver::write(uint64_t offset, const uint8_t* image, uint64_t size,
                      const flow::BlockSink& sink) {
    // Only whole chunks from offset 0, not empty, and no larger than the main area.
    if (offset != 0 || size == 0 || size % kChunkSize != 0 || size > kMainSize)
        return flow::refusedStep(kStepWriteStart, 0,
                                 "not whole chunks of the main area from the first");
    if (!writing_) {
        if (Done started = startWrite(); !started) return started;
    }
    // Cleared on every call, because a stream that spans calls is judged one call at a time.
    stopped_ = false;
    const int count = static_cast<int>(size / kChunkSize);
    for (int chunk = 0; chunk < count; ++chunk) {
        // Named from the stream's count, not the loop index, so chunk names continue across calls
        // on one stream.
        const int number = inStream_ + 1;
        const std::string step = blockStep("Chunk", number, kChunkCount);
        if (inStream_ > 0) sendBare(kCmdNext);
        // The JIG's answer to 'W' or 'N': it is ready for the chunk. After a
        // stop its silence is passed by, and the chunk still goes.
        if (const Done ready = takeReady(mec_, step); !ready && !mec_.link.cancelled())
            return ready;
        const uint8_t* bytes = image + static_cast<size_t>(chunk) * kChunkSize;
        if (Done sent = sendChunk(mec_, step, bytes); !sent) return sent;
        ++inStream_;
        // The sink runs before the JIG's answer is taken. Its verdict is kept and only acted on
        // once the answer is in.
        const bool goOn = sink(static_cast<uint64_t>(chunk) * kChunkSize, bytes, kChunkSize);
        const Done programmed = takeChunkAnswer(mec_, step);
        if (!programmed) {
            // A refused chunk stays Refused even after a stop; any other lost answer after a stop
            // becomes Cancelled at this chunk.
            if (programmed.fault() == Fault::Refused || !mec_.link.cancelled()) return programmed;
            return stoppedAt(step);
        }
        // A sink returning false ends the write as a success, and the stream stays open.
        if (!goOn) return {};
        if (chunk != count - 1 && mec_.link.cancelled()) return stoppedAt(step);
    }
    return {};
}

Done MecDriver::writeLastChunk(const uint8_t* chunk, const std::function<void()>& ready) {
    // Continues the open stream's numbering. It does no stop test afterwards and leaves stopped_
    // as it was.
    const std::string step = blockStep("Chunk", inStream_ + 1, kChunkCount);
    if (inStream_ > 0) sendBare(kCmdNext);
    if (const Done answered = takeReady(mec_, step); !answered && !mec_.link.cancelled())
        return answered;
    if (ready) ready();
    if (Done sent = sendChunk(mec_, step, chunk); !sent) return sent;
    ++inStream_;
    return takeChunkAnswer(mec_, step);
}

void MecDriver::endWrite() {
    // Cleared before 'X' goes out, so the next write() opens a new stream with 'W'.
    writing_ = false;
    sendBare(kCmdEnd);
}

// --- the end ---

void MecDriver::indicate(bool ok) { closing(mec16xx::indicate(mec_, ok)); }

void MecDriver::release() {
    if (mec_.jig3) {
        closing(jtagStep(mec_, JtagStep::JtagReset));
        closing(jtagStep(mec_, JtagStep::SpiOn));
    } else {
        sendBare(kCmdRelease);
    }
}

void MecDriver::close(bool succeeded) {
    indicate(succeeded);
    release();
}

// Closing failures do not change the result. They only reach the callback, together with whether
// the JIG already went silent after a stop.
void MecDriver::closing(const Done& answered) {
    if (!answered && onClosingProblem) onClosingProblem(answered.error(), mec_.silentAfterStop);
}

void MecDriver::sendBare(uint8_t byte) {
    // A byte the bridge refuses shows in the answers that do not come.
    (void)sendByte(mec_, "send", byte);
}

// Marks the stream as stopped and builds a Cancelled error at this step with the answer wait as
// its limit.
StepError MecDriver::stoppedAt(const std::string& step) {
    stopped_ = true;
    return mec_.link.stepError(step, WaitResult::Cancelled, kAnswerWait);
}

}  // namespace zjig::mec16xx
