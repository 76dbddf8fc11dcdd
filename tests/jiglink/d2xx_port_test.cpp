// SPDX-License-Identifier: GPL-3.0-or-later
// The d2xx backend against a stand-in vendor library (fake_d2xx.c): two
// loopback devices that keep the settings they receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jiglink/backends/backends.h"
#include "support/test_library.h"

namespace zjig {
namespace {

using namespace std::chrono_literals;

// Tests the d2xx backend built by makeD2xxPort against a fake vendor library loaded from a
// build-time path. The fixture loads the same library itself to reach its fake_d2xx_control and
// fake_d2xx_query hooks, sets it to two devices with success statuses before each test, and then
// calls Port and Device methods and reads the library's state back. The tests check that arguments
// arrive as sent, that library statuses come back unchanged, that 64-bit-wide words are read
// correctly, and that devices close on close() or on destruction. The D2xxLibrary tests use no
// fixture, so they can watch the library being loaded and unloaded.
constexpr const char* kFake = ZJIG_FAKE_D2XX_PATH;
constexpr const char* kFakeWithoutDriverVersion = ZJIG_FAKE_D2XX_PARTIAL_PATH;
// The driver version and event word the fake library reports; the tests compare the backend's
// results against these.
constexpr uint32_t kFakeDriverVersion = 0x00021234;
constexpr uint32_t kFakeEventWord = 0x5A;

using test::libraryLoaded;

// Holds the fake library loaded for its controls; the backend's own dlopen of
// the same path shares this copy and its state.
class D2xxPortTest : public ::testing::Test {
  protected:
    // Sets every control the tests depend on, so each test starts with two devices, successful
    // listing and reads, and 32-bit words.
    void SetUp() override {
        ASSERT_TRUE(lib_.load(kFake)) << lib_.error();
        control_ = reinterpret_cast<Control>(lib_.symbol("fake_d2xx_control"));
        query_ = reinterpret_cast<Query>(lib_.symbol("fake_d2xx_query"));
        ASSERT_TRUE(control_ && query_);
        control("devices", 2);
        control("list_status", 0);
        control("read_status", 0);
        control("wide_words", 0);
    }
    void TearDown() override { lib_.unload(); }

    void control(const char* key, long value) { control_(key, value); }
    long query(int index, const char* key) { return query_(index, key); }

    // A value in only limits the port to that one library device; nullopt offers every device.
    std::unique_ptr<Port> port(std::optional<uint32_t> only = std::nullopt) {
        return makeD2xxPort(only, kFake);
    }

    // count runs before open, as in every test here. A failure is recorded by the EXPECTs and
    // returns a null device, which callers check with ASSERT_TRUE.
    std::unique_ptr<Device> openDevice(Port& p, uint32_t index) {
        uint32_t n = 0;
        std::string error;
        EXPECT_TRUE(p.count(n, error)) << error;
        std::unique_ptr<Device> dev;
        EXPECT_EQ(p.open(index, dev), FtStatus::Ok);
        return dev;
    }

  private:
    using Control = void (*)(const char*, long);
    using Query = long (*)(int, const char*);
    test::TestLibrary lib_;
    Control control_ = nullptr;
    Query query_ = nullptr;
};

TEST_F(D2xxPortTest, OffersAllDevicesOrOnlyDeviceN) {
    struct Case {
        std::optional<uint32_t> only;
        uint32_t count;
        const char* describe;
    };
    // A port limited to device N shows it as its only device and describes itself as "d2xx:N".
    // With N beyond the two devices, for example 2 or 7, the count is 0.
    for (const Case& c : {Case{std::nullopt, 2, "d2xx"}, Case{0, 1, "d2xx:0"}, Case{1, 1, "d2xx:1"},
                          Case{2, 0, "d2xx:2"}, Case{7, 0, "d2xx:7"}}) {
        SCOPED_TRACE(c.describe);
        auto p = port(c.only);
        uint32_t n = 99;
        std::string error;
        EXPECT_TRUE(p->count(n, error)) << error;
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(p->describe(), c.describe);
    }
}

TEST_F(D2xxPortTest, DeviceNOpensThatDeviceOnly) {
    auto p = port(1);
    // Index 0 of a port limited to device 1 opens library device 1; no other index exists on that
    // port.
    auto dev = openDevice(*p, 0);
    ASSERT_TRUE(dev);
    EXPECT_EQ(query(1, "open"), 1);
    EXPECT_EQ(query(0, "open"), 0);

    std::unique_ptr<Device> other;
    EXPECT_EQ(p->open(1, other), FtStatus::DeviceNotFound);
    EXPECT_FALSE(other);

    EXPECT_EQ(dev->close(), FtStatus::Ok);
    EXPECT_EQ(query(1, "open"), 0);
}

TEST_F(D2xxPortTest, CallsReachTheLibraryWithTheirArguments) {
    auto p = port();
    auto dev = openDevice(*p, 1);
    ASSERT_TRUE(dev);

    EXPECT_EQ(dev->resetDevice(), FtStatus::Ok);
    EXPECT_EQ(dev->setBaudRate(921600), FtStatus::Ok);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, kStopBits1, kParityNone), FtStatus::Ok);
    EXPECT_EQ(dev->setTimeouts(300, 500), FtStatus::Ok);
    EXPECT_EQ(dev->setLatencyTimer(2), FtStatus::Ok);
    EXPECT_EQ(query(1, "resets"), 1);
    EXPECT_EQ(query(1, "baud"), 921600);
    EXPECT_EQ(query(1, "bits"), 8);
    // kStopBits1 and kParityNone reach the library as 0.
    EXPECT_EQ(query(1, "stop_bits"), 0);
    EXPECT_EQ(query(1, "parity"), 0);
    EXPECT_EQ(query(1, "read_timeout"), 300);
    EXPECT_EQ(query(1, "write_timeout"), 500);
    EXPECT_EQ(query(1, "latency"), 2);
    EXPECT_EQ(query(0, "baud"), 0) << "the other device was touched";

