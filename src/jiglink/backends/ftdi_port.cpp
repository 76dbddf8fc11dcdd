// SPDX-License-Identifier: GPL-3.0-or-later
// The libftdi backend: the JIG's FTDI bridge opened directly over USB through
// libftdi1 (LGPL, over libusb), found by its USB id. Only the JIG's own device
// is taken from the kernel's serial driver, and it gets the driver back when
// it is closed; the latency timer is set on the device itself.
//
// libftdi reads synchronously and keeps no receive queue that could be
// counted, so each open device runs a reader that takes what the bridge hands
// over into a queue of its own, as the vendor library does: status counts
// that queue and a wait sleeps until the reader adds to it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jiglink/backends/backends.h"

#ifdef ZJIG_HAVE_LIBFTDI
#include <ftdi.h>
#endif

namespace zjig {

namespace {

std::string describeSelection(const FtdiSelection& s) {
    if (s.index) return "ftdi:" + std::to_string(*s.index);
    if (!s.usbId) return "ftdi";
    return "ftdi:" + usbIdText(*s.usbId) + (s.serial.empty() ? "" : ":" + s.serial);
}

// The USB ids a selection looks for, in the order their devices are numbered.
std::vector<UsbId> idsOf(const FtdiSelection& s) {
    if (s.usbId) return {*s.usbId};
    std::vector<UsbId> ids;
    for (const auto& bridge : jigBridges()) ids.push_back(bridge.id);
    return ids;
}

std::string idsText(const FtdiSelection& s) {
    std::string text;
    for (const auto& id : idsOf(s)) text += (text.empty() ? "" : ", ") + usbIdText(id);
    return text;
}

}  // namespace

#ifdef ZJIG_HAVE_LIBFTDI

namespace {

// libusb's LIBUSB_ERROR_TIMEOUT, which libftdi passes on from a bulk read.
constexpr int kUsbTimedOut = -7;
// A bulk read ends when the bridge sends a packet, which it does at the
// latest when its latency timer (at most 255 ms) runs out; this bound only
// ends the read of a bridge that has stopped working.
constexpr int kUsbReadTimeoutMs = 1000;
// Settings and purges wait this long for the reader to finish its bulk read.
constexpr auto kReaderPauseLimit = std::chrono::milliseconds(kUsbReadTimeoutMs + 500);
// libusb takes 0 as "no limit"; a write time-out of 0 gets this instead.
constexpr int kShortestWriteTimeoutMs = 50;
// The reader stops taking bytes that nobody reads beyond this.
constexpr size_t kRxCapacity = 1 << 20;
// What one bulk read can bring: libftdi's default read chunk.
constexpr size_t kReadChunk = 4096;

uint32_t libraryVersionWord() {
    const ftdi_version_info v = ftdi_get_library_version();
    // The bytes of the vendor driver's version word: major, minor, build.
    return (static_cast<uint32_t>(v.major & 0xFF) << 16) |
           (static_cast<uint32_t>(v.minor & 0xFF) << 8) | static_cast<uint32_t>(v.micro & 0xFF);
}

std::string libraryName() {
    const ftdi_version_info v = ftdi_get_library_version();
    return std::string("libftdi ") + (v.version_str ? v.version_str : "?");
}

std::string errorOf(ftdi_context* ctx) {
    const char* text = ctx ? ftdi_get_error_string(ctx) : nullptr;
    return text && *text ? text : "unknown error";
}

// One context per use; the library is started (libusb) with it.
struct Context {
    ftdi_context* ctx = ftdi_new();
    Context() = default;
    ~Context() {
        if (ctx) ftdi_free(ctx);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ftdi_context* release() { return std::exchange(ctx, nullptr); }
};

struct DeviceListHolder {
    ftdi_device_list* list = nullptr;
    ~DeviceListHolder() {
        if (list) ftdi_list_free(&list);
    }
};

class FtdiDevice final : public Device {
  public:
    explicit FtdiDevice(ftdi_context* ctx) : ctx_(ctx) {
        ctx_->usb_read_timeout = kUsbReadTimeoutMs;
        reader_ = std::thread([this] { readLoop(); });
    }
    ~FtdiDevice() override { close(); }
    FtdiDevice(const FtdiDevice&) = delete;
    FtdiDevice& operator=(const FtdiDevice&) = delete;

