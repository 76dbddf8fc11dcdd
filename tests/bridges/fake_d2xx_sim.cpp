// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the vendor D2XX library whose devices are simulated JIGs
// (sim/), for benchmarks and end-to-end runs of the d2xx backend: zjig loads
// it as libftd2xx.so from LD_LIBRARY_PATH. The devices come from
// ZJIG_FAKE_D2XX_JIGS (see fake_jigs.h).
//
// Like the vendor library, each open device has a reader that moves what the
// bridge hands over into the library's own receive queue; FT_GetStatus counts
// that queue, FT_Read takes from it, and FT_SetEventNotification's event is
// signalled when bytes are added to it.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridges/fake_jigs.h"
#include "sim/sim_jig.h"

namespace {

using Clock = std::chrono::steady_clock;

// Return codes of the exported calls; kOk is zero, so a caller that treats any nonzero result as
// failure sees every error here.
enum : unsigned long {
    kOk = 0,
    kInvalidHandle = 1,
    kDeviceNotFound = 2,
    kDeviceNotOpened = 3,
    kIoError = 4,
    kInvalidParameter = 6,
    kInvalidBaudRate = 7,
};

// Bit of the mask given to FT_SetEventNotification; the reader signals the caller's event only
// while this bit is set.
constexpr uint32_t kEventRxChar = 1;
// How often the reader looks at its stop flag while the JIG is silent.
constexpr auto kReaderLook = std::chrono::milliseconds(20);

// The event the library signals, as its documentation gives it for Linux.
struct EventHandle {
    // The caller owns this object and passes its address through FT_SetEventNotification, so the
    // field order must match the caller's; the reader only locks mutex and broadcasts cond, and
    // never touches value.
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int value;
};

// One per configured JIG, owned by Library::devices for the whole process, so a handle (its
// address) still points at live memory after FT_Close; the open flag decides whether Library::of
// accepts it.
struct FakeDevice {
    fakejig::DeviceSpec spec;
    std::shared_ptr<sim::SimDevice> sim;
    bool open = false;

    std::mutex m;
    std::condition_variable arrived;
    // The receive queue, guarded by m: the reader appends, FT_Read takes from the front,
    // FT_GetStatus counts it, and FT_Open, FT_ResetDevice and FT_Purge clear it.
    std::deque<uint8_t> rx;
    // Zero makes FT_Read return at once with whatever is queued.
    uint32_t readTimeoutMs = 0;
    uint32_t eventMask = 0;
    EventHandle* event = nullptr;
    std::atomic<bool> stop{false};
    std::thread reader;
    // The bridge's settings, as the link model needs them.
    std::atomic<uint32_t> baud{9600};
    std::atomic<uint32_t> latencyMs{16};
    fakejig::Traffic traffic;

    // Moves the JIG's bytes into rx until stop is set; each pass waits at most kReaderLook, so a
    // stop request is seen within about 20 ms even when the JIG is silent. Each move is counted in
    // traffic with the baud and latency in force at that moment.
    void runReader() {
        std::vector<uint8_t> buf(65536);
        while (!stop.load()) {
            sim->waitForData(0, Clock::now() + kReaderLook);
            uint32_t visible = 0, tx = 0;
            sim->status(visible, tx);
            if (visible == 0) continue;
            const size_t got = sim->read(buf.data(), std::min<size_t>(visible, buf.size()));
            if (got == 0) continue;
            traffic.received(got, baud, latencyMs);
            // The event pointer is copied under m but broadcast after m is released, so m is never
            // held while the caller's mutex is being taken.
            EventHandle* signal = nullptr;
            {
                std::lock_guard lk(m);
                rx.insert(rx.end(), buf.begin(), buf.begin() + static_cast<long>(got));
                if (eventMask & kEventRxChar) signal = event;
                arrived.notify_all();
            }
            if (signal) {
                pthread_mutex_lock(&signal->mutex);
                pthread_cond_broadcast(&signal->cond);
                pthread_mutex_unlock(&signal->mutex);
            }
        }
    }

