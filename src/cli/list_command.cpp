// SPDX-License-Identifier: GPL-3.0-or-later
// zjig list: every device the chosen ports offer, numbered as the connection
// test numbers them, with what its backend knows of it, so that a technician
// can tell which USB device is which JIG before choosing `--port`.
#include <CLI/CLI.hpp>

#include "base/display_text.h"
#include "cli/runtime.h"

namespace zjig::cli {

namespace {

std::string deviceLine(size_t index, const DeviceInfo& info) {
    std::string line = "VCOM" + std::to_string(index) + ": " + info.port;
    if (info.usbId) line += ", USB " + usbIdText(*info.usbId);
    if (!info.serial.empty()) line += ", serial " + info.serial;
    if (!info.product.empty()) line += ", product \"" + info.product + "\"";
    if (!info.driver.empty()) line += ", driver " + info.driver;
    if (!info.note.empty()) line += " (" + info.note + ")";
    return displayText(line);
}

// The listing is the command's memo: one line per device on standard output.
constexpr const char* kListMemo = "List_memo";

int runList(Runtime& rt) {
    rt.port->printMemo(kListMemo);
    const auto infos = rt.devices.deviceInfo();
    for (size_t i = 0; i < infos.size(); ++i)
        rt.port->appendLine(kListMemo, deviceLine(i, infos[i]));
    return infos.empty() ? kExitNoJig : kExitOk;
}

}  // namespace

void addListCommand(CLI::App& app, Runtime& rt) {
    auto* list = app.add_subcommand(
        "list",
        "List the devices of every --port (or of the default search): port, USB id, "
        "serial number, product and driver; no JIG is opened");
    list->callback([&rt] { rt.action = [&rt] { return runList(rt); }; });
}

}  // namespace zjig::cli
