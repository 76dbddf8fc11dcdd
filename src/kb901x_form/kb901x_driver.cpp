// SPDX-License-Identifier: GPL-3.0-or-later
#include "kb901x_form/kb901x_driver.h"

#include "kb901x_form/kb901x_commands.h"

namespace zjig::kb901x_form {

namespace {

const flow::ChipShape kShape{kFlashSize, kBlockSize, kBlockSize, kPadByte, false, false};

// Accepts only a positive multiple of 256 up to 131072. For example 512 and 131072 pass, while 0,
// 300 and 131328 fail. The read and the write also demand offset 0, because the JIG counts its
// blocks from the first.
bool wholeBlocks(uint64_t size) { return size > 0 && size % kBlockSize == 0 && size <= kFlashSize; }

}  // namespace

Kb901xDriver::Kb901xDriver(JigLink& link, bool jig3) : link_(link), jig3_(jig3) {}

const flow::ChipShape& Kb901xDriver::shape() const { return kShape; }

Done Kb901xDriver::identify(std::string& id) {
    const auto version = kb901x_form::debugVersion(link_, jig3_);
    if (!version) return version.error();
    // Kept so that debugVersion() can report it. It stays -1 until an identify succeeds.
    version_ = *version;
    id = std::to_string(*version);
    return {};
}

StepError Kb901xDriver::stoppedAt(const std::string& step) const {
    // A stop is reported as a Cancelled error of the step last done, so the message names the
    // block that was kept last.
    return link_.stepError(step, WaitResult::Cancelled, kAnswerWait);
}

Done Kb901xDriver::read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) {
    if (offset != 0 || !wholeBlocks(size))
        return flow::refusedStep(blockStep(1), 0, "the JIG reads whole blocks from the first on");
    if (Done started = startRead(link_, jig3_); !started) return started;
    // A full flash of 131072 bytes gives 512 blocks. Block n lands at offset (n-1)*256, so block 3
    // starts at 512.
    const int blocks = static_cast<int>(size / kBlockSize);
    for (int block = 1;; ++block) {
        const std::string step = blockStep(block);
        const auto data = takeBlock(link_, step);
        if (!data) return data.error();
        // A sink that returns false ends the read as a success. No block state is asked and no 'N'
        // is sent.
        if (!sink(static_cast<uint64_t>(block - 1) * kBlockSize, data->data(), kBlockSize))
            return {};
        if (jig3_) {
            // A block the JIG could not read is kept too, as it came.
            if (Done state = blockState(link_, step); !state) return state;
        }
        // No 'N' follows the last block. endRead or abortRead then sends 'X'.
        if (block == blocks) return {};
        // A stop asks for no further block; the one taken is kept.
        if (link_.cancelled()) return stoppedAt(step);
        // The step is named after the block being asked for, so a failure here points at that
        // block.
        if (Done next = nextBlock(link_, blockStep(block + 1)); !next) return next;
    }
}

Done Kb901xDriver::readBack(uint64_t size, const flow::BlockSink& sink) {
    if (!wholeBlocks(size))
        return flow::refusedStep(verifyStep(1), 0, "the JIG reads whole blocks from the first on");
    if (Done started = startReadBack(link_); !started) return started;
    const int blocks = static_cast<int>(size / kBlockSize);
    for (int block = 1;; ++block) {
        const std::string step = verifyStep(block);
        const auto data = takeBlock(link_, step);
        if (!data) return data.error();
        if (!sink(static_cast<uint64_t>(block - 1) * kBlockSize, data->data(), data->size()))
            return {};
        if (block == blocks) return {};
        if (link_.cancelled()) return stoppedAt(step);
        // The read-back asks for each further block with a bare 'R', where the plain read uses
        // 'N'.
        if (Done next = nextReadBackBlock(link_, verifyStep(block + 1)); !next) return next;
    }
}

Done Kb901xDriver::endRead() { return endFlashOperation(link_); }

// The read fails at its first fault; 'X' still goes out, and a link too
// broken to take it shows in that first fault.
void Kb901xDriver::abortRead() { (void)endFlashOperation(link_); }

Done Kb901xDriver::startWrite() { return kb901x_form::startWrite(link_, jig3_); }

Done Kb901xDriver::write(uint64_t offset, const uint8_t* image, uint64_t size,
                         const flow::BlockSink& sink) {
    if (offset != 0 || !wholeBlocks(size))
        return flow::refusedStep(blockStep(1), 0, "the JIG writes whole blocks from the first on");
    const int blocks = static_cast<int>(size / kBlockSize);
    for (int block = 1;; ++block) {
        const std::string step = blockStep(block);
        // The JIG sends one byte before it takes each block. Only its arrival matters.
        if (Done request = takeBlockRequest(link_, step); !request) return request;
        const size_t at = static_cast<size_t>(block - 1) * kBlockSize;
        if (Done sent = sendBlock(link_, step, image + at); !sent) return sent;
        // The sink sees the block once it has been sent. Its verdict is acted on only after the
        // JIG's answer byte has been taken, so that byte is never left unread.
        const bool goOn = sink(at, image + at, kBlockSize);
        if (Done answer = takeBlockAnswer(link_, jig3_, step); !answer) return answer;
        // After a refusal by the sink or after the last block, no 'N' goes out.
        if (!goOn || block == blocks) return {};
        // A stop lets the block just written be the last one.
        if (link_.cancelled()) return stoppedAt(step);
        if (Done next = nextBlock(link_, blockStep(block + 1)); !next) return next;
    }
}

// Sends 'I' for success and 'O' for failure. A send failure is dropped because there is no result
// to return.
void Kb901xDriver::close(bool succeeded) {
    (void)link_.sendResultByte(succeeded ? kResultOk : kResultFail, jig3_);
}

}  // namespace zjig::kb901x_form