    uint32_t version = 0;
    EXPECT_EQ(dev->getDriverVersion(version), FtStatus::Ok);
    EXPECT_EQ(version, kFakeDriverVersion);
}

TEST_F(D2xxPortTest, DataStatusAndPurgePassThrough) {
    auto p = port();
    auto dev = openDevice(*p, 0);
    ASSERT_TRUE(dev);

    // The bytes include 0x00, 0xFF and a line end, so a read or write that stopped early at any of
    // them would fail here.
    const std::vector<uint8_t> sent = {'B', 0x00, 0xFF, '\r', '\n'};
    uint32_t moved = 0;
    EXPECT_EQ(dev->write(sent.data(), static_cast<uint32_t>(sent.size()), moved), FtStatus::Ok);
    EXPECT_EQ(moved, sent.size());

    uint32_t rx = 0, tx = 99, ev = 0;
    EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::Ok);
    // The devices loop back: the five bytes just written wait in the receive queue, and the
    // transmit queue is empty.
    EXPECT_EQ(rx, sent.size());
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(ev, kFakeEventWord);

    // A read asking for more than is queued returns what there is.
    std::vector<uint8_t> got(32, 0xEE);
    EXPECT_EQ(dev->read(got.data(), static_cast<uint32_t>(got.size()), moved), FtStatus::Ok);
    ASSERT_EQ(moved, sent.size());
    // Only the first five bytes are compared; the rest of the buffer keeps its 0xEE fill.
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin()));

    EXPECT_EQ(dev->write(sent.data(), 3, moved), FtStatus::Ok);
    EXPECT_EQ(dev->purge(kPurgeRx | kPurgeTx), FtStatus::Ok);
    // kPurgeRx | kPurgeTx arrives as the value 3, and the purge empties the three queued bytes.
    EXPECT_EQ(query(0, "last_purge"), 3);
    EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::Ok);
    EXPECT_EQ(rx, 0u);
}

TEST_F(D2xxPortTest, LibraryFailuresArePassedOnUnchanged) {
    auto p = port();
    auto dev = openDevice(*p, 0);
    ASSERT_TRUE(dev);
    uint8_t buf[4] = {};
    uint32_t moved = 0;

    struct Case {
        const char* call;
        std::function<FtStatus()> run;
        FtStatus expected;
    };
    // Each case makes the library refuse a call, here a baud rate of 100, latency 1, 5 data bits
    // or a purge mask of 0, and expects the library's status back as it was.
    const Case cases[] = {
        {"baud rate", [&] { return dev->setBaudRate(100); }, FtStatus::InvalidBaudRate},
        {"latency", [&] { return dev->setLatencyTimer(1); }, FtStatus::InvalidParameter},
        {"line format", [&] { return dev->setDataCharacteristics(5, 0, 0); },
         FtStatus::InvalidParameter},
        {"purge", [&] { return dev->purge(0); }, FtStatus::InvalidParameter},
        {"read, unplugged",
         [&] {
             // A read status of 4 makes the library's read fail, and the backend reports that as
             // IoError.
             control("read_status", 4);
             return dev->read(buf, sizeof buf, moved);
         },
         FtStatus::IoError},
        // A status this program has no name for still arrives as it was.
        {"read, unnamed status",
         [&] {
             // The status set here is returned by the fake library as is, and the test expects the
             // backend to pass it back through a cast unchanged.
             control("read_status", 10);
             return dev->read(buf, sizeof buf, moved);
         },
         static_cast<FtStatus>(10)},
        {"open a device already open",
         [&] {
             std::unique_ptr<Device> again;
             // Device 0 is still held open by dev, so a second open fails.
             return p->open(0, again);
         },
         FtStatus::DeviceNotOpened},
        {"open a device not listed",
         [&] {
             std::unique_ptr<Device> none;
             return p->open(5, none);
         },
         FtStatus::DeviceNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.run(), c.expected);
    }
}

