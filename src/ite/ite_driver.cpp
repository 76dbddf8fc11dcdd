// SPDX-License-Identifier: GPL-3.0-or-later
#include "ite/ite_driver.h"

#include "base/hex_text.h"

namespace zjig::ite {

namespace {

// The flash as the flow layer sees it: 131072 bytes, read in 256-byte blocks, written in 128-byte
// chunks, with 0xFF as the erased value.
const flow::ChipShape kShape{kFlashSize, kBlockSize, kChunkSize, kErasedByte, true, false};

}  // namespace

IteDriver::IteDriver(JigLink& link) : ite_{link} {}

const flow::ChipShape& IteDriver::shape() const { return kShape; }

Done IteDriver::connect(std::string_view step) { return connectController(ite_, step); }

Done IteDriver::identify(std::string& id) {
    // Identification first runs the check's own connect, so its failure carries the check's step
    // name; a failed connect is returned unchanged.
    if (Done reached = connect(kStepCheckConnect); !reached) return reached;
    const auto got = readIdentification(ite_);
    if (!got) return got.error();
    identification_ = *got;
    // Each ID register becomes two uppercase hex digits, so 0x85 and 0x87 give "8587"; the
    // revision is kept only in identification_.
    id = upperHex(got->id1, 2) + upperHex(got->id2, 2);
    return {};
}

Done IteDriver::prepareRead() { return writeRegisters(ite_, kReadPreparation); }

Done IteDriver::read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) {
    // Only whole blocks from offset 0 are accepted: 1000 bytes, an offset of 256, or 262144 bytes
    // are all refused, named after block 1.
    if (offset != 0 || size == 0 || size % kBlockSize != 0 || size > kFlashSize)
        return flow::refusedStep(blockStep(1), 0, "not whole blocks of the flash from the first");
    const int blocks = static_cast<int>(size / kBlockSize);
    for (int k = 0; k < blocks; ++k) {
        const auto block = readBlock(ite_, k);
        if (!block) return block.error();
        // Block k lands at k * 256, so block 3 starts at 768. When the sink returns false, the
        // read ends with an empty Done and no further block command goes out.
        if (!sink(static_cast<uint64_t>(k) * kBlockSize, block->data(), block->size())) return {};
    }
    return {};
}

Done IteDriver::prepareWrite() {
    // Steps [0, 5) are T001..T005, so the erase that follows starts exactly at T006.
    return writeRegisters(ite_, kWritePreparation, 0, kWritePreparationSteps);
}

Done IteDriver::erase() {
    return writeRegisters(ite_, kWritePreparation, kWritePreparationSteps,
                          kWritePreparation.size());
}

Done IteDriver::write(uint64_t offset, const uint8_t* image, uint64_t size,
                      const flow::BlockSink& sink) {
    // A full image of 131072 bytes gives 1024 chunks; any size that is not a multiple of 128 is
    // refused before anything is sent.
    if (offset != 0 || size == 0 || size % kChunkSize != 0 || size > kFlashSize)
        return flow::refusedStep(kStepWriteAddress, 0,
                                 "not whole chunks of the flash from the first");
    // The address goes out once, before the first chunk; the erase may still be running behind its
    // answer.
    if (Done addressed = setWriteAddress(ite_); !addressed) return addressed;
    const int chunks = static_cast<int>(size / kChunkSize);
    for (int c = 0; c < chunks; ++c) {
        const size_t at = static_cast<size_t>(c) * kChunkSize;
        if (Done written = writeChunk(ite_, c, image + at); !written) return written;
        // The sink sees a chunk only after writeChunk has succeeded, and a false return ends the
        // write with an empty Done.
        if (!sink(at, image + at, kChunkSize)) return {};
    }
    return {};
}

void IteDriver::close(bool succeeded) {
    JigLink& link = ite_.link;
    // The stop state is read before the end byte is sent, so a stop decides whether a silent
    // answer is reported.
    const bool stopping = link.cancelled();
    // Only a JIG that stayed silent after a stop is told to the mode: its
    // memo has never shown a missing answer to the end byte otherwise.
    if (!link.sendResultByte(succeeded ? kResultOk : kResultFail, ite_.jig3) && stopping &&
        onClosingProblem)
        onClosingProblem(link.stepError(succeeded ? "End OK" : "End ERROR", WaitResult::TimedOut,
                                        kClosingAnswerAfterStop),
                         true);
}

}  // namespace zjig::ite
