// SPDX-License-Identifier: GPL-3.0-or-later
#include "edid/edid_driver.h"

#include <algorithm>

#include "edid/edid_commands.h"

namespace zjig::edid {

namespace {

// Built from the EEPROM's 256 bytes and its 0xFF pad byte.
const flow::ChipShape kShape{kEepromSize, kEepromSize, kEepromSize, kPadByte, false, false};

// Turns a status other than Ok into a refused step at offset 0: Error as "status ER", anything
// else as an unknown status.
StepError refusedStatus(const char* step, EepromStatus status) {
    return flow::refusedStep(step, 0,
                             status == EepromStatus::Error ? "status ER" : "an unknown status");
}

}  // namespace

EdidDriver::EdidDriver(JigLink& link, bool jig3) : link_(link), jig3_(jig3) {}

const flow::ChipShape& EdidDriver::shape() const { return kShape; }

// The EEPROM gives no identity: id is emptied and success returned.
Done EdidDriver::identify(std::string& id) {
    id.clear();
    return {};
}

// Only the whole EEPROM, at offset 0 and 256 bytes long, is accepted. status_ is reset before the
// link is used, so a link error leaves it Ok rather than a past status; the sink sees the bytes
// only with an Ok status, and its return value is ignored.
Done EdidDriver::read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) {
    if (offset != 0 || size != kEepromSize)
        return flow::refusedStep(kStepRead, 0, "the EEPROM is read whole");
    status_ = EepromStatus::Ok;
    const auto read = readEeprom(link_);
    if (!read) return read.error();
    status_ = read->status;
    if (status_ != EepromStatus::Ok) return refusedStatus(kStepRead, status_);
    (void)sink(0, read->image.data(), read->image.size());
    return {};
}

// The order follows the JIG: the begin-write exchange, then the 256 image bytes, then the status;
// the sink hears of all 256 bytes once they are sent, before the status arrives.
Done EdidDriver::write(uint64_t offset, const uint8_t* image, uint64_t size,
                       const flow::BlockSink& sink) {
    if (offset != 0 || size != kEepromSize)
        return flow::refusedStep(kStepWriteData, 0, "the EEPROM is written whole");
    status_ = EepromStatus::Ok;
    if (Done ready = beginWrite(link_); !ready) return ready;
    EepromImage bytes;
    std::copy_n(image, kEepromSize, bytes.begin());
    if (Done sent = sendImage(link_, bytes); !sent) return sent;
    (void)sink(0, image, kEepromSize);
    const auto status = takeWriteStatus(link_);
    if (!status) return status.error();
    status_ = *status;
    if (status_ != EepromStatus::Ok) return refusedStatus(kStepWriteStatus, status_);
    return {};
}

// Ends the exchange with 'I' after success or 'O' otherwise; a failure to send it is ignored.
void EdidDriver::close(bool succeeded) {
    (void)link_.sendResultByte(succeeded ? kResultOk : kResultFail, jig3_);
}

}  // namespace zjig::edid
