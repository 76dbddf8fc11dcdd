// SPDX-License-Identifier: GPL-3.0-or-later
// A link straight onto the simulated JIG, for the protocol tests: the link a
// session would have after ConnectJig accepted the JIG, without a window
// port. The bytes the JIG received, and its memories, are the simulator's.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "jiglink/backends/backends.h"
#include "jiglink/jig_link.h"
#include "sim/sim_jig.h"

namespace zjig::test {

class SimLink {
  public:
    // `options` as after "sim:"; `timeout` as --timeout.
    explicit SimLink(const std::string& options,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                     size_t bufferSize = 4096) {
        std::string error;
        sim_ = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        if (!sim_) {
            ADD_FAILURE() << error;
            return;
        }
        devices_.addPort(makeSimPort(sim_, options));
        link_ = std::make_unique<JigLink>(LinkEnv{&devices_, timeout, nullptr}, bufferSize);
        link_->setCancelFlag(&stop);
        uint32_t count = 0;
        EXPECT_TRUE(ftOk(devices_.createDeviceInfoList(count)));
        EXPECT_TRUE(ftOk(link_->open(0)));
        link_->configure();
        EXPECT_TRUE(ftOk(link_->setLatencyTimer(kAcceptedLatencyMs)));
    }

    JigLink& link() { return *link_; }
    sim::SimJig& jig() { return sim_->jig(); }
    // What the JIG received since the last call, as text.
    std::string wire() {
        const auto bytes = jig().takeHostBytes();
        return std::string(bytes.begin(), bytes.end());
    }

    std::atomic<bool> stop{false};

  private:
    std::shared_ptr<sim::SimDevice> sim_;
    DeviceList devices_;
    std::unique_ptr<JigLink> link_;
};

}  // namespace zjig::test
