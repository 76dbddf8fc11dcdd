// SPDX-License-Identifier: GPL-3.0-or-later
// The ftdi backend against the libftdi stand-in (fake_libftdi.cpp), which this
// test program finds before the real library: USB devices made of simulated
// JIGs, at real link speed. Only a build with libftdi1 has either.
#ifdef ZJIG_HAVE_FAKE_LIBFTDI
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jiglink/backends/backends.h"
#include "jiglink/jig_link.h"

namespace zjig {
namespace {

using namespace std::chrono_literals;

long query(int index, const char* key) {
    using Query = long (*)(int, const char*);
    static const auto fn = reinterpret_cast<Query>(::dlsym(RTLD_DEFAULT, "fake_libftdi_query"));
    return fn ? fn(index, key) : -2;
}

// Where the JIG behind the first device logs every byte it receives.
const std::string kWireLog = "/tmp/zjig-ftdi-wire-" + std::to_string(::getpid()) + ".bin";

// The stand-in reads its devices once, at its first call: they are set, and
// read, before any test runs (the command-line tests of this program change
// the variable for their child processes).
//   0  the JIG (0403:6001), logging what it receives
//   1  another FTDI chip (0403:6010): not a JIG's bridge
//   2  a JIG's bridge the user may not open
//   3  a device of another maker, silent
const bool kDevicesSet = [] {
    const std::string devices = "serial=ZJA|sim=jig3,speed=real,wirelog=" + kWireLog +
                                ";usb=0403:6010|serial=DUAL|product=Dual RS232"
                                ";serial=LOCKED|deny"
                                ";usb=1234:5678|serial=OTHER|product=Bridge|sim=silent";
    ::setenv("ZJIG_FAKE_LIBFTDI_JIGS", devices.c_str(), 1);
    return query(0, "open") == 0;
}();

std::unique_ptr<Port> portFor(const std::string& spec) {
    std::string error;
    auto port = makePort(spec, error);
    EXPECT_TRUE(port) << error;
    return port;
}

std::string wireBytes() {
    std::ifstream in(kWireLog, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FtdiPort, RunsOverTheStandIn) {
    ASSERT_TRUE(kDevicesSet);
    ASSERT_TRUE(ftdiInThisBuild());
    ASSERT_EQ(query(0, "open"), 0) << "the test program did not load the libftdi stand-in";
}

TEST(FtdiPort, PortTextsChooseTheirDevices) {
    struct Case {
        const char* spec;
        const char* describe;
        uint32_t devices;
        const char* error;
    };
    const Case cases[] = {
        // Every JIG bridge by its USB id, the denied one included.
        {"ftdi", "ftdi", 2, ""},
        {"ftdi:0", "ftdi:0", 1, ""},
        {"ftdi:1", "ftdi:1", 1, ""},
        {"ftdi:2", "ftdi:2", 0, "ftdi:2: libftdi finds no JIG (USB 0403:6001)"},
        // Any USB id when it is named, one serial number when it is given.
        {"ftdi:0403:6010", "ftdi:0403:6010", 1, ""},
        {"ftdi:1234:5678", "ftdi:1234:5678", 1, ""},
        {"ftdi:403:6001:ZJA", "ftdi:0403:6001:ZJA", 1, ""},
        {"ftdi:0403:6001:NOPE", "ftdi:0403:6001:NOPE", 0,
         "ftdi:0403:6001:NOPE: libftdi finds no device (USB 0403:6001, serial NOPE)"},
        {"ftdi:0403:6015", "ftdi:0403:6015", 0,
         "ftdi:0403:6015: libftdi finds no device (USB 0403:6015)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto port = portFor(c.spec);
        ASSERT_TRUE(port);
        EXPECT_EQ(port->describe(), c.describe);
        uint32_t n = 99;
        std::string error;
        EXPECT_EQ(port->count(n, error), c.devices > 0);
        EXPECT_EQ(n, c.devices);
        EXPECT_EQ(error, c.error);
    }
}

TEST(FtdiPort, MalformedPortTextsAreRefused) {
    for (const char* spec :
         {"ftdi:x", "ftdi:0403", "ftdi:-1", "ftdi:0403:", "ftdi::6001", "ftdi:12345:6001",
          "ftdi:0403:60g1", "ftdi:0403:6001:", "ftdi:9999999999", "ftdix"}) {
        SCOPED_TRACE(spec);
        std::string error;
        EXPECT_FALSE(makePort(spec, error));
        EXPECT_FALSE(error.empty());
    }
}

// The reason names libftdi and the USB id, so the user knows which rule or
// permission is missing (its serial number cannot be read without it).
TEST(FtdiPort, DeviceThatMayNotBeOpenedSaysWhy) {
    auto port = portFor("ftdi");
    std::unique_ptr<Device> dev;
    EXPECT_EQ(port->open(1, dev), FtStatus::DeviceNotOpened);
    EXPECT_FALSE(dev);
    EXPECT_EQ(port->openError(), "libftdi: inappropriate permissions on device! (USB 0403:6001)");
    EXPECT_EQ(query(2, "open"), 0);
}

// Each device call reaches the bridge with its arguments; the kernel driver
// leaves the device only while it is open.
TEST(FtdiPort, CallsReachTheBridgeAndTheKernelDriverComesBack) {
    auto port = portFor("ftdi:0403:6010");
    std::unique_ptr<Device> dev;
    ASSERT_EQ(port->open(0, dev), FtStatus::Ok);
    EXPECT_EQ(query(1, "open"), 1);
    EXPECT_EQ(query(1, "kernel_driver"), 0);
    EXPECT_EQ(query(1, "detach_mode"), 2);   // detach, attach again at close
    EXPECT_EQ(query(1, "flow_control"), 0);  // no handshake lines

    EXPECT_EQ(dev->resetDevice(), FtStatus::Ok);
    EXPECT_EQ(dev->setBaudRate(921600), FtStatus::Ok);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, kStopBits1, kParityNone), FtStatus::Ok);
    EXPECT_EQ(dev->setLatencyTimer(2), FtStatus::Ok);
    EXPECT_EQ(dev->setTimeouts(300, 300), FtStatus::Ok);
    EXPECT_EQ(dev->purge(kPurgeRx | kPurgeTx), FtStatus::Ok);
    EXPECT_EQ(query(1, "resets"), 1);
    EXPECT_EQ(query(1, "baud"), 921600);
    EXPECT_EQ(query(1, "bits"), 8);
    EXPECT_EQ(query(1, "stop_bits"), 0);
    EXPECT_EQ(query(1, "parity"), 0);
    EXPECT_EQ(query(1, "latency"), 2);
    EXPECT_EQ(query(1, "rx_flushes"), 1);
    EXPECT_EQ(query(1, "tx_flushes"), 1);

    // Words the bridge does not take are refused before they reach it.
    EXPECT_EQ(dev->setBaudRate(0), FtStatus::InvalidBaudRate);
    EXPECT_EQ(dev->setBaudRate(4000000), FtStatus::InvalidBaudRate);
    EXPECT_EQ(dev->setDataCharacteristics(5, kStopBits1, kParityNone), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, 3, kParityNone), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, kStopBits1, 5), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->setLatencyTimer(0), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->purge(4), FtStatus::InvalidParameter);
    EXPECT_EQ(query(1, "baud"), 921600);

