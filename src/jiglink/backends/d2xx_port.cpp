// SPDX-License-Identifier: GPL-3.0-or-later
// The vendor backend: the FTDI D2XX library, loaded at run time so that the
// program starts (and the other backends work) on machines without it.
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>
#include <type_traits>
#include <utility>

#include "jiglink/backends/backends.h"
#include "platform/platform.h"

namespace zjig {
namespace {

// Function types of the library, written from its documented API.
//
// The documented types are the Windows ones: FT_STATUS and ULONG are
// "unsigned long", DWORD is a 32-bit word, UCHAR a byte, FT_HANDLE a pointer.
// On Linux the library's own type definitions decide whether ULONG is 32 or
// 64 bits wide, so the declarations below are chosen to be right either way
// on the platforms we run on (x86-64, AArch64: integers travel in registers,
// little-endian memory):
// - statuses come back in a register; we take the low 32 bits (uint32_t),
//   which hold the whole status whatever the register width;
// - integer arguments go out as unsigned long, zero-extended, so a callee
//   that reads 32 bits and one that reads 64 bits both see the value;
// - words the library writes through a pointer land in a zeroed 64-bit slot
//   (OutWord) of which we keep the low 32 bits, so a library that writes
//   8 bytes cannot overrun our variable.
// On 64-bit Windows ULONG is 32 bits and there is one calling convention, so
// the same declarations serve; 32-bit Windows (stdcall) is not built.
#if defined(_WIN32) && !defined(_WIN64)
#error "the D2XX declarations below are for 64-bit Windows only"
#endif
using FtHandle = void*;
using FtStatusWord = uint32_t;
using Ulong = unsigned long;
using OutWord = unsigned long long;
static_assert(std::endian::native == std::endian::little,
              "OutWord keeps the low half of what the library writes");

using FnCreateDeviceInfoList = FtStatusWord (*)(OutWord* numDevs);
using FnOpen = FtStatusWord (*)(int deviceNumber, FtHandle* handle);
using FnClose = FtStatusWord (*)(FtHandle);
using FnResetDevice = FtStatusWord (*)(FtHandle);
using FnSetBaudRate = FtStatusWord (*)(FtHandle, Ulong baudRate);
using FnSetDataCharacteristics = FtStatusWord (*)(FtHandle, unsigned char wordLength,
                                                  unsigned char stopBits, unsigned char parity);
using FnSetTimeouts = FtStatusWord (*)(FtHandle, Ulong readTimeout, Ulong writeTimeout);
using FnSetLatencyTimer = FtStatusWord (*)(FtHandle, unsigned char latency);
using FnWrite = FtStatusWord (*)(FtHandle, void* buffer, Ulong bytesToWrite, OutWord* written);
using FnRead = FtStatusWord (*)(FtHandle, void* buffer, Ulong bytesToRead, OutWord* returned);
using FnGetStatus = FtStatusWord (*)(FtHandle, OutWord* rxBytes, OutWord* txBytes,
                                     OutWord* eventDword);
using FnPurge = FtStatusWord (*)(FtHandle, Ulong mask);
using FnGetDriverVersion = FtStatusWord (*)(FtHandle, OutWord* version);
using FnSetEventNotification = FtStatusWord (*)(FtHandle, Ulong eventMask, void* param);
using FnGetDeviceInfoDetail = FtStatusWord (*)(Ulong index, OutWord* flags, OutWord* type,
                                               OutWord* id, OutWord* locId, char* serial,
                                               char* description, FtHandle* handle);

// The library's default names. On Windows the vendor's driver package puts
// "ftd2xx.dll" into the system folder (the 64-bit library under that name for
// 64-bit programs). On Linux the unversioned name is what an installation from
// the vendor's archive provides, the versioned one what packages provide.
#ifdef _WIN32
constexpr const char* kDefaultLibraryNames[] = {"ftd2xx.dll"};
#else
constexpr const char* kDefaultLibraryNames[] = {"libftd2xx.so", "libftd2xx.so.1"};
#endif

constexpr const char* kNotFound = "D2XX library not found: ";

// The event word bit that asks the library to signal received bytes.
constexpr Ulong kEventRxChar = 1;

// A wait on the receive event ends after this long even without a signal:
// on Linux the library signals a condition variable, and a signal that comes
// between the caller's status poll and the start of the wait is not kept.
// Such a miss costs at most this much, never a hang.
constexpr auto kEventRecheck = std::chrono::milliseconds(10);

FtStatus fromLibrary(FtStatusWord s) { return static_cast<FtStatus>(s); }

uint32_t low32(OutWord w) { return static_cast<uint32_t>(w); }

// One loaded copy of the library. Ports and their devices share it, so it is
// unloaded only after the last of them is gone.
class D2xxLibrary {
  public:
    // Null and `error` set when the library or one of its functions is missing.
    static std::shared_ptr<D2xxLibrary> load(const std::string& libraryPath, std::string& error) {
        std::vector<std::string> names;
        if (!libraryPath.empty()) {
            names.push_back(libraryPath);
        } else {
            names.assign(std::begin(kDefaultLibraryNames), std::end(kDefaultLibraryNames));
        }
        std::string details;
        auto lib = std::shared_ptr<D2xxLibrary>(new D2xxLibrary);
        for (const auto& name : names) {
            std::string why;
            if (lib->library_.load(name, why)) break;
            if (!details.empty()) details += "; ";
            details += why;
        }
        if (!lib->library_.loaded()) {
            error = kNotFound + details;
            return nullptr;
        }
        if (!lib->bindAll(error)) return nullptr;  // the destructor unloads it
        return lib;
    }