TEST_F(D2xxPortTest, WordsWrittenSixtyFourBitsWideAreReadCorrectly) {
    // A library whose ULONG is 64 bits wide writes 8 bytes per word; they must
    // land in the backend's own storage, not over its neighbours.
    control("wide_words", 1);
    auto p = port();
    auto dev = openDevice(*p, 1);
    ASSERT_TRUE(dev);
    const uint8_t sent[3] = {7, 8, 9};
    uint32_t moved = 0, rx = 0, tx = 0, ev = 0, version = 0;
    // Each 32-bit output (moved, rx, ev, version) must hold the right value even though the
    // library writes 8 bytes into it.
    EXPECT_EQ(dev->write(sent, 3, moved), FtStatus::Ok);
    EXPECT_EQ(moved, 3u);
    EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::Ok);
    EXPECT_EQ(rx, 3u);
    EXPECT_EQ(ev, kFakeEventWord);
    EXPECT_EQ(dev->getDriverVersion(version), FtStatus::Ok);
    EXPECT_EQ(version, kFakeDriverVersion);
}

TEST_F(D2xxPortTest, FailedDeviceListIsReported) {
    // A list status of 4 makes FT_CreateDeviceInfoList fail. count then returns false, sets n to 0
    // and names that function in the error.
    control("list_status", 4);
    uint32_t n = 99;
    std::string error;
    EXPECT_FALSE(port()->count(n, error));
    EXPECT_EQ(n, 0u);
    EXPECT_NE(error.find("FT_CreateDeviceInfoList"), std::string::npos) << error;
}

TEST_F(D2xxPortTest, ClosedDeviceAnswersInvalidHandle) {
    auto p = port();
    auto dev = openDevice(*p, 0);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->close(), FtStatus::Ok);
    EXPECT_EQ(query(0, "open"), 0);
    // After close, a second close and every other call return InvalidHandle instead of reaching
    // the library.
    EXPECT_EQ(dev->close(), FtStatus::InvalidHandle);
    uint8_t b = 0;
    uint32_t moved = 0, rx = 0, tx = 0, ev = 0;
    EXPECT_EQ(dev->write(&b, 1, moved), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->read(&b, 1, moved), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->setTimeouts(300, 300), FtStatus::InvalidHandle);

    // The device is free again: it opens once more.
    EXPECT_TRUE(openDevice(*p, 0));
}

TEST_F(D2xxPortTest, DestroyingAnOpenDeviceClosesIt) {
    auto p = port();
    // Dropping the device without calling close() must still release it in the library.
    openDevice(*p, 1).reset();
    EXPECT_EQ(query(1, "open"), 0);
}

// The wait sleeps on the library's receive event: each device asks for
// received bytes to be signalled (FT_EVENT_RXCHAR) on an event of its own.
TEST_F(D2xxPortTest, WaitForDataEndsByItsDeadlineWithoutSpinning) {
    auto p = port();
    auto dev = openDevice(*p, 0);
    ASSERT_TRUE(dev);
    // Opening the device set the receive-character event mask and gave the device an event of its
    // own.
    EXPECT_EQ(query(0, "event_mask"), 1);
    EXPECT_EQ(query(0, "has_event"), 1);

    auto start = Clock::now();
    // A deadline already past must return at once, and a deadline 2 ms away must return soon
    // after; 5 s is only an outer bound.
    dev->waitForData(0, start - 1s);  // a deadline already passed
    dev->waitForData(0, start + 2ms);
    EXPECT_LT(Clock::now() - start, 5s);

    int calls = 0;
    const auto until = Clock::now() + 100ms;
    while (Clock::now() < until) {
        dev->waitForData(0, until);
        ++calls;
    }
    // Fewer than 1000 calls in 100 ms shows each call sleeps until the deadline or until data
    // arrives, rather than returning at once.
    EXPECT_LT(calls, 1000);

    // A byte that arrives signals the event a waiter sleeps on.
    std::thread waiter([&] { dev->waitForData(0, Clock::now() + 1s); });
    const uint8_t b = 'x';
    uint32_t moved = 0;
    // The pause gives the waiter time to fall asleep before the write, so the single signal the
    // library records comes from the byte's arrival.
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(dev->write(&b, 1, moved), FtStatus::Ok);
    waiter.join();
    EXPECT_EQ(query(0, "signals"), 1);
}

