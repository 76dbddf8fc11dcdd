// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for libftdi1 whose USB devices are simulated JIGs (sim/), with
// the calls the ftdi backend makes, under their names and signatures (types
// from Debian's <ftdi.h>). It is built as libftdi1.so.2, so that a program
// linked against the real library runs over it from LD_LIBRARY_PATH (or its
// RUNPATH). The devices come from ZJIG_FAKE_LIBFTDI_JIGS (see fake_jigs.h).
//
// The bridge is modelled as the backend meets it on USB: a bulk read ends with
// the bridge's next packet, which brings the bytes that have reached the PC
// (the simulated link holds them for the latency timer) or, once the latency
// timer has run out with nothing to send, only the two status bytes.
// ftdi_read_data keeps reading packets until it has what it was asked for or
// a packet came without data, and keeps a packet's surplus in the context's
// read buffer, as the real library does.
#include <ftdi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridges/fake_jigs.h"
#include "sim/sim_jig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChunk = 4096;
constexpr int kPacketSize = 64;
// The data a read chunk can carry: two status bytes in every packet.
constexpr int kChunkData = kChunk / kPacketSize * (kPacketSize - 2);

struct FakeDevice {
    fakejig::DeviceSpec spec;
    std::shared_ptr<sim::SimDevice> sim;
    bool open = false;
    bool kernelDriver = true;  // the serial driver holds the device
    int detachMode = -1;
    // Set by the caller's thread, read by bulk reads on any other.
    std::atomic<int> latencyMs{16};
    std::atomic<int> baud{9600};
    int flowControl = -1;
    int bits = 8, stopBits = 0, parity = 0;
    int resets = 0, rxFlushes = 0, txFlushes = 0;
    fakejig::Traffic traffic;
};

struct Library {
    std::mutex m;
    bool made = false;
    std::vector<std::unique_ptr<FakeDevice>> devices;

    void make() {
        std::lock_guard lk(m);
        if (made) return;
        made = true;
        devices = fakejig::makeDevices<FakeDevice>("ZJIG_FAKE_LIBFTDI_JIGS", "fake libftdi");
    }
};

Library& library() {
    static Library lib;
    lib.make();
    return lib;
}

// The context the caller holds, and what the stand-in keeps beside it.
struct FakeContext {
    ftdi_context ctx;
    FakeDevice* device = nullptr;
    std::vector<unsigned char> readBuffer;
};

FakeContext* fake(ftdi_context* ctx) { return reinterpret_cast<FakeContext*>(ctx); }

int fail(ftdi_context* ctx, int code, const char* text) {
    if (ctx) ctx->error_str = text;
    return code;
}

FakeDevice* openDevice(ftdi_context* ctx) {
    if (!ctx) return nullptr;
    FakeDevice* d = fake(ctx)->device;
    return d && d->open ? d : nullptr;
}

// One bulk read: the data bytes of the bridge's next packets, into the
// context's read buffer; 0 when the packet had only its status bytes.
int bulkRead(ftdi_context* ctx, FakeDevice* d) {
    d->sim->waitForData(0, Clock::now() + std::chrono::milliseconds(d->latencyMs));
    uint32_t visible = 0, notSent = 0;
    d->sim->status(visible, notSent);
    const size_t n = std::min<size_t>(visible, kChunkData);
    if (n == 0) return 0;
    const size_t got = d->sim->read(ctx->readbuffer, n);
    d->traffic.received(got, static_cast<uint32_t>(d->baud), static_cast<uint32_t>(d->latencyMs));
    return static_cast<int>(got);
}

bool wanted(const FakeDevice& d, int vendor, int product) {
    if (vendor == 0 && product == 0)  // the library's own list of FTDI chips
        return d.spec.vid == 0x0403 &&
               (d.spec.pid == 0x6001 || d.spec.pid == 0x6010 || d.spec.pid == 0x6011 ||
                d.spec.pid == 0x6014 || d.spec.pid == 0x6015);
    return d.spec.vid == vendor && d.spec.pid == product;
}

