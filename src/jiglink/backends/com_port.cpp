// SPDX-License-Identifier: GPL-3.0-or-later
// The serial backend on Windows: a COM port through the Win32 communications
// calls. It serves FTDI's virtual COM port driver (the JIG appears as COMn
// when the D2XX library is not used) and any other port with the JIG behind
// it. The line is raw: no flow control, no character replaced or dropped.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Must follow windows.h.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "jiglink/backends/backends.h"
#include "jiglink/backends/serial_port_detail.h"
#include "platform/platform.h"

namespace zjig {
namespace {

// No vendor driver answers for a COM port, so the driver version is a fixed
// word: the ASCII letters "COM" (0x43 0x4F 0x4D), which tells anyone reading
// a run log that a COM port was in use.
constexpr uint32_t kComPortDriverVersion = 0x00434F4D;

// Time-outs a fresh connection uses until the caller sets its own.
constexpr uint32_t kInitialTimeoutMs = 300;

// How long waitForData sleeps between looks at the receive queue. The port
// is opened with the system timer at 1 ms, so a nap is about that long.
constexpr DWORD kWaitSliceMs = 1;

// Another program holds the port (Windows opens a COM port once only).
constexpr const char* kInUse = "in use by another program";

std::string reasonFor(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return kInUse;
        default: {
            const int error = platform::errnoFromWindows(code);
            return error == EIO ? platform::windowsErrorText(code) : platform::errorText(error);
        }
    }
}

// A call on an open port failed: the port vanished (the cable was pulled) or
// the driver refused; nothing the caller can repair.
FtStatus statusForLastError() {
    switch (::GetLastError()) {
        case ERROR_INVALID_HANDLE:
            return FtStatus::InvalidHandle;
        case ERROR_INVALID_PARAMETER:
            return FtStatus::InvalidParameter;
        default:
            return FtStatus::IoError;
    }
}

// A raw 8N1 line without flow control; NUL bytes and errors never stop or
// change the data (fNull, fAbortOnError off).
void makeRaw(DCB& dcb) {
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
}

// The bridge's time-outs as the port's: a read waits up to `readMs` for all
// it asked for and returns what came; 0 takes what is queued at once. A write
// waits up to `writeMs` (0 would mean no limit to Windows, so at least 1).
bool applyTimeouts(HANDLE h, uint32_t readMs, uint32_t writeMs) {
    COMMTIMEOUTS t{};
    if (readMs == 0) {
        t.ReadIntervalTimeout = MAXDWORD;
    } else {
        t.ReadTotalTimeoutConstant = readMs;
    }
    t.WriteTotalTimeoutConstant = std::max<uint32_t>(writeMs, 1);
    return ::SetCommTimeouts(h, &t) != 0;
}

class ComDevice final : public Device {
  public:
    ComDevice(HANDLE h, std::shared_ptr<std::atomic<int>> holders)
        : h_(h), holders_(std::move(holders)) {
        ++*holders_;
        ::timeBeginPeriod(1);
    }
    ~ComDevice() override { close(); }
    ComDevice(const ComDevice&) = delete;
    ComDevice& operator=(const ComDevice&) = delete;

    FtStatus resetDevice() override {
        if (!h_) return FtStatus::InvalidHandle;
        return ::PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)
                   ? FtStatus::Ok
                   : statusForLastError();
    }

