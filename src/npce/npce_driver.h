// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI flash as a chip driver: 128 KB read in 512-byte blocks and
// written in 256-byte chunks, both always from the first (the JIG counts
// them itself), a whole-chip erase and the JIG's own blank check. Built on
// the mode's protocol; no window, no memo line.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "flow/chip_driver.h"
#include "npce/npce_protocol.h"

namespace zjig::npce {

class NpceDriver : public flow::ChipDriver {
  public:
    // `jig3`: the JIG's generation; `readTimeout`: the link's read time-out.
    NpceDriver(JigLink& link, bool jig3, std::chrono::milliseconds readTimeout);

    const flow::ChipShape& shape() const override;
    // 'Z': the flash's ID as the memo shows it ("EF4012"); Refused when it
    // is another. `reply()` keeps what came, for the memo's lines.
    Done identify(std::string& id) override;
    const FlashIdReply& reply() const { return reply_; }
    // The identification is a sequence of its own: its result byte.
    void endIdentify(bool accepted);

    // The JIG reads from the first block on: `offset` must be 0. A block
    // that came short is a LinkError whose `received` says how many came,
    // and the read is left for endRead() or abortRead().
    Done read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) override;
    // The same blocks read back after a write: the steps are named as the
    // verification's ("Verification, block 6 of 256").
    Done readBack(uint64_t size, const flow::BlockSink& sink);
    // '-': Refused (with the byte) when the JIG ran into a time-out.
    Done endRead() override;
    // '-' and the JIG's status byte as it came (kStatusDone: done).
    Expected<uint8_t> endReadStatus() { return wire_.endRead(); }
    void abortRead() override;

    Done erase() override;
    Done blankCheck() override;
    // Chunks from the first on (`offset` 0), `size` a multiple of 256, each
    // handed to `sink` once it has gone out (its result is taken after). A
    // chunk the JIG was not ready for, or could not write, is Refused with
    // the byte it answered; notWritten() tells the two apart.
    Done write(uint64_t offset, const uint8_t* image, uint64_t size,
               const flow::BlockSink& sink) override;
    bool notWritten() const { return notWritten_; }
    // 07h: the write sequence ends (its answer is not looked at).
    Done endWrite();
    void abortWrite();

    void close(bool succeeded) override;

    Protocol& wire() { return wire_; }

  private:
    // A closing exchange; what it met is handed to the mode.
    void closing(const std::function<Done()>& send);
    StepError stoppedBefore(const std::string& step) const;
    Done readBlocks(uint64_t size, const flow::BlockSink& sink, std::string (*step)(int block));

    JigLink& link_;
    Protocol wire_;
    FlashIdReply reply_;
    bool notWritten_ = false;
};

}  // namespace zjig::npce
