// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx session on the simulated JIG, for the session tests: the
// session, the port it reports to (with hooks that press buttons at a chosen
// moment, and one that sees every write to the bridge), the simulated
// controller's memory and the bytes the PC sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jiglink/backends/backends.h"
#include "kb901x_form/ene_test_support.h"
#include "mec16xx/mec16xx_session.h"
#include "sim/sim_jig.h"
#include "support/hooked_port.h"
#include "support/mode_context.h"

namespace zjig::test {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kMecMemo = "Memo_MEC16";
inline constexpr const char* kMecGauge = "CGauge_MEC16";
inline constexpr const char* kMecTarget = "MEC16xx";
inline constexpr size_t kMecMain = 196608;
inline constexpr size_t kMecInfo = 2048;

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes repeat(const Bytes& unit, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out = out + unit;
    return out;
}
inline Bytes slice(const Bytes& from, size_t at, size_t n) {
    return Bytes(from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + n));
}
inline bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Memo lines with the clock taken out of the time lines.
inline std::vector<std::string> withoutClock(std::vector<std::string> lines) {
    for (auto& l : lines) {
        if (l.rfind("Current time ", 0) == 0) l = "Current time <t>";
        if (l.rfind("Текущее время  ", 0) == 0) l = "Текущее время  <t>";
    }
    return lines;
}
inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// A port whose devices tell `onWrite` of every write to the bridge, before
// the bytes go: the moment a command has left the PC.
class WriteHookPort : public Port {
  public:
    using Hook = std::function<void(const uint8_t* data, uint32_t n)>;
    WriteHookPort(std::unique_ptr<Port> inner, Hook onWrite)
        : inner_(std::move(inner)), onWrite_(std::move(onWrite)) {}
    bool count(uint32_t& n, std::string& error) override { return inner_->count(n, error); }
    std::string describe() const override { return inner_->describe(); }
    FtStatus open(uint32_t index, std::unique_ptr<Device>& out) override {
        std::unique_ptr<Device> device;
        const FtStatus s = inner_->open(index, device);
        if (ftOk(s)) out = std::make_unique<Hooked>(std::move(device), onWrite_);
        return s;
    }

  private:
    class Hooked : public Device {
      public:
        Hooked(std::unique_ptr<Device> d, const Hook& hook) : d_(std::move(d)), hook_(hook) {}
        FtStatus resetDevice() override { return d_->resetDevice(); }
        FtStatus setBaudRate(uint32_t baud) override { return d_->setBaudRate(baud); }
        FtStatus setDataCharacteristics(uint8_t b, uint8_t s, uint8_t p) override {
            return d_->setDataCharacteristics(b, s, p);
        }
        FtStatus setTimeouts(uint32_t r, uint32_t w) override { return d_->setTimeouts(r, w); }
        FtStatus setLatencyTimer(uint8_t ms) override { return d_->setLatencyTimer(ms); }
        FtStatus write(const uint8_t* data, uint32_t n, uint32_t& moved) override {
            if (hook_) hook_(data, n);
            return d_->write(data, n, moved);
        }
        FtStatus read(uint8_t* data, uint32_t n, uint32_t& moved) override {
            return d_->read(data, n, moved);
        }
        FtStatus getStatus(uint32_t& rx, uint32_t& tx, uint32_t& ev) override {
            return d_->getStatus(rx, tx, ev);
        }
        FtStatus purge(uint32_t mask) override { return d_->purge(mask); }
        FtStatus getDriverVersion(uint32_t& v) override { return d_->getDriverVersion(v); }
        FtStatus close() override { return d_->close(); }
        void waitForData(uint32_t rxSeen, Clock::time_point until) override {
            d_->waitForData(rxSeen, until);
        }

      private:
        std::unique_ptr<Device> d_;
        const Hook& hook_;
    };

    std::unique_ptr<Port> inner_;
    Hook onWrite_;
};

class MecSessionTest : public ::testing::Test {
  protected:
    // A fresh simulated JIG with `options` and a session on it.
    void open(const std::string& options, std::optional<milliseconds> timeout = std::nullopt) {
        session.reset();
        std::string error;
        sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        ASSERT_TRUE(sim) << error;
        devices = std::make_unique<DeviceList>();
        onWrite = nullptr;
        devices->addPort(std::make_unique<WriteHookPort>(makeSimPort(sim, options),
                                                         [this](const uint8_t* data, uint32_t n) {
                                                             if (onWrite) onWrite(data, n);
                                                         }));
        ui.clear();
        ui.clearHooks();
        session = std::make_unique<Mec16Session>(modeContext(LinkEnv{devices.get(), timeout}, ui));
        session->FormCreate();
    }
    Bytes hostBytes() { return sim->jig().takeHostBytes(); }
    std::vector<std::string> memo() const { return withoutClock(ui.memo(kMecMemo)); }
    Bytes memory() const { return sim->jig().targetMemory(kMecTarget); }
    Bytes mainFlash() const { return slice(memory(), 0, kMecMain); }
    Bytes infoArea() const { return slice(memory(), kMecMain, kMecInfo); }
    void finish() { ASSERT_TRUE(session->waitIdle(std::chrono::seconds(60))) << "did not end"; }

    void check() {
        session->BitBtn_MEC16Click();
        finish();
    }
    void read(const std::string& path, bool info = false) {
        session->CheckBox_MEC16_RDClick(info);
        ui.queueFile(path);
        session->BitBtn_RD_MEC16Click();
        finish();
    }
    // The write as the window's WRITE alone does it: "Erase before write"
    // and "Verify after write" unticked.
    void write(const std::string& path) { writeWith(path, false, false); }
    // With the window's two safeguards as given (both ticked at first).
    void writeWith(const std::string& path, bool eraseFirst, bool verify) {
        session->CheckBox_erase_before_write_mec16Click(eraseFirst);
        session->CheckBox_verify_mec16Click(verify);
        ui.queueFile(path);
        session->BitBtn_MEC16_WRITEClick();
        finish();
    }
    // The erase, its question answered "Erase".
    void erase(bool info = false) {
        session->CheckBox_erase_mec16Click(info);
        session->BitBtn_MEC16_ERASEClick();
        finish();
    }
    OutcomeKind outcomeKind() const {
        const auto outcome = session->lastOutcome();
        EXPECT_TRUE(outcome.has_value());
        return outcome ? outcome->kind : OutcomeKind::Failed;
    }

    TempDir dir;
    HookedPort ui;
    // Sees every write to the bridge, on the thread that writes.
    std::function<void(const uint8_t* data, uint32_t n)> onWrite;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<Mec16Session> session;
};

}  // namespace zjig::test
