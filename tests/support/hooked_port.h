// SPDX-License-Identifier: GPL-3.0-or-later
// A recorder that can act when a file dialog opens, a memo line appears or a
// gauge moves, as a user pressing a button at that very moment would.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "support/recorder_port.h"

namespace zjig::test {

class HookedPort : public RecorderPort {
  public:
    std::function<void()> onFileDialog;
    std::function<void(const std::string&)> onLine;
    std::function<void(const std::string& gauge, int progress)> onGauge;

    std::optional<std::string> fileDialog(const FileDialogSpec& spec) override {
        if (onFileDialog) onFileDialog();
        return RecorderPort::fileDialog(spec);
    }
    void appendLine(const std::string& memo, const std::string& line) override {
        RecorderPort::appendLine(memo, line);
        if (onLine) onLine(line);
    }
    void setGaugeProgress(const std::string& gauge, int progress) override {
        RecorderPort::setGaugeProgress(gauge, progress);
        if (onGauge) onGauge(gauge, progress);
    }
    void clearHooks() {
        onFileDialog = nullptr;
        onLine = nullptr;
        onGauge = nullptr;
    }
};

}  // namespace zjig::test
