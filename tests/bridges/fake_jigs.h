// SPDX-License-Identifier: GPL-3.0-or-later
// The USB devices a fake bridge library offers, read from an environment
// variable so that a whole zjig process (run by a test or a benchmark) can be
// pointed at simulated JIGs without any hardware.
//
// The text lists devices separated by ';'. Each device is fields separated by
// '|', in any order:
//   usb=VID:PID        its USB id in hexadecimal (default 0403:6001)
//   serial=TEXT        its serial number string (default ZJF0000N, N its index)
//   product=TEXT       its product string (default "FT232R USB UART")
//   deny               the USB node may not be opened (no permission)
//   sim=OPTIONS        the simulated JIG behind it, as `--port sim:OPTIONS`
// e.g. "sim=jig3,speed=real;usb=0403:6015|serial=OTHER|sim=silent".
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_jig.h"

namespace fakejig {

struct DeviceSpec {
    uint16_t vid = 0x0403;
    uint16_t pid = 0x6001;
    std::string serial;
    std::string manufacturer = "FTDI";
    std::string product = "FT232R USB UART";
    bool deny = false;
    std::string simOptions;
};

inline std::vector<std::string> splitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

// Devices from `text`; a field it does not know is reported on stderr once
// and skipped, so a mistyped test setting is seen rather than silently lost.
inline std::vector<DeviceSpec> parseDevices(const std::string& text) {
    std::vector<DeviceSpec> devices;
    if (text.empty()) return devices;
    for (const auto& item : splitOn(text, ';')) {
        DeviceSpec d;
        char serial[16];
        std::snprintf(serial, sizeof serial, "ZJF%05zu", devices.size());
        d.serial = serial;
        for (const auto& field : splitOn(item, '|')) {
            const auto eq = field.find('=');
            const std::string key = field.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
            unsigned vid = 0, pid = 0;
            if (key == "usb" && std::sscanf(value.c_str(), "%x:%x", &vid, &pid) == 2) {
                d.vid = static_cast<uint16_t>(vid);
                d.pid = static_cast<uint16_t>(pid);
            } else if (key == "serial") {
                d.serial = value;
            } else if (key == "product") {
                d.product = value;
            } else if (key == "deny" && eq == std::string::npos) {
                d.deny = true;
            } else if (key == "sim") {
                d.simOptions = value;
            } else if (!field.empty()) {
                std::fprintf(stderr, "fake bridge: unknown device field '%s'\n", field.c_str());
            }
        }
        devices.push_back(d);
    }
    return devices;
}

inline std::vector<DeviceSpec> devicesFromEnvironment(const char* variable) {
    const char* text = std::getenv(variable);
    return parseDevices(text ? text : "");
}

// One Device (with members `spec` and `sim`) per device of `variable`, each
// with its simulated JIG; one whose options the simulator refuses is
// reported on stderr and left out.
template <typename Device>
std::vector<std::unique_ptr<Device>> makeDevices(const char* variable, const char* library) {
    std::vector<std::unique_ptr<Device>> devices;
    for (const auto& spec : devicesFromEnvironment(variable)) {
        auto d = std::make_unique<Device>();
        d->spec = spec;
        std::string error;
        d->sim = sim::SimDevice::create(spec.simOptions, error);
        if (!d->sim) {
            std::fprintf(stderr, "%s: %s\n", library, error.c_str());
            continue;
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

// What one open device exchanged, and the time the link model gives it: every
// byte ten bit times at the line speed, and every answer the PC waited for
// held by the bridge's latency timer in force when it came. An answer is the
// first bytes the JIG sends after the PC wrote. When ZJIG_FAKE_TRAFFIC names a
// file, each closed device appends one line to it:
//   to_jig=N to_pc=N answers=N model_us=N
class Traffic {
  public:
    void wrote(size_t n, uint32_t baud) {
        std::lock_guard lk(m_);
        toJig_ += n;
        modelUs_ += byteMicros(n, baud);
        pcSpoke_ = true;
    }
    void received(size_t n, uint32_t baud, uint32_t latencyMs) {
        std::lock_guard lk(m_);
        if (n == 0) return;
        toPc_ += n;
        modelUs_ += byteMicros(n, baud);
        if (pcSpoke_) {
            ++answers_;
            modelUs_ += 1000.0 * latencyMs;
            pcSpoke_ = false;
        }
    }
    void closed() {
        std::lock_guard lk(m_);
        const char* path = std::getenv("ZJIG_FAKE_TRAFFIC");
        if (path && *path && (toJig_ || toPc_)) {
            if (std::FILE* f = std::fopen(path, "a")) {
                std::fprintf(f, "to_jig=%llu to_pc=%llu answers=%llu model_us=%.0f\n",
                             static_cast<unsigned long long>(toJig_),
                             static_cast<unsigned long long>(toPc_),
                             static_cast<unsigned long long>(answers_), modelUs_);
                std::fclose(f);
            }
        }
        toJig_ = toPc_ = answers_ = 0;
        modelUs_ = 0;
        pcSpoke_ = false;
    }

  private:
    static double byteMicros(size_t n, uint32_t baud) {
        return baud ? static_cast<double>(n) * 10.0 * 1e6 / baud : 0.0;
    }
    std::mutex m_;
    uint64_t toJig_ = 0, toPc_ = 0, answers_ = 0;
    double modelUs_ = 0;
    bool pcSpoke_ = false;
};

}  // namespace fakejig