    uint32_t version = 0;
    EXPECT_EQ(dev->getDriverVersion(version), FtStatus::Ok);
    EXPECT_EQ(version, 0x00010500u);  // libftdi 1.5.0, as the vendor words it

    EXPECT_EQ(dev->close(), FtStatus::Ok);
    EXPECT_EQ(query(1, "open"), 0);
    EXPECT_EQ(query(1, "kernel_driver"), 1);

    // A closed device answers every call with InvalidHandle.
    uint8_t b = 0;
    uint32_t moved = 0, rx = 0, tx = 0, ev = 0;
    EXPECT_EQ(dev->close(), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->write(&b, 1, moved), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->read(&b, 1, moved), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->setBaudRate(921600), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->purge(kPurgeRx), FtStatus::InvalidHandle);
    dev->waitForData(0, Clock::now() + 1h);  // returns at once
}

// Through the whole link: the identity comes as the JIG sends it, and the JIG
// received exactly the bytes the link sent.
TEST(FtdiPort, IdentityAndBlocksTravelByteExact) {
    DeviceList list;
    list.addPort(portFor("ftdi:0403:6001:ZJA"));
    LinkEnv env;
    env.devices = &list;
    JigLink link(env, 300);
    ASSERT_TRUE(ftOk(link.enumerate()));
    ASSERT_EQ(link.deviceCount, 1u);
    ASSERT_TRUE(ftOk(link.open(0)));
    link.configure();
    std::string identity;
    EXPECT_EQ(link.identify(identity), 17u);
    EXPECT_EQ(identity, "M328_EPM240_v16  ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link.data()), 17), "M328_EPM240_v16\r\n");
    EXPECT_EQ(link.setLatencyTimer(kAcceptedLatencyMs), FtStatus::Ok);

    // An EDID read: 'E' 'r', then 256 bytes and "OK" in one answer.
    ASSERT_TRUE(ftOk(link.send({'E', 'r'})));
    ASSERT_EQ(link.waitForExactly(258), WaitResult::Ok);
    ASSERT_TRUE(ftOk(link.read(258)));
    EXPECT_EQ(link.bytesMoved, 258u);
    const std::vector<uint8_t> header(link.data(), link.data() + 8);
    EXPECT_EQ(header, (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link.data()) + 256, 2), "OK");
    ASSERT_TRUE(ftOk(link.getStatus()));
    EXPECT_EQ(link.rxQueue, 0u);
    link.drainAndClose();
    EXPECT_EQ(wireBytes(), "BEr");
}

