// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton controller's flash over JTAG as a chip driver: 128 KB read and
// written in 256-byte pages from the first on (the helper the script loads
// counts them), erased in 32 sectors of 4 KB. The controller is found by its
// JTAG ID; its script is replayed by the mode before a read or a write.
// Built on the mode's protocol; no window, no memo line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flow/chip_driver.h"
#include "nuvoton_jtag_form/nuvjtag_protocol.h"

namespace zjig::nuvoton_jtag_form {

class NuvJtagDriver : public flow::ChipDriver {
  public:
    // `npceVc`: a JIG whose identity says "NPCE VC" takes the first status
    // of an erase as it is and any answer to a write's batches.
    NuvJtagDriver(JigLink& link, bool npceVc);

    const flow::ChipShape& shape() const override;
    // The controller's JTAG ID ("0FE2201F"); another is Refused.
    Done identify(std::string& id) override;

    // Pages from the first on (`offset` 0): the helper the script loads
    // counts them from its replay on, so a read starts on a freshly
    // prepared controller. A stop is seen before each page's command goes
    // out.
    Done read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) override;
    // The same pages read back after a write, named as the verify's steps.
    Done readBack(uint64_t size, const flow::BlockSink& sink);
    // A page read has no closing exchange of its own.
    Done endRead() override { return {}; }
    void abortRead() override {}

    // Every sector, each told to `sector` with the status it ended with. A
    // flash still busy when the wait's bound passed is Refused, the status
    // in refusedByte and the bound in detail.
    Done erase() override { return eraseSectors({}); }
    Done eraseSectors(const std::function<void(int sector, const SectorErase&)>& sector);
    const SectorErase& lastErase() const { return lastErase_; }

    // The write's set-up batch, before the first page.
    Done prepareWrite();
    // Pages from the first on, each as its data batch and its commit; a
    // batch answered other than 22h is Refused (the batch in detail).
    Done write(uint64_t offset, const uint8_t* image, uint64_t size,
               const flow::BlockSink& sink) override;

    // The buzzer's success or failure signal, its answer awaited briefly.
    void close(bool succeeded) override;

  private:
    JigLink& link_;
    bool npceVc_;
    SectorErase lastErase_;
};

}  // namespace zjig::nuvoton_jtag_form