    FtStatus resetDevice() override {
        if (!ctx_) return FtStatus::InvalidHandle;
        ReaderPause pause(*this);
        if (!pause.held()) return FtStatus::IoError;
        const int r = ftdi_usb_reset(ctx_);
        dropReceived();
        return r == 0 ? FtStatus::Ok : FtStatus::IoError;
    }

    FtStatus setBaudRate(uint32_t baud) override {
        if (!ctx_) return FtStatus::InvalidHandle;
        if (baud == 0 || baud > 12'000'000) return FtStatus::InvalidBaudRate;
        const int r = ftdi_set_baudrate(ctx_, static_cast<int>(baud));
        if (r == -1) return FtStatus::InvalidBaudRate;
        return r == 0 ? FtStatus::Ok : FtStatus::IoError;
    }

    FtStatus setDataCharacteristics(uint8_t bits, uint8_t stopBits, uint8_t parity) override {
        if (!ctx_) return FtStatus::InvalidHandle;
        // The bridge's words: 7 or 8 data bits; stop bits 0 one, 1 one and a
        // half, 2 two; parity none, odd, even, mark, space (0-4), which are
        // libftdi's numbers too.
        if ((bits != 7 && bits != 8) || stopBits > 2 || parity > 4)
            return FtStatus::InvalidParameter;
        const int r = ftdi_set_line_property(ctx_, bits == 7 ? BITS_7 : BITS_8,
                                             static_cast<ftdi_stopbits_type>(stopBits),
                                             static_cast<ftdi_parity_type>(parity));
        return r == 0 ? FtStatus::Ok : FtStatus::IoError;
    }

    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override {
        if (!ctx_) return FtStatus::InvalidHandle;
        {
            std::lock_guard lk(m_);
            readMs_ = readMs;
        }
        // Only writes, on the caller's thread, look at the write time-out.
        ctx_->usb_write_timeout =
            static_cast<int>(std::clamp<uint32_t>(writeMs, kShortestWriteTimeoutMs, INT32_MAX));
        return FtStatus::Ok;
    }

    FtStatus setLatencyTimer(uint8_t ms) override {
        if (!ctx_) return FtStatus::InvalidHandle;
        const int r = ftdi_set_latency_timer(ctx_, ms);
        if (r == -1) return FtStatus::InvalidParameter;
        return r == 0 ? FtStatus::Ok : FtStatus::IoError;
    }

    FtStatus write(const uint8_t* data, uint32_t n, uint32_t& moved) override {
        moved = 0;
        if (!ctx_) return FtStatus::InvalidHandle;
        if (n == 0) return FtStatus::Ok;
        const int r =
            ftdi_write_data(ctx_, data, static_cast<int>(std::min<uint32_t>(n, INT32_MAX)));
        if (r < 0) return FtStatus::IoError;
        moved = std::min<uint32_t>(static_cast<uint32_t>(r), n);
        return FtStatus::Ok;
    }

    FtStatus read(uint8_t* data, uint32_t n, uint32_t& moved) override {
        moved = 0;
        if (!ctx_) return FtStatus::InvalidHandle;
        std::unique_lock lk(m_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(readMs_);
        arrived_.wait_until(lk, deadline, [&] { return rx_.size() >= n || failed_; });
        moved = static_cast<uint32_t>(std::min<size_t>(n, rx_.size()));
        std::copy_n(rx_.begin(), moved, data);
        rx_.erase(rx_.begin(), rx_.begin() + moved);
        return moved == 0 && failed_ ? FtStatus::IoError : FtStatus::Ok;
    }

    FtStatus getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& eventStatus) override {
        rxQueue = txQueue = eventStatus = 0;
        if (!ctx_) return FtStatus::InvalidHandle;
        std::lock_guard lk(m_);
        // A bridge that stopped answering USB (unplugged) fails every status
        // poll, so each waiting form ends at once.
        if (failed_) return FtStatus::IoError;
        rxQueue = static_cast<uint32_t>(rx_.size());
        // A write returns once the bridge has taken the bytes: nothing is
        // left queued on the PC's side.
        return FtStatus::Ok;
    }