// Waits are bounded and end when bytes come: a read of more than comes ends at
// its time-out with what came; a wait ends at its deadline.
TEST(FtdiPort, ReadsAndWaitsEndAtTheirLimits) {
    auto port = portFor("ftdi:1234:5678");  // a silent JIG
    std::unique_ptr<Device> dev;
    ASSERT_EQ(port->open(0, dev), FtStatus::Ok);
    ASSERT_EQ(dev->setTimeouts(100, 100), FtStatus::Ok);
    const uint8_t b = 'B';
    uint32_t moved = 0;
    ASSERT_EQ(dev->write(&b, 1, moved), FtStatus::Ok);
    EXPECT_EQ(moved, 1u);

    uint8_t buf[32];
    auto start = Clock::now();
    EXPECT_EQ(dev->read(buf, sizeof buf, moved), FtStatus::Ok);
    EXPECT_EQ(moved, 0u);
    EXPECT_GE(Clock::now() - start, 90ms);
    EXPECT_LT(Clock::now() - start, 5s);

    start = Clock::now();
    dev->waitForData(0, start + 30ms);
    EXPECT_GE(Clock::now() - start, 25ms);
    EXPECT_LT(Clock::now() - start, 5s);
    dev.reset();  // closes it
    EXPECT_EQ(query(3, "open"), 0);
}

TEST(FtdiPort, ListsEachDeviceWithItsUsbIdentity) {
    auto port = portFor("ftdi");
    const auto infos = port->deviceInfo();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].port, "ftdi:0403:6001:ZJA");
    EXPECT_EQ(infos[0].backend, "ftdi");
    ASSERT_TRUE(infos[0].usbId);
    EXPECT_EQ(usbIdText(*infos[0].usbId), "0403:6001");
    EXPECT_EQ(infos[0].serial, "ZJA");
    EXPECT_EQ(infos[0].product, "FT232R USB UART");
    EXPECT_EQ(infos[0].driver, "libftdi 1.5 (simulated JIG)");
    EXPECT_EQ(infos[0].note, "");
    // Its strings could not be read: what is known is listed, and why not the rest.
    EXPECT_EQ(infos[1].port, "ftdi:0403:6001");
    EXPECT_EQ(infos[1].serial, "");
    EXPECT_EQ(infos[1].note, "strings unreadable: libusb_open() failed");
}

}  // namespace
}  // namespace zjig

#endif  // ZJIG_HAVE_FAKE_LIBFTDI
