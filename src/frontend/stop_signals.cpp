// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/stop_signals.h"

#include "platform/platform.h"

namespace zjig::frontend {

namespace {
// Plain atomics with constant initialisation: safe to touch from a handler.
std::atomic<bool> stopFlag{false};
std::atomic<int> lastSignal{0};
}  // namespace

std::atomic<bool>& stopRequested() { return stopFlag; }

int stopSignal() { return lastSignal.load(); }

void installStopSignals(int* wakeFd) {
    platform::installStopHandlers(stopFlag, lastSignal, wakeFd);
}

}  // namespace zjig::frontend
