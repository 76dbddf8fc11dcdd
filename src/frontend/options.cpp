// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/options.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "base/modes.h"
#include "frontend/stop_signals.h"
#include "platform/platform.h"
#include "sim/sim_jig.h"

namespace zjig::frontend {

const char* programVersion() { return ZJIG_VERSION; }

// CLI11 treats an empty return as valid and any other string as the error message; "SECONDS" is
// the validator's description. "1.5s" is refused because stod uses 3 of its 4 characters, and
// "0.0005" is refused as below 0.001.
CLI::Validator secondsBetween(double shortest, double longest) {
    return CLI::Validator(
        [shortest, longest](std::string& text) -> std::string {
            double seconds = 0;
            // std::stod takes "nan" and "inf"; neither is a time.
            try {
                size_t used = 0;
                seconds = std::stod(text, &used);
                if (used != text.size()) return "\"" + text + "\" is not a number";
            } catch (const std::exception&) {
                return "\"" + text + "\" is not a number";
            }
            if (!std::isfinite(seconds) || seconds < shortest || seconds > longest) {
                std::ostringstream range;
                range << "\"" << text << "\" is not a time in seconds between " << shortest
                      << " and " << longest;
                return range.str();
            }
            return {};
        },
        "SECONDS");
}

// The version text is the app's own name and the version, so each program reports itself.
void addCommonOptions(CLI::App& app, CommonOptions& options) {
    app.set_version_flag("--version", std::string(app.get_name()) + " " + programVersion(),
                         "Show the program's version and exit");
    app.add_option("--port", options.ports,
                   "JIG device: ftdi, ftdi:N, ftdi:VID:PID[:SERIAL], serial:PATH, d2xx, d2xx:N, "
                   "sim or sim:OPTIONS (repeatable; the first is device index 0; default: the "
                   "JIGs libftdi finds, else D2XX, else the JIGs' serial nodes)")
        ->type_name("DEVICE");
    app.add_option("--timeout", options.timeoutSeconds,
                   "Seconds the JIG may stay silent while an answer is awaited")
        ->check(secondsBetween(kShortestSeconds, kLongestSeconds));
    app.add_option(
           "--firmware-dir", options.firmwareDir,
           "Folder of the JIG firmware files (default: the first that holds them of the program's "
           "folder, $XDG_DATA_HOME/zentravox-jig/firmware, /etc/zentravox-jig/firmware, "
           "/usr/local/share/zentravox-jig/firmware and the install's "
           "share/zentravox-jig/firmware)")
        ->type_name("DIR");
    // The callback runs while parsing and exits at once, so no other option is acted on after
    // --help-sim.
    app.add_flag_callback(
        "--help-sim",
        [] {
            std::cout << sim::helpText();
            std::exit(0);
        },
        "Describe the options of the simulated JIG (--port sim:OPTIONS) and exit");
}

void addNotebookOptions(CLI::App& app, CommonOptions& options) {
    // The option is kept so that --no-notebook can exclude it: giving both is a parse error.
    auto* path = app.add_option("--notebook", options.notebook,
                                "The bench notebook that records every job, its archive of images "
                                "beside it (default: $XDG_DATA_HOME/zentravox-jig/notebook.sqlite, "
                                "~/.local/share/... when unset; %LOCALAPPDATA% on Windows)")
                     ->type_name("FILE");
    app.add_flag("--no-notebook", options.noNotebook, "Record no job in the bench notebook")
        ->excludes(path);
    app.add_option("--board", options.board,
                   "Label of the board on the bench (a model, ticket or serial), kept with "
                   "every job")
        ->type_name("TEXT");
}

// --no-notebook wins over --notebook. The data folder already ends with a separator, so the file
// name is simply appended; when no data folder is known, the result is empty.
std::string notebookPath(const CommonOptions& options) {
    if (options.noNotebook) return {};
    if (!options.notebook.empty()) return options.notebook;
    const std::string data = userDataFolder();
    return data.empty() ? std::string() : data + kNotebookFile;
}

// Without --port, `list` is replaced by the default list. Otherwise ports are appended in the
// given order. At the first bad text the function returns false with makePort's message, and ports
// added before it stay in `list`.
bool buildDeviceList(const std::vector<std::string>& ports, DeviceList& list, std::string& error) {
    if (ports.empty()) {
        list = defaultDeviceList();
        return true;
    }
    for (const auto& spec : ports) {
        auto port = makePort(spec, error);
        if (!port) return false;
        list.addPort(std::move(port));
    }
    return true;
}

LinkEnv makeLinkEnv(const CommonOptions& options, DeviceList& list) {
    LinkEnv env;
    env.devices = &list;
    env.abort = &stopRequested();
    // Seconds are rounded to the nearest millisecond: 0.0015 s gives 1.5 + 0.5, so 2 ms. A timeout
    // of 0 leaves userTimeout at its default.
    if (options.timeoutSeconds > 0)
        env.userTimeout = std::chrono::milliseconds(
            static_cast<long long>(options.timeoutSeconds * 1000.0 + 0.5));
    return env;
}

std::string programFolder() { return platform::programFolder(); }

namespace {

using platform::withSeparator;

// Besides every mode's second-generation firmware (from the mode
// descriptors), a firmware folder holds the third generation's image and the
// Nuvoton JTAG script.
constexpr const char* kOtherFirmwareFiles[] = {"JFW_JIG3.vss", "NUVOTON.vss"};

// A folder counts if any one known firmware file in it opens for reading.
bool holdsFirmware(const std::string& dir) {
    for (const ModeDescriptor& mode : kModes)
        if (platform::opensForReading(dir + mode.firmwareFile)) return true;
    for (const char* file : kOtherFirmwareFiles)
        if (platform::opensForReading(dir + file)) return true;
    return false;
}

bool onlySimulatedPorts(const CommonOptions& options) {
    // Without --port the default device list is used, which is not simulated, so the result is
    // false.
    if (options.ports.empty()) return false;
    for (const auto& port : options.ports)
        if (port != "sim" && port.rfind("sim:", 0) != 0) return false;
    return true;
}

}  // namespace

std::string userDataFolder() { return platform::userDataFolder(); }

std::string installShareFolder() { return platform::installShareFolder(); }

// Folders are listed in search order, and each gets its separator through withSeparator or its
// constant.
std::vector<std::string> firmwareSearchPath(const CommonOptions& options) {
    std::vector<std::string> path{programFolder()};
    if (const std::string data = userDataFolder(); !data.empty())
        path.push_back(withSeparator(data + "firmware"));
#ifndef _WIN32
    // An administrator's copy for every user, outside the folders the
    // package manager owns.
    for (const char* dir : kAdminFirmwareFolders) path.push_back(dir);
#endif
    // The installed program's shared files: beside its bin folder on Linux,
    // in its own folder on Windows.
    const std::string share = installShareFolder();
    path.push_back(withSeparator(share + "firmware"));
    // The sample firmware made for the simulated JIG would leave a real JIG
    // without a working firmware: it is offered to simulated JIGs only.
    if (onlySimulatedPorts(options)) path.push_back(withSeparator(share + "sim-firmware"));
    return path;
}

std::string firmwareFolder(const CommonOptions& options) {
    // An explicit --firmware-dir is used even if it holds no firmware. When no searched folder
    // holds any, the program's folder is the result anyway.
    if (!options.firmwareDir.empty()) return withSeparator(options.firmwareDir);
    for (const auto& dir : firmwareSearchPath(options))
        if (holdsFirmware(dir)) return dir;
    return programFolder();
}

}  // namespace zjig::frontend