    FtStatus purge(uint32_t mask) override {
        if (!ctx_) return FtStatus::InvalidHandle;
        if (mask & ~(kPurgeRx | kPurgeTx)) return FtStatus::InvalidParameter;
        if (mask == 0) return FtStatus::Ok;
        ReaderPause pause(*this);
        if (!pause.held()) return FtStatus::IoError;
        int r = 0;
        if (mask & kPurgeRx) {
            r |= ftdi_tciflush(ctx_);
            dropReceived();
        }
        if (mask & kPurgeTx) r |= ftdi_tcoflush(ctx_);
        return r == 0 ? FtStatus::Ok : FtStatus::IoError;
    }

    FtStatus getDriverVersion(uint32_t& version) override {
        version = 0;
        if (!ctx_) return FtStatus::InvalidHandle;
        version = libraryVersionWord();
        return FtStatus::Ok;
    }

    FtStatus close() override {
        if (!ctx_) return FtStatus::InvalidHandle;
        {
            std::lock_guard lk(m_);
            stop_ = true;
            wake_.notify_all();
        }
        // The reader's bulk read ends with the bridge's next packet.
        if (reader_.joinable()) reader_.join();
        // Releasing the interface gives the device back to the kernel's
        // serial driver (the context asked libusb to re-attach it).
        const int r = ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
        ctx_ = nullptr;
        return r == 0 ? FtStatus::Ok : FtStatus::IoError;
    }

    void waitForData(uint32_t rxSeen, Clock::time_point until) override {
        if (!ctx_) return;
        std::unique_lock lk(m_);
        arrived_.wait_until(lk, until, [&] { return rx_.size() > rxSeen || failed_; });
    }

  private:
    // Holds the reader between two bulk reads while a call changes what
    // libftdi's own read buffer holds (reset, purge).
    class ReaderPause {
      public:
        explicit ReaderPause(FtdiDevice& d) : d_(d) {
            std::unique_lock lk(d_.m_);
            ++d_.pauses_;
            d_.wake_.notify_all();
            held_ = d_.wake_.wait_for(lk, kReaderPauseLimit, [&] { return d_.readerIdle_; });
        }
        ~ReaderPause() {
            std::lock_guard lk(d_.m_);
            --d_.pauses_;
            d_.wake_.notify_all();
        }
        bool held() const { return held_; }

      private:
        FtdiDevice& d_;
        bool held_ = false;
    };

    void dropReceived() {
        std::lock_guard lk(m_);
        rx_.clear();
    }

    void readLoop() {
        std::vector<uint8_t> buf(kReadChunk);
        std::unique_lock lk(m_);
        while (!stop_) {
            if (pauses_ > 0 || rx_.size() >= kRxCapacity) {
                readerIdle_ = true;
                wake_.notify_all();
                wake_.wait(lk, [&] { return stop_ || (pauses_ == 0 && rx_.size() < kRxCapacity); });
                continue;
            }
            readerIdle_ = false;
            lk.unlock();
            const int r = readPacket(buf);
            lk.lock();
            if (r > 0) {
                rx_.insert(rx_.end(), buf.begin(), buf.begin() + r);
                arrived_.notify_all();
            } else if (r < 0 && r != kUsbTimedOut) {
                failed_ = true;
                arrived_.notify_all();
                break;
            }
        }
        readerIdle_ = true;
        wake_.notify_all();
    }

