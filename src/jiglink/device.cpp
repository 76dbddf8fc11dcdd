// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <thread>

#include "jiglink/backends/backends.h"

namespace zjig {

// Any value outside the listed cases falls through the switch to FT_UNKNOWN_STATUS.
const char* ftStatusText(FtStatus s) {
    switch (s) {
        case FtStatus::Ok:
            return "FT_OK";
        case FtStatus::InvalidHandle:
            return "FT_INVALID_HANDLE";
        case FtStatus::DeviceNotFound:
            return "FT_DEVICE_NOT_FOUND";
        case FtStatus::DeviceNotOpened:
            return "FT_DEVICE_NOT_OPENED";
        case FtStatus::IoError:
            return "FT_IO_ERROR";
        case FtStatus::InsufficientResources:
            return "FT_INSUFFICIENT_RESOURCES";
        case FtStatus::InvalidParameter:
            return "FT_INVALID_PARAMETER";
        case FtStatus::InvalidBaudRate:
            return "FT_INVALID_BAUD_RATE";
        case FtStatus::NotSupported:
            return "FT_NOT_SUPPORTED";
        case FtStatus::OtherError:
            return "FT_OTHER_ERROR";
    }
    return "FT_UNKNOWN_STATUS";
}

// Backends that cannot block on arrival sleep a short slice; a millisecond
// keeps a silent wait far below a core while a 256-byte block at 921600 baud
// (about 2.8 ms on the wire) is still picked up promptly.
void Device::waitForData(uint32_t, Clock::time_point until) {
    // The wake time is the earlier of one millisecond from now and the deadline. A deadline
    // already past makes sleep_until return at once. The count of bytes already seen is not used
    // here.
    const auto slice = Clock::now() + std::chrono::milliseconds(1);
    std::this_thread::sleep_until(slice < until ? slice : until);
}

std::string usbIdText(UsbId id) {
    char text[10];
    // "%04x:%04x" is nine characters plus the terminator, so it fits the ten-byte buffer: {0x0403,
    // 0x6001} gives "0403:6001".
    std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
    return text;
}

const std::vector<JigBridge>& jigBridges() {
    // Both JIG generations carry an FT232R with the chip's own strings.
    static const std::vector<JigBridge> bridges = {
        {{0x0403, 0x6001}, {}},
    };
    return bridges;
}

bool isJigBridge(UsbId id, const std::string& product) {
    for (const auto& bridge : jigBridges()) {
        if (!(bridge.id == id)) continue;
        // A bridge with no listed strings takes any product. So does an empty product string (one
        // that could not be read), so that an unreadable string does not hide a matching id.
        if (bridge.productStrings.empty() || product.empty()) return true;
        for (const auto& p : bridge.productStrings)
            if (product == p) return true;
    }
    return false;
}

// One entry per counted device, all with the same port text. The backend is the part before the
// first ':', so "serial:/dev/ttyUSB0" gives "serial". A port that cannot count yields no entries.
std::vector<DeviceInfo> Port::deviceInfo() {
    std::vector<DeviceInfo> infos;
    uint32_t n = 0;
    std::string error;
    if (!count(n, error)) return infos;
    const std::string text = describe();
    for (uint32_t i = 0; i < n; ++i) {
        DeviceInfo info;
        info.port = text;
        info.backend = text.substr(0, text.find(':'));
        infos.push_back(info);
    }
    return infos;
}

DeviceList::DeviceList(std::vector<std::unique_ptr<Port>> ports) : ports_(std::move(ports)) {}

// Only the source is locked, because the object being built is not yet shared.
DeviceList::DeviceList(DeviceList&& other) noexcept {
    std::lock_guard<std::mutex> lock(other.mutex_);
    ports_ = std::move(other.ports_);
    errors_ = std::move(other.errors_);
}

DeviceList& DeviceList::operator=(DeviceList&& other) noexcept {
    if (this != &other) {
        // scoped_lock takes both mutexes without lock-order deadlock. Self-assignment is skipped
        // because locking the same mutex twice would deadlock.
        std::scoped_lock lock(mutex_, other.mutex_);
        ports_ = std::move(other.ports_);
        errors_ = std::move(other.errors_);
    }
    return *this;
}

void DeviceList::addPort(std::unique_ptr<Port> port) {
    std::lock_guard<std::mutex> lock(mutex_);
    ports_.push_back(std::move(port));
}

size_t DeviceList::portCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ports_.size();
}