    FtStatus setBaudRate(uint32_t baud) override {
        if (!h_) return FtStatus::InvalidHandle;
        if (baud == 0) return FtStatus::InvalidBaudRate;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(h_, &dcb)) return statusForLastError();
        const DWORD previous = dcb.BaudRate;
        dcb.BaudRate = baud;
        if (::SetCommState(h_, &dcb)) return FtStatus::Ok;
        // A driver that refuses the rate keeps the previous one.
        const DWORD code = ::GetLastError();
        dcb.BaudRate = previous;
        ::SetCommState(h_, &dcb);
        return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED
                   ? FtStatus::InvalidBaudRate
                   : FtStatus::IoError;
    }

    FtStatus setDataCharacteristics(uint8_t bits, uint8_t stopBits, uint8_t parity) override {
        if (!h_) return FtStatus::InvalidHandle;
        // The bridge's numbering is Windows' own: stop bits 0 one, 2 two;
        // parity 0 none, 1 odd, 2 even, 3 mark, 4 space.
        if ((bits != 7 && bits != 8) || (stopBits != ONESTOPBIT && stopBits != TWOSTOPBITS) ||
            parity > SPACEPARITY)
            return FtStatus::InvalidParameter;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(h_, &dcb)) return statusForLastError();
        dcb.ByteSize = bits;
        dcb.StopBits = stopBits;
        dcb.Parity = parity;
        dcb.fParity = parity != NOPARITY;
        return ::SetCommState(h_, &dcb) ? FtStatus::Ok : statusForLastError();
    }

    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override {
        if (!h_) return FtStatus::InvalidHandle;
        return applyTimeouts(h_, readMs, writeMs) ? FtStatus::Ok : statusForLastError();
    }

    FtStatus setLatencyTimer(uint8_t) override {
        // The virtual COM port driver keeps its latency timer in the port's
        // advanced settings (Device Manager); there is nothing to set here.
        return h_ ? FtStatus::Ok : FtStatus::InvalidHandle;
    }

    FtStatus write(const uint8_t* data, uint32_t n, uint32_t& moved) override {
        moved = 0;
        if (!h_) return FtStatus::InvalidHandle;
        DWORD written = 0;
        // Like the bridge, a time-out is not an error: `moved` tells how much
        // was taken.
        if (!::WriteFile(h_, data, n, &written, nullptr)) return statusForLastError();
        moved = std::min<uint32_t>(written, n);
        return FtStatus::Ok;
    }

    FtStatus read(uint8_t* data, uint32_t n, uint32_t& moved) override {
        moved = 0;
        if (!h_) return FtStatus::InvalidHandle;
        DWORD got = 0;
        if (!::ReadFile(h_, data, n, &got, nullptr)) return statusForLastError();
        moved = std::min<uint32_t>(got, n);
        return FtStatus::Ok;
    }

    FtStatus getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& eventStatus) override {
        rxQueue = txQueue = eventStatus = 0;
        if (!h_) return FtStatus::InvalidHandle;
        // A vanished port fails here, which is how the waiting forms that
        // poll status notice it.
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(h_, &errors, &stat)) return statusForLastError();
        rxQueue = stat.cbInQue;
        txQueue = stat.cbOutQue;
        return FtStatus::Ok;
    }

    FtStatus purge(uint32_t mask) override {
        if (!h_) return FtStatus::InvalidHandle;
        DWORD flags = 0;
        if (mask & kPurgeRx) flags |= PURGE_RXCLEAR;
        if (mask & kPurgeTx) flags |= PURGE_TXCLEAR;
        if (flags == 0) return FtStatus::Ok;
        return ::PurgeComm(h_, flags) ? FtStatus::Ok : statusForLastError();
    }

    FtStatus getDriverVersion(uint32_t& version) override {
        version = 0;
        if (!h_) return FtStatus::InvalidHandle;
        version = kComPortDriverVersion;
        return FtStatus::Ok;
    }

    FtStatus close() override {
        if (!h_) return FtStatus::InvalidHandle;
        ::CloseHandle(h_);
        h_ = nullptr;
        ::timeEndPeriod(1);
        --*holders_;
        return FtStatus::Ok;
    }

    void waitForData(uint32_t rxSeen, Clock::time_point until) override {
        const auto left = until - Clock::now();
        if (!h_ || left <= Clock::duration::zero()) return;
        DWORD errors = 0;
        COMSTAT stat{};
        if (::ClearCommError(h_, &errors, &stat) && stat.cbInQue > rxSeen) return;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ::Sleep(static_cast<DWORD>(std::min<long long>(ms, kWaitSliceMs)));
    }

  private:
    HANDLE h_;
    std::shared_ptr<std::atomic<int>> holders_;  // open devices of the port
};

