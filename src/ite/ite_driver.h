// SPDX-License-Identifier: GPL-3.0-or-later
// The ITE controller's SPI flash as a chip driver: 128 KB read in 256-byte
// blocks and written in 128-byte chunks, both from the first (the fast read
// the read's preparation opens, and the write address, start at 0), the
// chip erase through the controller's registers, and the end byte. Built on
// the mode's protocol; no window, no memo line.
#pragma once

#include <string>
#include <string_view>

#include "flow/chip_driver.h"
#include "ite/ite_protocol.h"

namespace zjig::ite {

class IteDriver : public flow::ChipDriver {
  public:
    explicit IteDriver(JigLink& link);

    // The link as the commands use it; the press sets the JIG's generation.
    IteLink& wire() { return ite_; }

    const flow::ChipShape& shape() const override;

    // The connect command: the JIG reaches the controller. `step` names it
    // as the operation does ("(00)", "(Rxxx)", "(Wxxx)").
    Done connect(std::string_view step);
    // The check's connect, then registers 0 to 2: `id` as the memo shows it
    // ("8587"); identification() keeps the revision too. Any ID is taken.
    Done identify(std::string& id) override;
    const Identification& identification() const { return identification_; }

    // R001 to R013 on a connected controller: the flash streams from its
    // first byte.
    Done prepareRead();
    // Blocks from the first (`offset` 0) on a prepared read, each handed to
    // `sink` as it came. After a stop no new block is begun (Cancelled,
    // named after it); a block whose command is out is taken whole.
    Done read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) override;
    // The read has no end of its own: the end byte closes it.
    Done endRead() override { return {}; }
    void abortRead() override {}

    // T001 to T005 on a connected controller: as the read's preparation.
    Done prepareWrite();
    // T006 to T019: write enable and the chip erase. The flash erases while
    // the JIG holds back its answer to the write address or the first chunk.
    Done erase() override;
    // The write address 0 ('Y', step kStepWriteAddress), then the chunks
    // from the first (`offset` 0, `size` a multiple of 128), each handed to
    // `sink` once the JIG has programmed it. After a stop no new chunk is
    // begun.
    Done write(uint64_t offset, const uint8_t* image, uint64_t size,
               const flow::BlockSink& sink) override;

    // The end byte, 'I' or 'O'. A third-generation JIG answers it with one
    // byte, taken so that it cannot reach the next connection (after a
    // stop only within a short grace, whose silence is reported).
    void close(bool succeeded) override;

  private:
    IteLink ite_;
    Identification identification_;
};

}  // namespace zjig::ite