    // One bulk read: the bytes of the bridge's next packet, 0 for a packet
    // without data (its latency timer ran out), or libftdi's error. libftdi's
    // read goes on with further packets until it has as many bytes as asked
    // for, so an answer shorter than the request would wait for one more
    // latency period: one byte is asked for, and the rest of the packet is
    // then taken from libftdi's buffer without going to the device.
    int readPacket(std::vector<uint8_t>& buf) {
        int got = ftdi_read_data(ctx_, buf.data(), 1);
        if (got != 1) return got;
        const int rest =
            static_cast<int>(std::min<size_t>(ctx_->readbuffer_remaining, buf.size() - 1));
        if (rest > 0) {
            const int more = ftdi_read_data(ctx_, buf.data() + 1, rest);
            if (more > 0) got += more;
        }
        return got;
    }

    ftdi_context* ctx_;
    std::thread reader_;
    std::mutex m_;
    std::condition_variable arrived_;  // bytes came, or the bridge failed
    std::condition_variable wake_;     // the reader's pauses and its stop
    std::deque<uint8_t> rx_;
    uint32_t readMs_ = 300;
    int pauses_ = 0;
    bool readerIdle_ = false;
    bool stop_ = false;
    bool failed_ = false;
};

// One bridge libftdi lists.
struct Found {
    UsbId id;
    size_t position = 0;  // among the devices of its id, as libftdi lists them
    std::string manufacturer, product, serial;
    std::string stringsError;  // why the strings could not be read
};

class FtdiPort final : public Port {
  public:
    explicit FtdiPort(FtdiSelection selection) : sel_(std::move(selection)) {}

    bool count(uint32_t& n, std::string& error) override {
        n = 0;
        std::vector<Found> found;
        if (!enumerate(found, error, needsStrings())) return false;
        if (found.empty()) {
            error = describe() + ": libftdi finds no " + wanted();
            return false;
        }
        n = static_cast<uint32_t>(found.size());
        return true;
    }

    FtStatus open(uint32_t indexInPort, std::unique_ptr<Device>& out) override {
        out.reset();
        openError_.clear();
        std::vector<Found> found;
        std::string error;
        if (!enumerate(found, error, needsStrings()) || indexInPort >= found.size()) {
            openError_ = error.empty() ? "libftdi finds no " + wanted() : error;
            return FtStatus::DeviceNotFound;
        }
        const Found& f = found[indexInPort];
        Context c;
        if (!c.ctx) {
            openError_ = "libftdi cannot start libusb";
            return FtStatus::DeviceNotOpened;
        }
        // Only this device leaves the kernel's serial driver, and gets it
        // back when it is closed.
        c.ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        DeviceListHolder list;
        const int listed = ftdi_usb_find_all(c.ctx, &list.list, f.id.vendor, f.id.product);
        ftdi_device_list* entry = list.list;
        for (size_t i = 0; entry && i < f.position; ++i) entry = entry->next;
        if (listed < 0 || !entry) {
            openError_ = "libftdi: the device went away (USB " + usbIdText(f.id) + ")";
            return FtStatus::DeviceNotFound;
        }
        if (ftdi_usb_open_dev(c.ctx, entry->dev) != 0) {
            openError_ = "libftdi: " + errorOf(c.ctx) + " (USB " + usbIdText(f.id) +
                         (f.serial.empty() ? "" : ", serial " + f.serial) + ")";
            return FtStatus::DeviceNotOpened;
        }
        // The JIG has no handshake lines: a flow control left by the last
        // user of the bridge would hold back every byte.
        ftdi_setflowctrl(c.ctx, SIO_DISABLE_FLOW_CTRL);
        out = std::make_unique<FtdiDevice>(c.release());
        return FtStatus::Ok;
    }

    std::string describe() const override { return describeSelection(sel_); }
    std::string openError() const override { return openError_; }