    // Clears stop after the join so that the reader started by the next FT_Open does not exit on
    // its first check; the join can take up to one kReaderLook.
    void stopReader() {
        stop = true;
        if (reader.joinable()) reader.join();
        stop = false;
    }
};

// Built on the first call of any exported function; devices are never removed, so indexes and
// handles stay stable.
struct Library {
    std::mutex m;
    bool made = false;
    std::vector<std::unique_ptr<FakeDevice>> devices;

    void make() {
        std::lock_guard lk(m);
        if (made) return;
        made = true;
        devices = fakejig::makeDevices<FakeDevice>("ZJIG_FAKE_D2XX_JIGS", "fake D2XX");
    }

    // A handle is valid only if it is the address of one of the devices and that device is open; a
    // closed or foreign pointer gives nullptr, and callers return kInvalidHandle.
    FakeDevice* of(void* handle) {
        for (auto& d : devices)
            if (d.get() == handle && d->open) return d.get();
        return nullptr;
    }
};

Library& library() {
    static Library lib;
    lib.make();
    return lib;
}

// Writes a 32-bit value through an untyped pointer with memcpy, so the target needs no alignment;
// a null pointer is skipped.
void putWord(void* out, uint32_t value) {
    if (out) std::memcpy(out, &value, sizeof value);
}

}  // namespace

extern "C" {

// Counts every device that makeDevices kept, including open and denied ones.
unsigned long FT_CreateDeviceInfoList(void* numDevs) {
    putWord(numDevs, static_cast<uint32_t>(library().devices.size()));
    return kOk;
}

// The id packs VID above PID, e.g. 0403:6001 gives 0x04036001, and locId is 0x1000 plus the index.
// The serial is cut to 15 characters and the description to 63, each with its terminator. A handle
// is given only for an open device.
unsigned long FT_GetDeviceInfoDetail(unsigned long index, void* flags, void* type, void* id,
                                     void* locId, char* serial, char* description, void** handle) {
    auto& lib = library();
    if (index >= lib.devices.size()) return kDeviceNotFound;
    const FakeDevice& d = *lib.devices[index];
    putWord(flags, d.open ? 1 : 0);
    putWord(type, 5);  // FT232R
    putWord(id, (uint32_t{d.spec.vid} << 16) | d.spec.pid);
    putWord(locId, static_cast<uint32_t>(0x1000 + index));
    if (serial) std::snprintf(serial, 16, "%s", d.spec.serial.c_str());
    if (description) std::snprintf(description, 64, "%s", d.spec.product.c_str());
    if (handle) *handle = d.open ? lib.devices[index].get() : nullptr;
    return kOk;
}

// The number is an index into the device list. The per-open state is reset before the reader
// starts, so nothing from an earlier session reaches the new one.
unsigned long FT_Open(int number, void** handle) {
    auto& lib = library();
    if (number < 0 || static_cast<size_t>(number) >= lib.devices.size()) return kDeviceNotFound;
    FakeDevice& d = *lib.devices[static_cast<size_t>(number)];
    // A device that is already open, is marked deny, or whose JIG refuses to open gives
    // kDeviceNotOpened.
    if (d.open || d.spec.deny || !d.sim->open()) return kDeviceNotOpened;
    d.open = true;
    d.rx.clear();
    d.eventMask = 0;
    d.event = nullptr;
    d.baud = 9600;
    d.latencyMs = 16;
    d.sim->setTimeouts(0, 0);
    d.reader = std::thread([&d] { d.runReader(); });
    *handle = &d;
    return kOk;
}

// The reader is stopped before the JIG is closed, so the thread never reads from a closed JIG;
// traffic.closed then writes its line and zeroes the counters.
unsigned long FT_Close(void* handle) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    d->stopReader();
    d->sim->close();
    d->traffic.closed();
    d->open = false;
    return kOk;
}

unsigned long FT_ResetDevice(void* handle) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    d->sim->resetDevice();
    std::lock_guard lk(d->m);
    d->rx.clear();
    return kOk;
}

unsigned long FT_SetBaudRate(void* handle, unsigned long baud) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    // Rates from 183 to 3000000 are accepted.
    if (baud < 183 || baud > 3000000) return kInvalidBaudRate;
    d->sim->setBaudRate(static_cast<uint32_t>(baud));
    d->baud = static_cast<uint32_t>(baud);
    return kOk;
}