// The caller must already hold mutex_. Duplicate reasons are dropped, so a port failing the same
// way on each device shows once.
void DeviceList::noteLocked(const std::string& error) {
    if (std::find(errors_.begin(), errors_.end(), error) == errors_.end()) errors_.push_back(error);
}

std::vector<std::string> DeviceList::errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

std::string DeviceList::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    // Reasons are joined with "; ": "a" and "b" give "a; b". The result is empty when nothing
    // failed.
    for (const auto& e : errors_) text += (text.empty() ? "" : "; ") + e;
    return text;
}

// A port that cannot list its devices (vendor library absent, serial node
// missing) offers none; the reason is kept for the user, the other ports
// still count.
bool DeviceList::countLocked(Port& port, uint32_t& n) {
    std::string error;
    if (port.count(n, error)) return true;
    // A port that failed without giving a reason is still reported, by its own description.
    noteLocked(error.empty() ? port.describe() + ": cannot list devices" : error);
    return false;
}

// Errors are cleared first, so errors() reflects only this enumeration. The status is Ok even when
// every port fails, in which case count is 0.
FtStatus DeviceList::createDeviceInfoList(uint32_t& count) {
    std::lock_guard<std::mutex> lock(mutex_);
    count = 0;
    errors_.clear();
    for (auto& port : ports_) {
        uint32_t n = 0;
        if (countLocked(*port, n)) count += n;
    }
    return FtStatus::Ok;
}

std::vector<DeviceInfo> DeviceList::deviceInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.clear();
    std::vector<DeviceInfo> infos;
    for (auto& port : ports_) {
        uint32_t n = 0;
        if (!countLocked(*port, n)) continue;
        for (auto& info : port->deviceInfo()) infos.push_back(std::move(info));
    }
    return infos;
}

// The index runs across all ports in order. For example, with ports offering 2 and 1 devices,
// index 2 skips the first port (index becomes 0) and opens device 0 of the second. Ports that
// cannot count are skipped without noting an error. An index past the total gives DeviceNotFound.
FtStatus DeviceList::open(uint32_t index, std::unique_ptr<Device>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.reset();
    for (auto& port : ports_) {
        uint32_t n = 0;
        std::string error;
        // Numbered as the enumeration numbers them: a port that offers no
        // device takes no index.
        if (!port->count(n, error)) continue;
        if (index < n) {
            const FtStatus s = port->open(index, out);
            if (!ftOk(s)) {
                const std::string why = port->openError();
                noteLocked(port->describe() + ": " +
                           (why.empty() ? std::string("cannot be opened (") + ftStatusText(s) + ")"
                                        : why));
            }
            return s;
        }
        index -= n;
    }
    return FtStatus::DeviceNotFound;
}

