// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX flash as a chip driver: 128 KB read and written in 256-byte
// blocks, always from the first (the JIG counts them itself). The write
// erases the flash itself before its first block; the third generation
// reads the flash back, the second sums it. Built on the mode's protocol;
// no window, no memo line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flow/chip_driver.h"
#include "kb901x_form/kb901x_protocol.h"

namespace zjig::kb901x_form {

class Kb901xDriver : public flow::ChipDriver {
  public:
    Kb901xDriver(JigLink& link, bool jig3);

    const flow::ChipShape& shape() const override;
    // The controller's debug version ("Embedded Debug Version ID"); a
    // controller that answers FFh is Refused, silence TimedOut.
    Done identify(std::string& id) override;
    int debugVersion() const { return version_; }

    // From the first block on (`offset` 0); on the third generation each
    // block's state is asked after it. A block the disk refused ends the
    // read at once (its state is not asked).
    Done read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) override;
    // The same blocks read back after a third-generation write; the steps
    // are named as the verification's.
    Done readBack(uint64_t size, const flow::BlockSink& sink);
    // 'X'.
    Done endRead() override;
    void abortRead() override;

    // 'W' (the JIG erases the flash), then whole blocks from the first,
    // each handed to `sink` once sent (its answer is taken after).
    Done startWrite();
    Done write(uint64_t offset, const uint8_t* image, uint64_t size,
               const flow::BlockSink& sink) override;

    // The result byte; the third generation answers it.
    void close(bool succeeded) override;

    bool jig3() const { return jig3_; }

  private:
    StepError stoppedAt(const std::string& step) const;

    JigLink& link_;
    bool jig3_;
    int version_ = -1;
};

}  // namespace zjig::kb901x_form