unsigned long FT_SetDataCharacteristics(void* handle, unsigned char bits, unsigned char stop,
                                        unsigned char parity) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    // Accepts 7 or 8 data bits, stop word 0 or 2, and parity 0 to 4.
    if ((bits != 7 && bits != 8) || (stop != 0 && stop != 2) || parity > 4)
        return kInvalidParameter;
    d->sim->setDataCharacteristics(bits, stop, parity);
    return kOk;
}

unsigned long FT_SetTimeouts(void* handle, unsigned long readMs, unsigned long writeMs) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    (void)writeMs;
    std::lock_guard lk(d->m);
    d->readTimeoutMs = static_cast<uint32_t>(readMs);
    return kOk;
}

unsigned long FT_SetLatencyTimer(void* handle, unsigned char ms) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    // Latency values 0 and 1 are refused.
    if (ms < 2) return kInvalidParameter;
    d->sim->setLatencyTimer(ms);
    d->latencyMs = ms;
    return kOk;
}

unsigned long FT_Write(void* handle, void* buffer, unsigned long n, void* written) {
    FakeDevice* d = library().of(handle);
    // Zero is written before the handle check, so a failed call still reports nothing written.
    putWord(written, 0);
    if (!d) return kInvalidHandle;
    const size_t taken = d->sim->write(static_cast<const uint8_t*>(buffer), n);
    d->traffic.wrote(taken, d->baud);
    putWord(written, static_cast<uint32_t>(taken));
    return kOk;
}

// Waits until n bytes are queued or the read timeout passes, then returns what there is, still
// with kOk. For example, with a 100 ms timeout, n = 10 and 4 bytes arriving, it returns 4 after
// 100 ms.
unsigned long FT_Read(void* handle, void* buffer, unsigned long n, void* returned) {
    FakeDevice* d = library().of(handle);
    putWord(returned, 0);
    if (!d) return kInvalidHandle;
    std::unique_lock lk(d->m);
    const auto deadline = Clock::now() + std::chrono::milliseconds(d->readTimeoutMs);
    d->arrived.wait_until(lk, deadline, [&] { return d->rx.size() >= n; });
    const size_t take = std::min<size_t>(n, d->rx.size());
    std::copy_n(d->rx.begin(), take, static_cast<uint8_t*>(buffer));
    d->rx.erase(d->rx.begin(), d->rx.begin() + static_cast<long>(take));
    putWord(returned, static_cast<uint32_t>(take));
    return kOk;
}

// rx counts only the library queue, not bytes the JIG holds that the reader has not yet moved; tx
// is the JIG's unsent count; event is always 0.
unsigned long FT_GetStatus(void* handle, void* rx, void* tx, void* event) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    uint32_t visible = 0, notSent = 0;
    d->sim->status(visible, notSent);
    std::lock_guard lk(d->m);
    putWord(rx, static_cast<uint32_t>(d->rx.size()));
    putWord(tx, notSent);
    putWord(event, 0);
    return kOk;
}

unsigned long FT_Purge(void* handle, unsigned long mask) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    // Bit 1 purges receive and bit 2 transmit; 0 or anything above 3 is refused, and a receive
    // purge also empties rx.
    if (mask == 0 || mask > 3) return kInvalidParameter;
    d->sim->purge(mask & 1, mask & 2);
    if (mask & 1) {
        std::lock_guard lk(d->m);
        d->rx.clear();
    }
    return kOk;
}

unsigned long FT_GetDriverVersion(void* handle, void* version) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    putWord(version, d->sim->driverVersion());
    return kOk;
}

// The pointer is stored as given; with a null param or a mask without kEventRxChar, the reader
// signals nothing.
unsigned long FT_SetEventNotification(void* handle, unsigned long mask, void* param) {
    FakeDevice* d = library().of(handle);
    if (!d) return kInvalidHandle;
    std::lock_guard lk(d->m);
    d->eventMask = static_cast<uint32_t>(mask);
    d->event = static_cast<EventHandle*>(param);
    return kOk;
}

}  // extern "C"