void copyString(char* out, int size, const std::string& text) {
    if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

extern "C" {

// ---- test controls (not part of libftdi) ----

// A device's state by key; -1 for an unknown index or key.
long fake_libftdi_query(int index, const char* key) {
    auto& lib = library();
    if (index < 0 || static_cast<size_t>(index) >= lib.devices.size()) return -1;
    const FakeDevice& d = *lib.devices[static_cast<size_t>(index)];
    const std::string k = key;
    if (k == "open") return d.open;
    if (k == "kernel_driver") return d.kernelDriver;
    if (k == "detach_mode") return d.detachMode;
    if (k == "latency") return d.latencyMs.load();
    if (k == "baud") return d.baud.load();
    if (k == "flow_control") return d.flowControl;
    if (k == "bits") return d.bits;
    if (k == "stop_bits") return d.stopBits;
    if (k == "parity") return d.parity;
    if (k == "resets") return d.resets;
    if (k == "rx_flushes") return d.rxFlushes;
    if (k == "tx_flushes") return d.txFlushes;
    return -1;
}

// ---- libftdi ----

ftdi_context* ftdi_new(void) {
    auto* f = new FakeContext();
    std::memset(&f->ctx, 0, sizeof f->ctx);
    f->readBuffer.assign(kChunk, 0);
    f->ctx.usb_read_timeout = 5000;
    f->ctx.usb_write_timeout = 5000;
    f->ctx.readbuffer = f->readBuffer.data();
    f->ctx.readbuffer_chunksize = kChunk;
    f->ctx.writebuffer_chunksize = kChunk;
    f->ctx.max_packet_size = kPacketSize;
    f->ctx.module_detach_mode = AUTO_DETACH_SIO_MODULE;
    f->ctx.error_str = "";
    return &f->ctx;
}

int ftdi_usb_close(ftdi_context* ctx);

void ftdi_free(ftdi_context* ctx) {
    if (!ctx) return;
    if (openDevice(ctx)) ftdi_usb_close(ctx);
    delete fake(ctx);
}

ftdi_version_info ftdi_get_library_version(void) {
    return ftdi_version_info{1, 5, 0, "1.5 (simulated JIG)", "fake"};
}

const char* ftdi_get_error_string(ftdi_context* ctx) { return ctx ? ctx->error_str : ""; }

int ftdi_usb_find_all(ftdi_context* ctx, ftdi_device_list** devlist, int vendor, int product) {
    if (!ctx || !devlist) return fail(ctx, -5, "libusb_get_device_list() failed");
    int count = 0;
    ftdi_device_list** tail = devlist;
    *devlist = nullptr;
    for (auto& d : library().devices) {
        if (!wanted(*d, vendor, product)) continue;
        auto* node = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
        if (!node) return fail(ctx, -3, "out of memory");
        node->dev = reinterpret_cast<libusb_device*>(d.get());
        *tail = node;
        tail = &node->next;
        ++count;
    }
    return count;
}

void ftdi_list_free(ftdi_device_list** devlist) {
    if (!devlist) return;
    for (ftdi_device_list* e = *devlist; e;) {
        ftdi_device_list* next = e->next;
        std::free(e);
        e = next;
    }
    *devlist = nullptr;
}

int ftdi_usb_get_strings(ftdi_context* ctx, libusb_device* dev, char* manufacturer, int mnfLen,
                         char* description, int descLen, char* serial, int serialLen) {
    if (!ctx || !dev) return fail(ctx, -1, "wrong arguments");
    const FakeDevice& d = *reinterpret_cast<FakeDevice*>(dev);
    if (d.spec.deny) return fail(ctx, -4, "libusb_open() failed");
    copyString(manufacturer, mnfLen, d.spec.manufacturer);
    copyString(description, descLen, d.spec.product);
    copyString(serial, serialLen, d.spec.serial);
    return 0;
}

int ftdi_usb_open_dev(ftdi_context* ctx, libusb_device* dev) {
    if (!ctx) return -8;
    if (!dev) return fail(ctx, -8, "ftdi context invalid");
    FakeDevice& d = *reinterpret_cast<FakeDevice*>(dev);
    if (d.spec.deny) return fail(ctx, -8, "inappropriate permissions on device!");
    if (d.open || (d.kernelDriver && ctx->module_detach_mode == DONT_DETACH_SIO_MODULE))
        return fail(ctx, -5,
                    "unable to claim usb device. Make sure the default FTDI driver is not in use");
    if (!d.sim->open()) return fail(ctx, -4, "usb_open() failed");
    d.open = true;
    d.kernelDriver = false;
    d.detachMode = ctx->module_detach_mode;
    fake(ctx)->device = &d;
    ctx->usb_dev = reinterpret_cast<libusb_device_handle*>(&d);
    ctx->readbuffer_offset = 0;
    ctx->readbuffer_remaining = 0;
    // The library resets the chip and sets 9600 baud when it opens it.
    d.sim->resetDevice();
    d.sim->setTimeouts(0, 0);
    d.sim->setBaudRate(9600);
    d.baud = 9600;
    d.latencyMs = 16;
    return 0;
}

int ftdi_usb_close(ftdi_context* ctx) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -3, "USB device unavailable");
    d->sim->close();
    d->traffic.closed();
    d->open = false;
    // Released with the re-attach mode, the serial driver takes it back.
    d->kernelDriver = d->detachMode == AUTO_DETACH_REATACH_SIO_MODULE;
    fake(ctx)->device = nullptr;
    ctx->usb_dev = nullptr;
    return 0;
}