    std::vector<DeviceInfo> deviceInfo() override {
        std::vector<DeviceInfo> infos;
        std::vector<Found> found;
        std::string error;
        if (!enumerate(found, error, true)) return infos;
        for (const auto& f : found) {
            DeviceInfo info;
            info.port = "ftdi:" + usbIdText(f.id) + (f.serial.empty() ? "" : ":" + f.serial);
            info.backend = "ftdi";
            info.usbId = f.id;
            info.serial = f.serial;
            info.product = f.product;
            info.driver = libraryName();
            info.note = f.stringsError;
            infos.push_back(info);
        }
        return infos;
    }

  private:
    bool needsStrings() const {
        if (!sel_.serial.empty()) return true;
        if (sel_.usbId) return false;
        for (const auto& bridge : jigBridges())
            if (!bridge.productStrings.empty()) return true;
        return false;
    }

    std::string wanted() const {
        return std::string(sel_.usbId ? "device" : "JIG") + " (USB " + idsText(sel_) +
               (sel_.serial.empty() ? "" : ", serial " + sel_.serial) + ")";
    }

    // The bridges this port offers, in their order. False (and why) when
    // libftdi cannot list devices at all.
    bool enumerate(std::vector<Found>& out, std::string& error, bool withStrings) {
        out.clear();
        Context c;
        if (!c.ctx) {
            error = describe() + ": libftdi cannot start libusb";
            return false;
        }
        for (const UsbId& id : idsOf(sel_)) {
            DeviceListHolder list;
            const int n = ftdi_usb_find_all(c.ctx, &list.list, id.vendor, id.product);
            if (n < 0) {
                error = describe() + ": libftdi cannot list USB devices: " + errorOf(c.ctx);
                return false;
            }
            size_t position = 0;
            for (ftdi_device_list* e = list.list; e; e = e->next, ++position) {
                Found f;
                f.id = id;
                f.position = position;
                if (withStrings) {
                    char manufacturer[128] = {}, product[128] = {}, serial[128] = {};
                    if (ftdi_usb_get_strings(c.ctx, e->dev, manufacturer, sizeof manufacturer,
                                             product, sizeof product, serial, sizeof serial) == 0) {
                        f.manufacturer = manufacturer;
                        f.product = product;
                        f.serial = serial;
                    } else {
                        f.stringsError = "strings unreadable: " + errorOf(c.ctx);
                    }
                }
                if (!sel_.serial.empty() && f.serial != sel_.serial) continue;
                if (!sel_.usbId && withStrings && !isJigBridge(id, f.product)) continue;
                out.push_back(std::move(f));
            }
        }
        if (sel_.index) {
            if (*sel_.index < out.size()) {
                Found only = out[*sel_.index];
                out.assign(1, only);
            } else {
                out.clear();
            }
        }
        return true;
    }

    FtdiSelection sel_;
    std::string openError_;
};

}  // namespace

bool ftdiInThisBuild() { return true; }

std::unique_ptr<Port> makeFtdiPort(const FtdiSelection& selection) {
    return std::make_unique<FtdiPort>(selection);
}

#else  // no libftdi in this build

namespace {

// Says so whenever it is asked for devices, as a vendor library that is not
// installed would.
class AbsentFtdiPort final : public Port {
  public:
    explicit AbsentFtdiPort(FtdiSelection selection) : sel_(std::move(selection)) {}
    bool count(uint32_t& n, std::string& error) override {
        n = 0;
        error = describe() + ": libftdi is not in this build (USB " + idsText(sel_) + ")";
        return false;
    }
    FtStatus open(uint32_t, std::unique_ptr<Device>& out) override {
        out.reset();
        return FtStatus::DeviceNotFound;
    }
    std::string describe() const override { return describeSelection(sel_); }

  private:
    FtdiSelection sel_;
};

}  // namespace

bool ftdiInThisBuild() { return false; }

std::unique_ptr<Port> makeFtdiPort(const FtdiSelection& selection) {
    return std::make_unique<AbsentFtdiPort>(selection);
}

#endif

}  // namespace zjig
