// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_port.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace zjig::test {

namespace {

// Each byte the PC writes is logged as "write <id> <hex>" and at once queues its scripted answer
// on the receive queue, which reads then drain. With slowTransmit, the written byte also waits in
// a transmit queue, and getStatus lets it out one byte per poll.
class FakeDevice : public Device {
public:
    // The script is this device's own copy. id_ is the index the port gave it (the port's first
    // index plus the index in the port) and appears in every log line.
    FakeDevice(FakeDeviceScript script, std::shared_ptr<FakeLog> log, uint32_t index)
        : script_(std::move(script)), log_(std::move(log)), id_(std::to_string(index)) {}

    // Reset, baud, format and time-outs log the call and return the script's configStatus, so a
    // script can make these settings fail while the latency timer still succeeds.
    FtStatus resetDevice() override { return config("reset " + id_); }
    FtStatus setBaudRate(uint32_t baud) override {
        return config("baud " + id_ + " " + std::to_string(baud));
    }
    FtStatus setDataCharacteristics(uint8_t bits, uint8_t stop, uint8_t parity) override {
        // The three format numbers are joined with no separator: 8 bits, stop 0 and parity 0 log
        // as "format 1 800".
        return config("format " + id_ + " " + std::to_string(bits) + std::to_string(stop) +
                      std::to_string(parity));
    }
    FtStatus setTimeouts(uint32_t r, uint32_t w) override {
        return config("timeouts " + id_ + " " + std::to_string(r) + " " + std::to_string(w));
    }
    FtStatus setLatencyTimer(uint8_t ms) override {
        log_->add("latency " + id_ + " " + std::to_string(ms));
        return FtStatus::Ok;
    }
    FtStatus write(const uint8_t* data, uint32_t n, uint32_t& moved) override {
        for (uint32_t i = 0; i < n; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", data[i]);
            log_->add("write " + id_ + " " + hex);
            if (script_.slowTransmit) tx_.push_back(data[i]);
            // Only 'B' answers with the identity. Any other byte is looked up with operator[],
            // which adds an empty entry to this device's copy of the table for an unscripted byte,
            // so such a byte gets no answer.
            const auto& answer =
                data[i] == 'B' ? script_.identity : script_.answers[data[i]];
            rx_.insert(rx_.end(), answer.begin(), answer.end());
        }
        moved = n;
        return FtStatus::Ok;
    }
    FtStatus read(uint8_t* data, uint32_t n, uint32_t& moved) override {
        log_->add("read " + id_ + " " + std::to_string(n));
        // A read takes at most what is queued and returns Ok even when that is fewer than asked or
        // none; it never waits for more.
        moved = std::min<uint32_t>(n, static_cast<uint32_t>(rx_.size()));
        for (uint32_t i = 0; i < moved; ++i) {
            data[i] = rx_.front();
            rx_.pop_front();
        }
        return FtStatus::Ok;
    }
    FtStatus getStatus(uint32_t& rx, uint32_t& tx, uint32_t& ev) override {
        // Each poll moves one waiting byte out. After writing "AB" with slowTransmit, the first
        // poll logs "sent 1 41" and reports tx 1, and the second logs "sent 1 42" and reports tx
        // 0.
        if (!tx_.empty()) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", tx_.front());
            log_->add("sent " + id_ + " " + hex);
            tx_.pop_front();
        }
        rx = static_cast<uint32_t>(rx_.size());
        tx = static_cast<uint32_t>(tx_.size());
        ev = 0;
        return FtStatus::Ok;
    }
    FtStatus purge(uint32_t mask) override {
        log_->add("purge " + id_ + " " + std::to_string(mask));
        // Only the receive queue is purged; bytes still in the transmit queue stay and keep
        // leaving one per poll.
        if (mask & kPurgeRx) rx_.clear();
        return FtStatus::Ok;
    }
    FtStatus getDriverVersion(uint32_t& v) override {
        v = script_.driverVersion;
        return FtStatus::Ok;
    }
    // The queues are left as they are, so transmit bytes still waiting are never logged as sent.
    FtStatus close() override {
        log_->add("close " + id_);
        return FtStatus::Ok;
    }

private:
    FtStatus config(std::string call) {
        log_->add(std::move(call));
        return script_.configStatus;
    }
    FakeDeviceScript script_;
    std::shared_ptr<FakeLog> log_;
    std::string id_;
    std::deque<uint8_t> rx_;
    std::deque<uint8_t> tx_;
};

}  // namespace

// A port built as not listable refuses with an error instead of giving a count.
bool FakePort::count(uint32_t& n, std::string& error) {
    if (!listable_) {
        error = "fake: cannot list";
        return false;
    }
    n = static_cast<uint32_t>(devices_.size());
    return true;
}

// The number logged and handed to the device is the global index (first_ plus indexInPort). Past
// the end of the scripts, or with opens false, it logs "open-failed", leaves out untouched and
// returns DeviceNotOpened.
FtStatus FakePort::open(uint32_t indexInPort, std::unique_ptr<Device>& out) {
    const uint32_t index = first_ + indexInPort;
    if (indexInPort >= devices_.size() || !devices_[indexInPort].opens) {
        log_->add("open-failed " + std::to_string(index));
        return FtStatus::DeviceNotOpened;
    }
    log_->add("open " + std::to_string(index));
    out = std::make_unique<FakeDevice>(devices_[indexInPort], log_, index);
    return FtStatus::Ok;
}

// The single port starts at index 0, so the scripts' positions are the device indices.
DeviceList fakeDeviceList(std::vector<FakeDeviceScript> devices, std::shared_ptr<FakeLog> log) {
    DeviceList list;
    list.addPort(std::make_unique<FakePort>(std::move(devices), std::move(log)));
    return list;
}

}  // namespace zjig::test