    ~D2xxLibrary() = default;
    D2xxLibrary(const D2xxLibrary&) = delete;
    D2xxLibrary& operator=(const D2xxLibrary&) = delete;

    FnCreateDeviceInfoList createDeviceInfoList = nullptr;
    FnOpen open = nullptr;
    FnClose close = nullptr;
    FnResetDevice resetDevice = nullptr;
    FnSetBaudRate setBaudRate = nullptr;
    FnSetDataCharacteristics setDataCharacteristics = nullptr;
    FnSetTimeouts setTimeouts = nullptr;
    FnSetLatencyTimer setLatencyTimer = nullptr;
    FnWrite write = nullptr;
    FnRead read = nullptr;
    FnGetStatus getStatus = nullptr;
    FnPurge purge = nullptr;
    FnGetDriverVersion getDriverVersion = nullptr;
    FnSetEventNotification setEventNotification = nullptr;
    // Only the device listing uses it; a library without it lists less.
    FnGetDeviceInfoDetail getDeviceInfoDetail = nullptr;

  private:
    D2xxLibrary() = default;

    template <typename Fn>
    bool bind(Fn& fn, const char* name, std::string& error) {
        std::string why;
        void* sym = library_.symbol(name, why);
        if (!sym) {
            error = kNotFound + why;
            return false;
        }
        fn = reinterpret_cast<Fn>(sym);
        return true;
    }

    bool bindAll(std::string& error) {
        // Optional: a library without it lists less.
        std::string missing;
        if (void* sym = library_.symbol("FT_GetDeviceInfoDetail", missing))
            getDeviceInfoDetail = reinterpret_cast<FnGetDeviceInfoDetail>(sym);
        return bind(createDeviceInfoList, "FT_CreateDeviceInfoList", error) &&
               bind(open, "FT_Open", error) && bind(close, "FT_Close", error) &&
               bind(resetDevice, "FT_ResetDevice", error) &&
               bind(setBaudRate, "FT_SetBaudRate", error) &&
               bind(setDataCharacteristics, "FT_SetDataCharacteristics", error) &&
               bind(setTimeouts, "FT_SetTimeouts", error) &&
               bind(setLatencyTimer, "FT_SetLatencyTimer", error) &&
               bind(write, "FT_Write", error) && bind(read, "FT_Read", error) &&
               bind(getStatus, "FT_GetStatus", error) && bind(purge, "FT_Purge", error) &&
               bind(getDriverVersion, "FT_GetDriverVersion", error) &&
               bind(setEventNotification, "FT_SetEventNotification", error);
    }

    platform::SharedLibrary library_;
};

// The event the library signals when bytes arrive (FT_SetEventNotification):
// on Windows an event object, on Linux the condition variable and mutex the
// library's documentation lays out for it.
class RxEvent {
  public:
    RxEvent() {
#ifdef _WIN32
        event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
#else
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Deadlines are steady_clock time points, CLOCK_MONOTONIC on Linux.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&handle_.cond, &attr);
        pthread_condattr_destroy(&attr);
        pthread_mutex_init(&handle_.mutex, nullptr);
#endif
    }
    ~RxEvent() {
#ifdef _WIN32
        if (event_) ::CloseHandle(event_);
#else
        pthread_cond_destroy(&handle_.cond);
        pthread_mutex_destroy(&handle_.mutex);
#endif
    }
    RxEvent(const RxEvent&) = delete;
    RxEvent& operator=(const RxEvent&) = delete;