TEST(D2xxLibrary, StaysLoadedUntilTheLastDeviceIsGone) {
    // No fixture has loaded the library, so before makeD2xxPort it must not be loaded at all.
    ASSERT_FALSE(libraryLoaded(kFake));
    auto p = makeD2xxPort(std::nullopt, kFake);
    uint32_t n = 0;
    std::string error;
    ASSERT_TRUE(p->count(n, error)) << error;
    std::unique_ptr<Device> dev;
    ASSERT_EQ(p->open(0, dev), FtStatus::Ok);

    // Destroying the port must not unload the library while a device it opened still exists.
    p.reset();
    ASSERT_TRUE(libraryLoaded(kFake));
    // The device still works through the library its port loaded.
    const uint8_t sent = 'B';
    uint8_t got = 0;
    uint32_t moved = 0;
    EXPECT_EQ(dev->write(&sent, 1, moved), FtStatus::Ok);
    EXPECT_EQ(dev->read(&got, 1, moved), FtStatus::Ok);
    EXPECT_EQ(got, 'B');

    dev.reset();
    // Once the last device is destroyed, the library is unloaded.
    EXPECT_FALSE(libraryLoaded(kFake));
}

TEST(D2xxLibrary, MissingLibraryIsAClearErrorNotACrash) {
    // With no library at this path, count fails with an error that begins with the fixed prefix
    // and names the path, and open fails without returning a device.
    auto p = makeD2xxPort(std::nullopt, "/nonexistent/libftd2xx.so");
    uint32_t n = 99;
    std::string error;
    EXPECT_FALSE(p->count(n, error));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(error.rfind("D2XX library not found: ", 0), 0u) << error;
    EXPECT_NE(error.find("/nonexistent/libftd2xx.so"), std::string::npos) << error;

    std::unique_ptr<Device> dev;
    EXPECT_NE(p->open(0, dev), FtStatus::Ok);
    EXPECT_FALSE(dev);
    // Asking again gives the same answer.
    error.clear();
    EXPECT_FALSE(p->count(n, error));
    EXPECT_EQ(error.rfind("D2XX library not found: ", 0), 0u) << error;
}

TEST(D2xxLibrary, LibraryMissingAFunctionIsRefusedByName) {
    auto p = makeD2xxPort(std::nullopt, kFakeWithoutDriverVersion);
    uint32_t n = 99;
    std::string error;
    EXPECT_FALSE(p->count(n, error));
    EXPECT_EQ(error.rfind("D2XX library not found: ", 0), 0u) << error;
    // This library lacks FT_GetDriverVersion, so the backend refuses it and names the missing
    // function in the error.
    EXPECT_NE(error.find("FT_GetDriverVersion"), std::string::npos) << error;
    std::unique_ptr<Device> dev;
    EXPECT_NE(p->open(0, dev), FtStatus::Ok);
    // Refused libraries are not kept loaded.
    p.reset();
    EXPECT_FALSE(libraryLoaded(kFakeWithoutDriverVersion));
}

TEST(D2xxLibrary, DefaultNamesAreTriedWhenNoPathIsGiven) {
#ifdef _WIN32
    const char* const names[] = {"ftd2xx.dll"};
#else
    const char* const names[] = {"libftd2xx.so", "libftd2xx.so.1"};
#endif
    for (const char* name : names) {
        test::TestLibrary installed;
        // If a vendor library is really installed, loading by default name would succeed, so the
        // test skips itself.
        if (installed.load(name)) GTEST_SKIP() << "the vendor library is installed here";
    }
    auto p = makeD2xxPort(std::nullopt);
    uint32_t n = 99;
    std::string error;
    EXPECT_FALSE(p->count(n, error));
    EXPECT_EQ(error.rfind("D2XX library not found: ", 0), 0u) << error;
    // With no path given, the error lists the default names tried, starting with the first.
    EXPECT_NE(error.find(names[0]), std::string::npos) << error;
}

}  // namespace
}  // namespace zjig