namespace {

// 1-4 hexadecimal digits.
bool parseHex16(const std::string& text, uint16_t& out) {
    // At most four digits keeps the value within 0xFFFF, so the narrowing cast loses nothing:
    // "ffff" gives 65535.
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (char c : text) {
        // Letters map case-blind: 'B' becomes 'b' - 'a' + 10 = 11.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? (std::tolower(c) - 'a' + 10)
                              : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    out = static_cast<uint16_t>(value);
    return true;
}

// "" (every JIG), "N", "VID:PID" or "VID:PID:SERIAL" (the serial may hold ':').
bool parseFtdiSelection(const std::string& text, FtdiSelection& sel) {
    // An empty selection leaves `sel` at its defaults.
    if (text.empty()) return true;
    const size_t first = text.find(':');
    if (first == std::string::npos) {
        // "0403" alone is more likely a vendor id without its product than
        // device 403: a number with a leading zero is refused.
        if (!std::all_of(text.begin(), text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            text.size() > 9 || (text.size() > 1 && text[0] == '0'))
            return false;
        sel.index = static_cast<uint32_t>(std::stoul(text));
        return true;
    }
    // Everything after the second ':' is the serial as written: "0403:6001:A1:B2" gives the serial
    // "A1:B2". A trailing ':' with nothing after it is refused.
    const size_t second = text.find(':', first + 1);
    UsbId id;
    if (!parseHex16(text.substr(0, first), id.vendor) ||
        !parseHex16(text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                       : second - first - 1),
                    id.product))
        return false;
    sel.usbId = id;
    if (second != std::string::npos) {
        sel.serial = text.substr(second + 1);
        if (sel.serial.empty()) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Port> makePort(const std::string& spec, std::string& error) {
    // Returns "" for the bare kind, the text after "kind:", and nullopt otherwise, so "serialx"
    // matches nothing. rfind(..., 0) == 0 is a prefix test.
    auto rest = [&](const std::string& kind) -> std::optional<std::string> {
        if (spec == kind) return std::string();
        if (spec.rfind(kind + ":", 0) == 0) return spec.substr(kind.size() + 1);
        return std::nullopt;
    };
    if (auto path = rest("serial")) {
        if (path->empty()) {
#ifdef _WIN32
            error = "serial port needs a COM port: serial:COM5";
#else
            error = "serial port needs a path: serial:/dev/ttyUSB0";
#endif
            return nullptr;
        }
        return makeSerialPort(*path);
    }
    if (auto selection = rest("ftdi")) {
        FtdiSelection sel;
        if (!parseFtdiSelection(*selection, sel)) {
            error =
                "ftdi device must be ftdi, ftdi:N or ftdi:VID:PID[:SERIAL] (USB ids in "
                "hexadecimal, e.g. ftdi:0403:6001): " +
                spec;
            return nullptr;
        }
        return makeFtdiPort(sel);
    }
    if (auto index = rest("d2xx")) {
        // The whole text must be consumed: "12x" stops at 'x' and is refused. The upper bound
        // keeps the value within 32 bits where unsigned long is wider.
        if (index->empty()) return makeD2xxPort(std::nullopt);
        try {
            size_t used = 0;
            unsigned long n = std::stoul(*index, &used);
            if (used == index->size() && n <= 0xFFFFFFFFul)
                return makeD2xxPort(static_cast<uint32_t>(n));
        } catch (const std::exception&) {
        }
        error = "d2xx device index must be a number: " + spec;
        return nullptr;
    }
    // The simulation's own error text reaches the caller unchanged.
    if (auto options = rest("sim")) return makeSimPort(*options, error);
    error = "unknown device '" + spec +
            "' (use serial:PATH, ftdi[:N], ftdi:VID:PID[:SERIAL], d2xx[:N] or sim[:OPTIONS])";
    return nullptr;
}

// Only one backend is chosen, in this order: libftdi when it sees a JIG it may open, then D2XX
// when it can count, then the serial nodes. Because the search stops at the first that serves, the
// same JIG is not listed through two backends.
DeviceList defaultDeviceList() {
    DeviceList list;
    // The JIGs libftdi finds by their USB ids come first: they need neither
    // the vendor library nor the serial driver's group. Only those this user
    // may open count (their strings could be read): a JIG whose USB node is
    // not granted may still be reached through D2XX or its serial node.
    auto ftdi = makeFtdiPort({});
    const auto jigs = ftdi->deviceInfo();
    // An entry with an empty note counts as openable; a list holding only noted JIGs falls through
    // to D2XX.
    if (std::any_of(jigs.begin(), jigs.end(), [](const DeviceInfo& d) { return d.note.empty(); })) {
        list.addPort(std::move(ftdi));
        return list;
    }
    auto d2xx = makeD2xxPort(std::nullopt);
    uint32_t n = 0;
    std::string error;
    if (d2xx->count(n, error)) {
        list.addPort(std::move(d2xx));
        return list;
    }
    // With no matching serial nodes the list holds no ports, so enumeration finds 0 devices.
    for (const auto& node : listJigSerialNodes()) list.addPort(makeSerialPort(node));
    return list;
}

}  // namespace zjig