    // What FT_SetEventNotification takes as its parameter.
    void* forLibrary() {
#ifdef _WIN32
        return event_;
#else
        return &handle_;
#endif
    }

    // Blocks until the library signals or `until`.
    void waitUntil(Clock::time_point until) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return;
#ifdef _WIN32
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ::WaitForSingleObject(event_, static_cast<DWORD>(ms));
#else
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
        timespec at{};
        at.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        pthread_mutex_lock(&handle_.mutex);
        pthread_cond_timedwait(&handle_.cond, &handle_.mutex, &at);
        pthread_mutex_unlock(&handle_.mutex);
#endif
    }

  private:
#ifdef _WIN32
    HANDLE event_ = nullptr;
#else
    static_assert(std::is_same_v<Clock, std::chrono::steady_clock>);
    struct {
        pthread_cond_t cond;
        pthread_mutex_t mutex;
        int value;
    } handle_{};
#endif
};

class D2xxDevice final : public Device {
  public:
    D2xxDevice(std::shared_ptr<D2xxLibrary> lib, FtHandle handle)
        : lib_(std::move(lib)), handle_(handle) {
        lib_->setEventNotification(handle_, kEventRxChar, rxEvent_.forLibrary());
    }
    ~D2xxDevice() override { close(); }
    D2xxDevice(const D2xxDevice&) = delete;
    D2xxDevice& operator=(const D2xxDevice&) = delete;

    FtStatus resetDevice() override {
        if (!handle_) return FtStatus::InvalidHandle;
        return fromLibrary(lib_->resetDevice(handle_));
    }

    FtStatus setBaudRate(uint32_t baud) override {
        if (!handle_) return FtStatus::InvalidHandle;
        return fromLibrary(lib_->setBaudRate(handle_, baud));
    }

    FtStatus setDataCharacteristics(uint8_t bits, uint8_t stopBits, uint8_t parity) override {
        if (!handle_) return FtStatus::InvalidHandle;
        return fromLibrary(lib_->setDataCharacteristics(handle_, bits, stopBits, parity));
    }

    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override {
        if (!handle_) return FtStatus::InvalidHandle;
        return fromLibrary(lib_->setTimeouts(handle_, readMs, writeMs));
    }

    FtStatus setLatencyTimer(uint8_t ms) override {
        if (!handle_) return FtStatus::InvalidHandle;
        return fromLibrary(lib_->setLatencyTimer(handle_, ms));
    }

    FtStatus write(const uint8_t* data, uint32_t n, uint32_t& moved) override {
        moved = 0;
        if (!handle_) return FtStatus::InvalidHandle;
        OutWord w = 0;
        // The library takes a non-const buffer but only reads it.
        FtStatus s = fromLibrary(lib_->write(handle_, const_cast<uint8_t*>(data), n, &w));
        moved = clampMoved(w, n);
        return s;
    }

    FtStatus read(uint8_t* data, uint32_t n, uint32_t& moved) override {
        moved = 0;
        if (!handle_) return FtStatus::InvalidHandle;
        OutWord w = 0;
        FtStatus s = fromLibrary(lib_->read(handle_, data, n, &w));
        moved = clampMoved(w, n);
        return s;
    }

    FtStatus getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& eventStatus) override {
        rxQueue = txQueue = eventStatus = 0;
        if (!handle_) return FtStatus::InvalidHandle;
        OutWord rx = 0, tx = 0, ev = 0;
        FtStatus s = fromLibrary(lib_->getStatus(handle_, &rx, &tx, &ev));
        rxQueue = low32(rx);
        txQueue = low32(tx);
        eventStatus = low32(ev);
        return s;
    }

    FtStatus purge(uint32_t mask) override {
        if (!handle_) return FtStatus::InvalidHandle;
        return fromLibrary(lib_->purge(handle_, mask));
    }

    FtStatus getDriverVersion(uint32_t& version) override {
        version = 0;
        if (!handle_) return FtStatus::InvalidHandle;
        OutWord v = 0;
        FtStatus s = fromLibrary(lib_->getDriverVersion(handle_, &v));
        version = low32(v);
        return s;
    }

    FtStatus close() override {
        if (!handle_) return FtStatus::InvalidHandle;
        FtStatus s = fromLibrary(lib_->close(handle_));
        // Whatever the library answers, this handle is not used again.
        handle_ = nullptr;
        return s;
    }

    // Sleeps until the library signals received bytes: the caller polls
    // status again at once, whatever the count.
    void waitForData(uint32_t, Clock::time_point until) override {
        if (!handle_) return;
        rxEvent_.waitUntil(std::min(until, Clock::now() + kEventRecheck));
    }

  private:
    // A count above the request would make callers read past their buffer.
    static uint32_t clampMoved(OutWord w, uint32_t n) {
        uint32_t moved = low32(w);
        return moved > n ? n : moved;
    }

    std::shared_ptr<D2xxLibrary> lib_;
    FtHandle handle_;
    // Declared after the handle: the device is closed (and the library stops
    // signalling) in the destructor's body, before the event goes.
    RxEvent rxEvent_;
};

