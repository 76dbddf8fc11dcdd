// SPDX-License-Identifier: GPL-3.0-or-later
#include "npce/npce_protocol.h"

#include <algorithm>

namespace zjig::npce {

// Sends the JIG's command bytes over the link and takes the fixed-size answer to each within a
// chosen wait, turning a missing or wrong answer into a StepError named after the step. A shared
// `silent_` flag records whether the JIG left a wait unanswered: `put`, `failed` and `sendChunk`
// set it, and a full answer clears it. `closing` reads that flag, together with the link's stop
// state, to choose how long to wait for the answer to a closing byte. A two-byte status whose
// first byte is not `kStatusDone` becomes a Refused error that carries the byte.
std::string blockStep(int block) {
    return "Block " + std::to_string(block) + " of " + std::to_string(kBlockCount);
}
std::string verifyStep(int block) {
    return "Verification, block " + std::to_string(block) + " of " + std::to_string(kBlockCount);
}
std::string chunkStep(int chunk) {
    return "Chunk " + std::to_string(chunk) + " of " + std::to_string(kChunkCount);
}
std::string resultStep(uint8_t result) {
    return std::string("Result byte '") + static_cast<char>(result) + "'";
}

Protocol::Protocol(JigLink& link, bool jig3, std::chrono::milliseconds readTimeout)
    : link_(link), jig3_(jig3), readTimeout_(readTimeout) {}

Done Protocol::put(const std::string& step, uint8_t command, bool first) {
    // On a JIG3 the first command of a sequence goes out as two bytes, `kModePrefix` then the
    // command; every other command goes out as one byte.
    Done sent =
        first && jig3_ ? link_.put(step, {kModePrefix, command}) : link_.put(step, {command});
    if (!sent) silent_ = true;  // a bridge that takes nothing gives nothing back
    return sent;
}

Expected<Bytes> Protocol::failed(StepError error) {
    // An Overflow means bytes did come back, so the JIG is not marked silent; any other fault is.
    if (error.fault != Fault::Overflow) silent_ = true;
    return error;
}

Expected<Bytes> Protocol::answer(const std::string& step, uint32_t n,
                                 std::chrono::milliseconds limit, OnStop onStop) {
    if (onStop == OnStop::End && link_.cancelled()) {
        // A stop that came before the wait ends the step as one during it
        // does; the answer on its way is still taken, so that the closing
        // bytes find the JIG in step. Whether it came does not matter.
        (void)link_.takeWithin(step, n, kClosingAnswerAfterStop);
        return failed(link_.stepError(step, WaitResult::Cancelled, limit, n));
    }
    // Only a complete answer clears `silent_`.
    auto got = link_.takeExactly(step, n, limit);
    if (got) {
        silent_ = false;
        return got;
    }
    // With Finish, a stop during the wait still takes the block within `kFinishAfterStop`. If that
    // also fails, the first error (Cancelled) is what is returned.
    if (got.fault() == Fault::Cancelled && onStop == OnStop::Finish) {
        if (auto rest = link_.takeWithin(step, n, kFinishAfterStop)) {
            silent_ = false;
            return rest;
        }
    }
    return failed(got.error());
}

Done Protocol::closing(const std::string& step, uint8_t command, uint32_t n) {
    if (Done sent = put(step, command, false); !sent) return sent;
    if (closingWaitIsShort()) {
        // A stop takes priority: the wait is `kClosingAnswerAfterStop`. A silent JIG gets one link
        // read time-out. These short waits return their error directly, so `silent_` stays as it
        // was.
        const auto limit = link_.cancelled() ? kClosingAnswerAfterStop : readTimeout_;
        if (auto got = link_.takeWithin(step, n, limit); !got) return got.error();
        return {};
    }
    // A JIG that is answering gets the full `kAnswerWait`, and a miss here marks it silent through
    // `failed`.
    if (auto got = link_.takeExactly(step, n, kAnswerWait); !got)
        return failed(got.error()).error();
    return {};
}

bool Protocol::closingWaitIsShort() const { return silent_ || link_.cancelled(); }

FlashIdReply Protocol::identifyFlash() {
    FlashIdReply reply;
    if (Done sent = put(kStepFlashId, kCmdIdentify, true); !sent) {
        reply.fault = sent.error();
        return reply;
    }
    // Uses `takeExactly` rather than `answer`, so this wait gets no early stop handling.
    auto id = link_.takeExactly(kStepFlashId, kIdAnswerBytes, kAnswerWait);
    if (id) {
        reply.bytes = std::move(*id);
        return reply;
    }
    reply.fault = failed(id.error()).error();
    // Whatever came is shown: the bytes queued when the wait ended, at most four.
    const uint32_t came = std::min<uint32_t>(id.error().received, kIdAnswerBytes);
    if (came > 0) {
        if (auto part = link_.takeWithin(kStepFlashId, came, std::chrono::milliseconds(0)))
            reply.bytes = std::move(*part);
    }
    return reply;
}

namespace {
// A two-byte status whose first byte is not "done" is the JIG saying no.
Done statusDone(const Expected<Bytes>& status, const char* step) {
    if (!status) return status.error();
    if ((*status)[0] == kStatusDone) return {};
    StepError refused;
    refused.step = step;
    refused.fault = Fault::Refused;
    // The byte is kept so the caller can show what the JIG answered.
    refused.refusedByte = (*status)[0];
    return refused;
}
}  // namespace

Done Protocol::erase() {
    if (Done sent = put(kStepErase, kCmdErase, true); !sent) return sent;
    return statusDone(answer(kStepErase, kStatusAnswerBytes, kEraseWait, OnStop::End), kStepErase);
}

Done Protocol::checkClear() {
    if (Done sent = put(kStepCheckClear, kCmdCheckClear, true); !sent) return sent;
    return statusDone(answer(kStepCheckClear, kStatusAnswerBytes, kCheckClearWait, OnStop::End),
                      kStepCheckClear);
}

Done Protocol::askBlock(bool first, const std::string& step) { return put(step, kCmdRead, first); }

Expected<Bytes> Protocol::takeBlock(const std::string& step) {
    // Always the full wait: a JIG that sends blocks again is not silent.
    return answer(step, kBlockSize, kBlockWait, OnStop::Finish);
}

Expected<uint8_t> Protocol::endRead() {
    // `first` is false, so this command is never prefixed.
    if (Done sent = put(kStepReadEnd, kCmdReadEnd, false); !sent) return sent.error();
    auto status = answer(kStepReadEnd, kStatusAnswerBytes, kAnswerWait, OnStop::End);
    if (!status) return status.error();
    return (*status)[0];
}

Expected<uint8_t> Protocol::askChunk(bool first, const std::string& step) {
    if (Done sent = put(step, kCmdWrite, first); !sent) return sent.error();
    // The ready byte is returned as it came; comparing it with '*' is left to the caller.
    auto ready = answer(step, 1, kAnswerWait, OnStop::Finish);
    if (!ready) return ready.error();
    return (*ready)[0];
}

Done Protocol::sendChunk(const uint8_t* data, const std::string& step) {
    // The chunk's raw bytes go out without a prefix. A failed send marks the JIG silent directly.
    if (Done sent = link_.put(step, data, kChunkSize); !sent) {
        silent_ = true;
        return sent;
    }
    const WaitResult drained = link_.drain(kAnswerWait);
    // A stop does not hold the bytes back: they leave, and the result is awaited.
    if (drained == WaitResult::Ok || drained == WaitResult::Cancelled) return {};
    silent_ = true;
    return link_.stepError(step, drained, kAnswerWait, kChunkSize);
}

Expected<uint8_t> Protocol::takeChunkResult(const std::string& step) {
    auto result = answer(step, 1, kAnswerWait, OnStop::Finish);
    if (!result) return result.error();
    return (*result)[0];
}

Done Protocol::endWrite() {
    if (Done sent = put(kStepWriteEnd, kCmdWriteEnd, false); !sent) return sent;
    // The one answer byte is taken but its value is discarded.
    if (auto got = answer(kStepWriteEnd, 1, kAnswerWait, OnStop::End); !got) return got.error();
    return {};
}

Done Protocol::closeRead() { return closing(kStepReadEnd, kCmdReadEnd, kStatusAnswerBytes); }
Done Protocol::closeWrite() { return closing(kStepWriteEnd, kCmdWriteEnd, 1); }
// The result byte is both the command that is sent and the name of the step.
Done Protocol::sendResult(uint8_t result) { return closing(resultStep(result), result, 1); }

}  // namespace zjig::npce
