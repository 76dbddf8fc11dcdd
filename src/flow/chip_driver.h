// SPDX-License-Identifier: GPL-3.0-or-later
// A chip as the operations see it: its size, the blocks its reads hand out
// and its writes take, which steps it has, and a few verbs over the mode's
// protocol. Each mode's driver is built on its protocol file; it knows the
// wire, never a window or a memo line. The flow runs read, write and verify
// over any driver, so a step every operation shares (the dump file, the map
// of the chip, a backup, a job record) is written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "jiglink/jig_link.h"

namespace zjig::flow {

struct ChipShape {
    uint64_t chipSize = 0;  // the bytes a read and a write cover
    size_t readBlock = 0;   // what one read block holds
    size_t writeBlock = 0;  // what one written block (chunk, page) holds
    uint8_t padByte = 0xFF;
    bool canErase = false;       // a whole-chip erase of its own
    bool canBlankCheck = false;  // the JIG checks the erased chip itself
};

// A step the chip or the JIG said no to (`byte`, what it answered), or that
// the driver refuses (a range the chip cannot take, a verb it lacks).
inline StepError refusedStep(std::string step, uint8_t byte = 0, std::string detail = {}) {
    StepError refused;
    refused.step = std::move(step);
    refused.fault = Fault::Refused;
    refused.refusedByte = byte;
    refused.detail = std::move(detail);
    return refused;
}

// A block of the chip as it came (a read) or went (a write), at `offset`.
// False ends the operation before the next block: its bytes had nowhere to
// go.
using BlockSink = std::function<bool(uint64_t offset, const uint8_t* bytes, size_t count)>;

// The verbs an operation runs, in this order: identify, then reads, an
// erase, writes as the operation needs them, then close on every path.
// Each verb returns the step that failed and why; a stop seen between two
// blocks ends a read or write before the next block, with a Cancelled error
// that names it (a block whose command is out is finished first).
class ChipDriver {
  public:
    virtual ~ChipDriver() = default;

    virtual const ChipShape& shape() const = 0;

    // Asks the chip who it is; `id` is what it answered, as the mode shows
    // it ("EF4012"). Refused when it answered another chip.
    virtual Done identify(std::string& id) = 0;

    // Reads the blocks from `offset` (a multiple of readBlock) up to
    // `offset + size`, each handed to `sink` as it comes. The read's
    // closing exchange with the JIG is endRead(), after the memo has said
    // that every block came.
    virtual Done read(uint64_t offset, uint64_t size, const BlockSink& sink) = 0;
    // The JIG confirms the read that has handed over all its blocks.
    virtual Done endRead() = 0;
    // A read that ended early: the sequence is ended on the wire.
    virtual void abortRead() = 0;

    // A chip whose shape has no erase or blank check refuses them.
    virtual Done erase() { return refusedStep("Erase", 0, "this chip has no erase"); }
    virtual Done blankCheck() {
        return refusedStep("Blank check", 0, "this chip has no blank check");
    }
    // Writes `size` bytes of `image` from `offset` (multiples of
    // writeBlock), each block handed to `sink` once it is written.
    virtual Done write(uint64_t offset, const uint8_t* image, uint64_t size,
                       const BlockSink& sink) {
        (void)offset, (void)image, (void)size, (void)sink;
        return refusedStep("Write", 0, "this chip is not written");
    }

    // Ends the operation with the JIG whatever happened before: the result
    // byte that tells it success or failure, then the link let go.
    virtual void close(bool succeeded) = 0;

    // What a closing exchange met when the JIG did not answer it (the mode
    // shows it; the operation goes on to its end regardless). `brief`: the
    // answer had only a short wait (the JIG had fallen silent, or the
    // operation was stopping), so the error says no more than that.
    std::function<void(const StepError&, bool brief)> onClosingProblem;
};

}  // namespace zjig::flow