class D2xxPort final : public Port {
  public:
    D2xxPort(std::optional<uint32_t> onlyIndex, std::string libraryPath)
        : onlyIndex_(onlyIndex), libraryPath_(std::move(libraryPath)) {}

    bool count(uint32_t& n, std::string& error) override {
        n = 0;
        if (!ensureLoaded(error)) return false;
        OutWord listed = 0;
        FtStatus s = fromLibrary(lib_->createDeviceInfoList(&listed));
        if (!ftOk(s)) {
            error = "FT_CreateDeviceInfoList failed: " + std::string(ftStatusText(s));
            return false;
        }
        uint32_t devices = low32(listed);
        n = onlyIndex_ ? (devices > *onlyIndex_ ? 1 : 0) : devices;
        return true;
    }

    FtStatus open(uint32_t indexInPort, std::unique_ptr<Device>& out) override {
        out.reset();
        std::string error;
        if (!ensureLoaded(error)) return FtStatus::DeviceNotFound;
        if (onlyIndex_ && indexInPort != 0) return FtStatus::DeviceNotFound;
        uint32_t index = onlyIndex_ ? *onlyIndex_ : indexInPort;
        if (index > static_cast<uint32_t>(INT32_MAX)) return FtStatus::DeviceNotFound;
        FtHandle handle = nullptr;
        FtStatus s = fromLibrary(lib_->open(static_cast<int>(index), &handle));
        if (!ftOk(s)) return s;
        if (!handle) return FtStatus::InvalidHandle;
        out = std::make_unique<D2xxDevice>(lib_, handle);
        return FtStatus::Ok;
    }

    std::string describe() const override {
        return onlyIndex_ ? "d2xx:" + std::to_string(*onlyIndex_) : std::string("d2xx");
    }

    std::vector<DeviceInfo> deviceInfo() override {
        std::vector<DeviceInfo> infos;
        uint32_t n = 0;
        std::string error;
        if (!count(n, error)) return infos;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t index = onlyIndex_ ? *onlyIndex_ : i;
            DeviceInfo info;
            info.port = "d2xx:" + std::to_string(index);
            info.backend = "d2xx";
            info.driver = "D2XX";
            // The library writes up to 16 and 64 bytes; the buffers leave room.
            char serial[64] = {};
            char description[128] = {};
            OutWord flags = 0, type = 0, id = 0, loc = 0;
            FtHandle handle = nullptr;
            if (lib_->getDeviceInfoDetail &&
                ftOk(fromLibrary(lib_->getDeviceInfoDetail(index, &flags, &type, &id, &loc, serial,
                                                           description, &handle)))) {
                const uint32_t word = low32(id);
                info.usbId =
                    UsbId{static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word & 0xFFFF)};
                info.serial = serial;
                info.product = description;
            } else {
                info.note = "the library does not tell its USB identity";
            }
            infos.push_back(info);
        }
        return infos;
    }

  private:
    bool ensureLoaded(std::string& error) {
        if (!lib_) lib_ = D2xxLibrary::load(libraryPath_, error);
        return lib_ != nullptr;
    }

    std::optional<uint32_t> onlyIndex_;
    std::string libraryPath_;
    std::shared_ptr<D2xxLibrary> lib_;
};

}  // namespace

std::unique_ptr<Port> makeD2xxPort(std::optional<uint32_t> onlyIndex,
                                   const std::string& libraryPath) {
    return std::make_unique<D2xxPort>(onlyIndex, libraryPath);
}

}  // namespace zjig
