// SPDX-License-Identifier: GPL-3.0-or-later
// An LCD panel's EDID EEPROM as a chip driver: 256 bytes read and written in
// one transfer each, each ended by the JIG's status pair. It has no ID and
// no erase. Built on the mode's protocol; no window, no memo line.
#pragma once

#include "edid/edid_protocol.h"
#include "flow/chip_driver.h"

namespace zjig::edid {

class EdidDriver : public flow::ChipDriver {
  public:
    // `jig3`: a third-generation JIG answers the result byte.
    EdidDriver(JigLink& link, bool jig3);

    const flow::ChipShape& shape() const override;
    // An EEPROM answers no ID: nothing goes out, and `id` is empty.
    Done identify(std::string& id) override;

    // The whole EEPROM (`offset` 0, `size` 256). A status other than OK is
    // Refused; status() tells ER from a status the JIG does not name (and
    // stays OK when the exchange itself failed).
    Done read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) override;
    Done endRead() override { return {}; }
    void abortRead() override {}
    // 'E' 'w', the image, the status pair; the same refusals.
    Done write(uint64_t offset, const uint8_t* image, uint64_t size,
               const flow::BlockSink& sink) override;
    EepromStatus status() const { return status_; }

    void close(bool succeeded) override;

  private:
    JigLink& link_;
    bool jig3_;
    EepromStatus status_ = EepromStatus::Other;
};

}  // namespace zjig::edid