// Opens the port for this program alone; with `claim` also sets the line up.
FtStatus openPort(const std::string& name, HANDLE& out, std::string& why, bool claim = true) {
    out = nullptr;
    const HANDLE h =
        ::CreateFileW(platform::widen(serial_detail::comDevicePath(name)).c_str(),
                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = reasonFor(::GetLastError());
        return FtStatus::DeviceNotOpened;
    }
    auto fail = [h, &why](std::string reason) {
        why = std::move(reason);
        ::CloseHandle(h);
        return FtStatus::DeviceNotOpened;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) return fail("not a serial device");
    if (!claim) {
        out = h;
        return FtStatus::Ok;
    }
    makeRaw(dcb);
    if (!::SetCommState(h, &dcb)) return fail(reasonFor(::GetLastError()));
    if (!applyTimeouts(h, kInitialTimeoutMs, kInitialTimeoutMs))
        return fail(reasonFor(::GetLastError()));
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    out = h;
    return FtStatus::Ok;
}

class ComPort final : public Port {
  public:
    explicit ComPort(std::string name) : name_(std::move(name)) {}

    // A port that is missing, is no serial device or is held by another
    // program is no device; its reason goes to the user. The port is tried as
    // open() would take it and let go at once, unless this program holds it.
    bool count(uint32_t& n, std::string& error) override {
        n = 0;
        if (holders_->load() == 0) {
            HANDLE h = nullptr;
            std::string why;
            if (!ftOk(openPort(name_, h, why, false))) {
                error = describe() + ": " + why;
                return false;
            }
            ::CloseHandle(h);
        }
        n = 1;
        return true;
    }

    FtStatus open(uint32_t indexInPort, std::unique_ptr<Device>& out) override {
        out.reset();
        openError_.clear();
        if (indexInPort != 0) return FtStatus::DeviceNotFound;
        HANDLE h = nullptr;
        const FtStatus s = openPort(name_, h, openError_);
        if (!ftOk(s)) return s;
        out = std::make_unique<ComDevice>(h, holders_);
        return FtStatus::Ok;
    }

    std::string describe() const override { return "serial:" + name_; }
    std::string openError() const override { return openError_; }

  private:
    std::string name_;
    std::string openError_;
    std::shared_ptr<std::atomic<int>> holders_ = std::make_shared<std::atomic<int>>(0);
};

// The number of "COM12", or 0 for a name without one.
unsigned long comNumber(const std::string& name) {
    size_t i = name.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
    if (i == name.size() || name.size() - i > 6) return 0;
    return std::stoul(name.substr(i));
}

}  // namespace

namespace serial_detail {

std::string comDevicePath(const std::string& name) {
    // COM1..COM9 open by their bare names too, COM10 and above only in the
    // device namespace; a path given in full is kept.
    if (name.rfind("\\\\.\\", 0) == 0 || name.find_first_of("\\/:") != std::string::npos)
        return name;
    return "\\\\.\\" + name;
}

std::vector<std::string> ftdiComPorts(const std::vector<ComPortEntry>& entries) {
    std::vector<std::string> ports;
    for (const auto& e : entries)
        if (e.device.find("VCP") != std::string::npos && !e.port.empty()) ports.push_back(e.port);
    std::stable_sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return comNumber(a) < comNumber(b);
    });
    return ports;
}

std::unique_ptr<Port> makeSerialPort(const std::string& path, const std::string&) {
    return std::make_unique<ComPort>(path);
}

}  // namespace serial_detail

std::unique_ptr<Port> makeSerialPort(const std::string& path) {
    return std::make_unique<ComPort>(path);
}

std::vector<std::string> listJigSerialNodes() {
    // The system's list of COM ports: each value names the driver's device
    // ("\Device\VCP0" for FTDI's virtual COM port driver) and holds the
    // port's name.
    std::vector<serial_detail::ComPortEntry> entries;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return {};
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t value[256];
        DWORD valueBytes = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                       reinterpret_cast<BYTE*>(value), &valueBytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        value[valueBytes / sizeof(wchar_t)] = L'\0';
        entries.push_back({platform::narrow(std::wstring(name, nameLength)),
                           platform::narrow(std::wstring(value))});
    }
    ::RegCloseKey(key);
    return serial_detail::ftdiComPorts(entries);
}

}  // namespace zjig

#endif  // _WIN32