int ftdi_usb_reset(ftdi_context* ctx) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -2, "USB device unavailable");
    d->sim->resetDevice();
    ++d->resets;
    ctx->readbuffer_offset = 0;
    ctx->readbuffer_remaining = 0;
    return 0;
}

int ftdi_tciflush(ftdi_context* ctx) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -2, "USB device unavailable");
    d->sim->purge(true, false);
    ++d->rxFlushes;
    ctx->readbuffer_offset = 0;
    ctx->readbuffer_remaining = 0;
    return 0;
}

int ftdi_tcoflush(ftdi_context* ctx) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -2, "USB device unavailable");
    d->sim->purge(false, true);
    ++d->txFlushes;
    return 0;
}

int ftdi_set_baudrate(ftdi_context* ctx, int baudrate) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -3, "USB device unavailable");
    if (baudrate <= 0) return fail(ctx, -1, "Silly baudrate <= 0.");
    if (baudrate > 3000000) return fail(ctx, -1, "Unsupported baudrate.");
    d->sim->setBaudRate(static_cast<uint32_t>(baudrate));
    d->baud = baudrate;
    ctx->baudrate = baudrate;
    return 0;
}

int ftdi_set_line_property(ftdi_context* ctx, ftdi_bits_type bits, ftdi_stopbits_type sbit,
                           ftdi_parity_type parity) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -2, "USB device unavailable");
    d->bits = bits;
    d->stopBits = sbit;
    d->parity = parity;
    // The simulated bridge takes the vendor's words, which number stop bits
    // and parity as libftdi does.
    d->sim->setDataCharacteristics(static_cast<uint8_t>(bits), static_cast<uint8_t>(sbit),
                                   static_cast<uint8_t>(parity));
    return 0;
}

int ftdi_setflowctrl(ftdi_context* ctx, int flowctrl) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -2, "USB device unavailable");
    d->flowControl = flowctrl;
    return 0;
}

int ftdi_set_latency_timer(ftdi_context* ctx, unsigned char latency) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -3, "USB device unavailable");
    if (latency < 1) return fail(ctx, -1, "latency out of range. Only valid for 1-255");
    d->sim->setLatencyTimer(latency);
    d->latencyMs = latency;
    return 0;
}

int ftdi_write_data(ftdi_context* ctx, const unsigned char* buf, int size) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -666, "USB device unavailable");
    if (size <= 0) return 0;
    const size_t taken = d->sim->write(buf, static_cast<size_t>(size));
    d->traffic.wrote(taken, static_cast<uint32_t>(d->baud));
    return static_cast<int>(taken);
}

int ftdi_read_data(ftdi_context* ctx, unsigned char* buf, int size) {
    FakeDevice* d = openDevice(ctx);
    if (!d) return fail(ctx, -666, "USB device unavailable");
    if (size <= 0) return fail(ctx, -1, "size <= 0");
    // Everything asked for is still in the read buffer.
    if (static_cast<unsigned>(size) <= ctx->readbuffer_remaining) {
        std::memcpy(buf, ctx->readbuffer + ctx->readbuffer_offset, static_cast<size_t>(size));
        ctx->readbuffer_remaining -= static_cast<unsigned>(size);
        ctx->readbuffer_offset += static_cast<unsigned>(size);
        return size;
    }
    int offset = 0;
    if (ctx->readbuffer_remaining != 0) {
        std::memcpy(buf, ctx->readbuffer + ctx->readbuffer_offset, ctx->readbuffer_remaining);
        offset = static_cast<int>(ctx->readbuffer_remaining);
    }
    while (offset < size) {
        ctx->readbuffer_remaining = 0;
        ctx->readbuffer_offset = 0;
        const int got = bulkRead(ctx, d);
        if (got == 0) return offset;  // a packet without data
        if (offset + got <= size) {
            std::memcpy(buf + offset, ctx->readbuffer, static_cast<size_t>(got));
            offset += got;
        } else {
            const int part = size - offset;
            std::memcpy(buf + offset, ctx->readbuffer, static_cast<size_t>(part));
            ctx->readbuffer_offset = static_cast<unsigned>(part);
            ctx->readbuffer_remaining = static_cast<unsigned>(got - part);
            return size;
        }
    }
    return offset;
}

}  // extern "C"
