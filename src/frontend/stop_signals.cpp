// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/stop_signals.h"

#include "platform/platform.h"

namespace zjig::frontend {

namespace {
// Plain atomics with constant initialisation: safe to touch from a handler.
std::atomic<bool> stopFlag{false};
std::atomic<int> lastSignal{0};
std::atomic<bool> readerGone{false};
}  // namespace

std::atomic<bool>& stopRequested() { return stopFlag; }

int stopSignal() { return lastSignal.load(); }

void installStopSignals(int* wakeFd) {
    platform::installStopHandlers(stopFlag, lastSignal, wakeFd);
}

std::atomic<bool>& outputReaderGone() { return readerGone; }

void installBrokenPipeSignal() { platform::installBrokenPipeHandler(readerGone); }

}  // namespace zjig::frontend
