// SPDX-License-Identifier: GPL-3.0-or-later
#include "npce/npce_driver.h"

#include "npce/npce_commands.h"

namespace zjig::npce {

namespace {

// One shape shared by every NpceDriver: the 128 KB flash, 512-byte read blocks, 256-byte write
// chunks and FFh padding.
const flow::ChipShape kShape{kFlashSize, kBlockSize, kChunkSize, kPadByte, true, true};

}  // namespace

NpceDriver::NpceDriver(JigLink& link, bool jig3, std::chrono::milliseconds readTimeout)
    : link_(link), wire_(link, jig3, readTimeout) {}

const flow::ChipShape& NpceDriver::shape() const { return kShape; }

Done NpceDriver::identify(std::string& id) {
    // The reply is kept in reply_ before any check, and `id` is set first too, so a fault or a
    // wrong ID still leaves the bytes that came for the memo; a fault wins over a refusal.
    reply_ = wire_.identifyFlash();
    id = reply_.answer().shown;
    if (reply_.fault) return *reply_.fault;
    if (!reply_.accepted()) return flow::refusedStep(kStepFlashId, 0, "the flash is not EF4012");
    return {};
}

// Sends 'I' when the ID was accepted, 'O' otherwise, through close().
void NpceDriver::endIdentify(bool accepted) { close(accepted); }

StepError NpceDriver::stoppedBefore(const std::string& step) const {
    return link_.stepError(step, WaitResult::Cancelled, kAnswerWait);
}

Done NpceDriver::read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) {
    // A nonzero offset is refused before any byte goes to the JIG.
    if (offset != 0)
        return flow::refusedStep(blockStep(1), 0, "the JIG reads from the first block on");
    return readBlocks(size, sink, blockStep);
}

Done NpceDriver::readBack(uint64_t size, const flow::BlockSink& sink) {
    return readBlocks(size, sink, verifyStep);
}

Done NpceDriver::readBlocks(uint64_t size, const flow::BlockSink& sink,
                            std::string (*step)(int block)) {
    // For example, 131072 gives 256 blocks and 1024 gives 2; 1000 or 0 is refused before any
    // command is sent.
    if (size == 0 || size % kBlockSize != 0 || size > kFlashSize)
        return flow::refusedStep(step(1), 0, "not a whole number of blocks of the flash");
    const int blocks = static_cast<int>(size / kBlockSize);
    // Only the first ask passes true; later asks, after each block, pass false.
    if (Done asked = wire_.askBlock(true, step(1)); !asked) return asked;
    for (int block = 1;; ++block) {
        const auto data = wire_.takeBlock(step(block));
        if (!data) return data.error();
        // Blocks are numbered from 1, so block 3 lands at offset 1024; a sink that answers false
        // ends the read as a success, with the sequence left for endRead() or abortRead().
        if (!sink(static_cast<uint64_t>(block - 1) * kBlockSize, data->data(), data->size()))
            return {};
        // The last block returns at once, with no stop check after it.
        if (block == blocks) return {};
        // A stop between two blocks ends the read before the next is asked for.
        if (link_.cancelled()) return stoppedBefore(step(block + 1));
        if (Done asked = wire_.askBlock(false, step(block + 1)); !asked) return asked;
    }
}

Done NpceDriver::endRead() {
    const auto end = wire_.endRead();
    if (!end) return end.error();
    // Only kEndTimedOut is refused, carrying that byte; any other status passes, and
    // endReadStatus() gives the raw byte instead.
    if (*end == kEndTimedOut) {
        return flow::refusedStep(kStepReadEnd, *end);
    }
    return {};
}

void NpceDriver::abortRead() {
    // Any problem of the closing exchange goes to onClosingProblem, never back to the caller.
    closing([&] { return wire_.closeRead(); });
}

Done NpceDriver::erase() { return wire_.erase(); }

Done NpceDriver::blankCheck() { return wire_.checkClear(); }

Done NpceDriver::write(uint64_t offset, const uint8_t* image, uint64_t size,
                       const flow::BlockSink& sink) {
    // Reset first, so notWritten() speaks of this call only.
    notWritten_ = false;
    if (offset != 0 || size == 0 || size % kChunkSize != 0 || size > kFlashSize)
        return flow::refusedStep(chunkStep(1), 0, "not a whole number of chunks from the first");
    const int chunks = static_cast<int>(size / kChunkSize);
    for (int chunk = 1;; ++chunk) {
        const std::string step = chunkStep(chunk);
        const auto ready = wire_.askChunk(chunk == 1, step);
        if (!ready) return ready.error();
        // A chunk the JIG was not ready for is refused with notWritten_ still false.
        if (*ready != kChunkReady) {
            return flow::refusedStep(step, *ready);
        }
        // For example, chunk 3 starts at byte 512; 131072 bytes make 512 chunks.
        const size_t at = static_cast<size_t>(chunk - 1) * kChunkSize;
        if (Done sent = wire_.sendChunk(image + at, step); !sent) return sent;
        // The chunk is on its way: its result follows whatever the sink says.
        const bool goOn = sink(at, image + at, kChunkSize);
        // The result is taken even when the sink asked to stop, so the exchange stays in step with
        // the JIG.
        const auto result = wire_.takeChunkResult(step);
        if (!result) return result.error();
        if (*result == kChunkFailed) {
            notWritten_ = true;
            return flow::refusedStep(step, *result);
        }
        if (!goOn || chunk == chunks) return {};
        // A stop between two chunks ends the write before the next 'w'.
        if (link_.cancelled()) return stoppedBefore(chunkStep(chunk + 1));
    }
}

Done NpceDriver::endWrite() { return wire_.endWrite(); }

void NpceDriver::abortWrite() {
    closing([&] { return wire_.closeWrite(); });
}

// 'I' after success, 'O' after failure; the JIG's one-byte answer is taken
// but not looked at.
void NpceDriver::close(bool succeeded) {
    closing([&] { return wire_.sendResult(succeeded ? kResultOk : kResultFail); });
}

void NpceDriver::closing(const std::function<Done()>& send) {
    // The wait's shortness is read before the exchange; a failure is only reported, and dropped
    // when onClosingProblem is not set.
    const bool brief = wire_.closingWaitIsShort();
    const Done answered = send();
    if (!answered && onClosingProblem) onClosingProblem(answered.error(), brief);
}

}  // namespace zjig::npce
