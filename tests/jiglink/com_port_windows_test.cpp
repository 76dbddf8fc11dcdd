// SPDX-License-Identifier: GPL-3.0-or-later
// The COM-port backend against a null-modem pair: the backend opens the first
// port of the pair, the test holds the second and plays the bridge's remote end
// with the scripted JIG of the serial tests. ZJIG_COM_PAIR=COMa,COMb names
// the pair: in CI two pseudo-terminals joined by socat and mapped as COM
// ports in wine's dosdevices; on Windows a virtual null-modem pair.
#include <windows.h>
// Must follow windows.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/runtime.h"
#include "jiglink/backends/backends.h"
#include "jiglink/backends/serial_port_detail.h"
#include "scripted_far_end.h"
#include "support/temp_dir.h"

namespace zjig {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Generous limits: they only decide how long a broken build takes to fail.
constexpr auto kLongWait = 5s;

template <typename Cond>
bool waitUntil(Cond cond, Clock::duration limit = kLongWait) {
    const auto deadline = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The two ports of ZJIG_COM_PAIR, or empty names when it is not set.
struct Pair {
    std::string local, remote;
};

Pair comPair() {
    const char* text = std::getenv("ZJIG_COM_PAIR");
    if (!text) return {};
    const std::string pair = text;
    const auto comma = pair.find(',');
    if (comma == std::string::npos) return {};
    return {pair.substr(0, comma), pair.substr(comma + 1)};
}

constexpr const char* kNoPair =
    "no null-modem pair: set ZJIG_COM_PAIR=COMa,COMb (scripts/build-windows.sh does)";

// The remote end, opened with the plain Win32 calls, raw like the JIG's bridge.
class FarPort {
  public:
    // Prefixes the device namespace, which Win32 needs for COM10 and above, and opens with share
    // mode 0, so the port is held exclusively. On failure h_ is reset to null, so isOpen reports
    // false and the destructor skips CloseHandle.
    explicit FarPort(const std::string& name) {
        h_ = ::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        if (h_ == INVALID_HANDLE_VALUE) {
            h_ = nullptr;
            return;
        }
        // GetCommState fills the fields not set here. The line is then made raw 8N1 at the
        // fixture's 921600 baud: no hardware or XON/XOFF flow control, NUL bytes kept rather than
        // dropped, and a line error does not abort later I/O. DTR and RTS are raised.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ::GetCommState(h_, &dcb);
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.BaudRate = 921600;
        ::SetCommState(h_, &dcb);
        // Reads take what is queued and return at once.
        COMMTIMEOUTS t{};
        // A MAXDWORD interval with zero total read timeouts makes ReadFile return at once with
        // what is queued, even nothing. A write gives up after 5000 ms.
        t.ReadIntervalTimeout = MAXDWORD;
        t.WriteTotalTimeoutConstant = 5000;
        ::SetCommTimeouts(h_, &t);
        ::PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    ~FarPort() {
        if (h_) ::CloseHandle(h_);
    }
    // Not copyable because the object owns the handle: a copy would close it a second time.
    FarPort(const FarPort&) = delete;
    FarPort& operator=(const FarPort&) = delete;

    bool isOpen() const { return h_ != nullptr; }

    // An empty buffer succeeds without a call. Otherwise the send succeeds only when one WriteFile
    // moves every byte.
    bool send(const Bytes& bytes) {
        if (bytes.empty()) return true;
        DWORD written = 0;
        return ::WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

    // Whatever arrives within `limit`, up to `n` bytes, as soon as some did.
    Bytes receiveSome(size_t n, Clock::duration limit) {
        // Polls every millisecond. ClearCommError reports the queued count and clears any line
        // error that would stall reads. Reading at most what is queued keeps ReadFile from
        // waiting: with n = 10 and 3 bytes queued, it reads 3. A failed ReadFile, or a deadline
        // with nothing queued, gives an empty result.
        const auto deadline = Clock::now() + limit;
        while (true) {
            DWORD errors = 0;
            COMSTAT stat{};
            if (::ClearCommError(h_, &errors, &stat) && stat.cbInQue > 0) {
                Bytes got(std::min<size_t>(n, stat.cbInQue));
                DWORD r = 0;
                if (!::ReadFile(h_, got.data(), static_cast<DWORD>(got.size()), &r, nullptr)) r = 0;
                got.resize(r);
                return got;
            }
            if (Clock::now() >= deadline) return {};
            ::Sleep(1);
        }
    }

    // Whatever arrives within `limit`, up to `n` bytes.
    Bytes receive(size_t n, Clock::duration limit) {
        // Gathers pieces from receiveSome until n bytes or the deadline. With nothing arriving it
        // returns empty after the whole limit, which is how a silent remote is detected.
        Bytes got;
        const auto deadline = Clock::now() + limit;
        while (got.size() < n && Clock::now() < deadline) {
            const Bytes some = receiveSome(n - got.size(), deadline - Clock::now());
            got.insert(got.end(), some.begin(), some.end());
        }
        return got;
    }

  private:
    HANDLE h_ = nullptr;
};

using Responder = test::ScriptedJig<FarPort>;
using test::echo;

// Bare COM names get the device namespace; a name that already has it, and an ordinary file path,
// pass through unchanged.
TEST(ComPortNames, TheDeviceNamespaceIsAddedToABareName) {
    const std::pair<std::string, std::string> cases[] = {
        {"COM5", "\\\\.\\COM5"},
        {"COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"C:\\dumps\\not_a_port", "C:\\dumps\\not_a_port"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(serial_detail::comDevicePath(name), path);
}

// Only \Device\VCPn entries with a port name are kept, ordered by COM number: 3, 10, 12, where
// text order would put COM3 last.
TEST(ComPortNames, FtdiPortsAreListedByNumber) {
    const std::vector<serial_detail::ComPortEntry> entries = {
        {"\\Device\\VCP1", "COM12"}, {"\\Device\\Serial0", "COM1"},
        {"\\Device\\VCP0", "COM3"},  {"\\Device\\ProlificSerial0", "COM4"},
        {"\\Device\\VCP2", "COM10"}, {"\\Device\\VCP3", ""},
    };
    EXPECT_EQ(serial_detail::ftdiComPorts(entries),
              (std::vector<std::string>{"COM3", "COM10", "COM12"}));
}

// A port offers one device only when it can be opened: one that is missing,
// is no serial device or is held by another program offers none and says why.
TEST(ComPort, CountsAPortOnlyWhenItCanBeOpened) {
    const Pair pair = comPair();
    if (pair.local.empty()) GTEST_SKIP() << kNoPair;
    test::TempDir dir;
    const std::string plainFile = dir.file("not_a_port.bin");
    test::writeFile(plainFile, "x");

    struct Case {
        std::string name;
        uint32_t devices;
        std::string error;
    };
    // Each case gives the device count and the exact error text from count. The error is empty
    // only for the real port.
    const Case cases[] = {
        {pair.local, 1, ""},
        {"COM231", 0, "serial:COM231: No such file or directory"},
        {plainFile, 0, "serial:" + plainFile + ": not a serial device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = makeSerialPort(c.name);
        // Preset to 99 so the test shows count writes zero rather than leaving the value alone.
        uint32_t n = 99;
        std::string error;
        EXPECT_EQ(port->count(n, error), c.devices == 1);
        EXPECT_EQ(n, c.devices);
        EXPECT_EQ(error, c.error);
        std::unique_ptr<Device> dev;
        EXPECT_EQ(port->open(0, dev) == FtStatus::Ok, c.devices == 1);
        // openError carries only the reason. count's error adds the "serial:<name>: " prefix in
        // front of it.
        if (c.devices == 0) {
            EXPECT_EQ("serial:" + c.name + ": " + port->openError(), c.error);
        }
    }

    // Held by this program through the port: still counted.
    auto port = makeSerialPort(pair.local);
    std::unique_ptr<Device> dev;
    ASSERT_EQ(port->open(0, dev), FtStatus::Ok);
    uint32_t n = 0;
    std::string error;
    EXPECT_TRUE(port->count(n, error)) << error;
    EXPECT_EQ(n, 1u);
}

// wine, unlike Windows' serial drivers, lets a second program open a COM port.
bool underWine() {
    // Wine's ntdll exports wine_get_version; Windows' ntdll does not.
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// A port another program holds is no device and says so; this program's own
// second open of it fails too until the first closes.
TEST(ComPort, APortHeldElsewhereIsInUse) {
    const Pair pair = comPair();
    if (pair.local.empty()) GTEST_SKIP() << kNoPair;
    if (underWine())
        GTEST_SKIP() << "wine lets a second program open a COM port; Windows' drivers do not";
    {
        FarPort holder(pair.local);
        ASSERT_TRUE(holder.isOpen());
        auto port = makeSerialPort(pair.local);
        uint32_t n = 99;
        std::string error;
        EXPECT_FALSE(port->count(n, error));
        EXPECT_EQ(error, "serial:" + pair.local + ": in use by another program");
    }
    auto port = makeSerialPort(pair.local);
    std::unique_ptr<Device> dev;
    ASSERT_EQ(port->open(0, dev), FtStatus::Ok);
    // A second Port on the same name is refused while dev is open. It succeeds once dev.reset()
    // closes the first.
    auto other = makeSerialPort(pair.local);
    std::unique_ptr<Device> second;
    EXPECT_EQ(other->open(0, second), FtStatus::DeviceNotOpened);
    EXPECT_EQ(other->openError(), "in use by another program");
    dev.reset();
    EXPECT_EQ(other->open(0, second), FtStatus::Ok);
}

class ComPortTest : public ::testing::Test {
  protected:
    // A skip from SetUp also skips the test body. The remote end is opened first so the pair is
    // checked before the backend under test touches it. Both ends run at 921600 baud.
    void SetUp() override {
        pair = comPair();
        if (pair.local.empty()) GTEST_SKIP() << kNoPair;
        remote = std::make_unique<FarPort>(pair.remote);
        ASSERT_TRUE(remote->isOpen()) << pair.remote;
        port = makeSerialPort(pair.local);
        ASSERT_EQ(port->open(0, dev), FtStatus::Ok) << port->openError();
        ASSERT_EQ(dev->setBaudRate(921600), FtStatus::Ok);
    }

    // Reads repeatedly until n bytes or the limit, stopping early on a failing status. A short
    // result shows which bytes never came.
    Bytes readFromDevice(size_t n, Clock::duration limit = kLongWait) {
        Bytes got(n);
        size_t have = 0;
        const auto deadline = Clock::now() + limit;
        while (have < n && Clock::now() < deadline) {
            uint32_t moved = 0;
            if (dev->read(got.data() + have, static_cast<uint32_t>(n - have), moved) !=
                FtStatus::Ok)
                break;
            have += moved;
        }
        got.resize(have);
        return got;
    }

    // Each command must go out in one write call, so a partial move fails the test even when the
    // status is Ok.
    FtStatus writeToDevice(const Bytes& bytes) {
        uint32_t moved = 0;
        const FtStatus s = dev->write(bytes.data(), static_cast<uint32_t>(bytes.size()), moved);
        EXPECT_EQ(moved, bytes.size());
        return s;
    }

    // Only the receive count matters here; the transmit and event values are ignored.
    uint32_t rxQueue() {
        uint32_t rx = 0, tx = 0, ev = 0;
        EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::Ok);
        return rx;
    }

    Pair pair;
    std::unique_ptr<FarPort> remote;
    std::unique_ptr<Port> port;
    std::unique_ptr<Device> dev;
};

// A serial port offers device 0 only; index 1 is not found and the out pointer stays empty.
TEST_F(ComPortTest, SecondIndexOfThePortDoesNotExist) {
    std::unique_ptr<Device> other;
    EXPECT_EQ(port->open(1, other), FtStatus::DeviceNotFound);
    EXPECT_FALSE(other);
}

// Baud 0, five data bits, a raw stop-bit value of 1 and parity 9 are refused; the named constants
// are taken.
TEST_F(ComPortTest, LineSettingsAreTakenAndBadOnesRefused) {
    EXPECT_EQ(dev->setBaudRate(115200), FtStatus::Ok);
    EXPECT_EQ(dev->setBaudRate(921600), FtStatus::Ok);
    EXPECT_EQ(dev->setBaudRate(0), FtStatus::InvalidBaudRate);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, kStopBits1, kParityNone), FtStatus::Ok);
    EXPECT_EQ(dev->setDataCharacteristics(5, kStopBits1, kParityNone), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, 1, kParityNone), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->setDataCharacteristics(kBits8, kStopBits1, 9), FtStatus::InvalidParameter);
    EXPECT_EQ(dev->setTimeouts(300, 300), FtStatus::Ok);
    EXPECT_EQ(dev->resetDevice(), FtStatus::Ok);
}

// The echo responder returns each byte it gets. Every case must come back whole and in order, and
// the empty queue at the end proves nothing extra arrived.
TEST_F(ComPortTest, BytesTravelUnchangedBothWays) {
    Responder jig(*remote, echo);
    ASSERT_EQ(dev->setTimeouts(300, 300), FtStatus::Ok);
    Bytes everyValue(256);
    for (int i = 0; i < 256; ++i) everyValue[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Bytes a text line would translate, swallow or act on.
    const Case cases[] = {
        {"CR LF", {'\r', '\n', '\n', '\r'}},
        {"XON XOFF", {0x11, 0x13, 0x13, 0x11}},
        {"NUL and 0xFF", {0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {"interrupt, end of file, erase", {0x03, 0x04, 0x7F, 0x08, 0x15, 0x1A, 0x1C}},
        {"every byte value", everyValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writeToDevice(c.bytes), FtStatus::Ok);
        EXPECT_EQ(readFromDevice(c.bytes.size()), c.bytes);
    }
    EXPECT_EQ(rxQueue(), 0u);
}

// The remote end must receive nothing back within 200 ms after the device reads the bytes.
TEST_F(ComPortTest, ReceivedBytesAreNotEchoed) {
    const Bytes sent = {'A', '\r', '\n', 0x11, 0x00};
    ASSERT_TRUE(remote->send(sent));
    EXPECT_EQ(readFromDevice(sent.size()), sent);
    EXPECT_TRUE(remote->receive(1, 200ms).empty());
}

TEST_F(ComPortTest, ReadEndsAtItsTimeOutWithWhatCame) {
    // With 0 and then 3 bytes already queued, a 10-byte read must still wait out its 200 ms
    // timeout, 150 ms allowing for timer slack. It returns Ok with only the queued bytes.
    // waitUntil makes sure those bytes have arrived before the clock starts.
    for (size_t queued : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(queued);
        ASSERT_EQ(dev->setTimeouts(200, 200), FtStatus::Ok);
        ASSERT_TRUE(remote->send(Bytes(queued, 'x')));
        ASSERT_TRUE(waitUntil([&] { return rxQueue() == queued; }));
        uint8_t buf[10];
        uint32_t moved = 99;
        const auto start = Clock::now();
        EXPECT_EQ(dev->read(buf, sizeof buf, moved), FtStatus::Ok);
        const auto took = Clock::now() - start;
        EXPECT_EQ(moved, queued);
        EXPECT_GE(took, 150ms);
        EXPECT_LT(took, kLongWait);
    }
}

// The 60 s read timeout is far above kLongWait, so passing proves the read returns as soon as the
// buffer is full rather than at its timeout.
TEST_F(ComPortTest, ReadReturnsOnceEveryByteCame) {
    const std::string identity = "M328_EPM240_v16\r\n";
    Responder jig(*remote, [&](uint8_t b) {
        return b == 'B' ? Bytes(identity.begin(), identity.end()) : Bytes{};
    });
    ASSERT_EQ(dev->setTimeouts(60000, 300), FtStatus::Ok);
    ASSERT_EQ(writeToDevice({'B'}), FtStatus::Ok);
    Bytes buf(identity.size());
    uint32_t moved = 0;
    const auto start = Clock::now();
    EXPECT_EQ(dev->read(buf.data(), static_cast<uint32_t>(buf.size()), moved), FtStatus::Ok);
    EXPECT_LT(Clock::now() - start, kLongWait);
    EXPECT_EQ(moved, identity.size());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), identity);
}

TEST_F(ComPortTest, WriteThatCannotFinishEndsAtItsTimeOut) {
    // Nobody reads the remote port, so the line's queues fill up.
    ASSERT_EQ(dev->setTimeouts(300, 200), FtStatus::Ok);
    // 8 MiB (8388608 bytes), far more than the queues of an unread line can hold.
    Bytes big(8 << 20, 0x55);
    uint32_t moved = 0;
    const auto start = Clock::now();
    // The write timeout ends the call with Ok and a short count: running out of time is not
    // reported as an error.
    EXPECT_EQ(dev->write(big.data(), static_cast<uint32_t>(big.size()), moved), FtStatus::Ok);
    EXPECT_LT(Clock::now() - start, kLongWait);
    EXPECT_LT(moved, big.size());
}

// A purge of both queues empties the receive count; a transmit-only purge and a purge with no
// flags are accepted too.
TEST_F(ComPortTest, StatusCountsReceivedBytesAndPurgeDropsThem) {
    EXPECT_EQ(rxQueue(), 0u);
    ASSERT_TRUE(remote->send({1, 2, 3, 4, 5}));
    ASSERT_TRUE(waitUntil([&] { return rxQueue() == 5; }));
    EXPECT_EQ(readFromDevice(2), (Bytes{1, 2}));
    EXPECT_EQ(rxQueue(), 3u);
    EXPECT_EQ(dev->purge(kPurgeRx | kPurgeTx), FtStatus::Ok);
    EXPECT_EQ(rxQueue(), 0u);
    EXPECT_EQ(dev->purge(kPurgeTx), FtStatus::Ok);
    EXPECT_EQ(dev->purge(0), FtStatus::Ok);
    // The line goes on working after a purge.
    ASSERT_TRUE(remote->send({6, 7}));
    EXPECT_EQ(readFromDevice(2), (Bytes{6, 7}));
}

TEST_F(ComPortTest, ResetEmptiesTheReceiveQueue) {
    ASSERT_TRUE(remote->send({9, 9, 9}));
    ASSERT_TRUE(waitUntil([&] { return rxQueue() == 3; }));
    EXPECT_EQ(dev->resetDevice(), FtStatus::Ok);
    EXPECT_EQ(rxQueue(), 0u);
}

TEST_F(ComPortTest, LatencyAndDriverVersion) {
    EXPECT_EQ(dev->setLatencyTimer(2), FtStatus::Ok);
    uint32_t version = 0;
    EXPECT_EQ(dev->getDriverVersion(version), FtStatus::Ok);
    EXPECT_EQ(version, 0x00434F4Du);  // "COM"
}

// A second close, and every call on a closed device, answers InvalidHandle.
TEST_F(ComPortTest, ClosedDeviceAnswersInvalidHandle) {
    ASSERT_EQ(dev->close(), FtStatus::Ok);
    EXPECT_EQ(dev->close(), FtStatus::InvalidHandle);
    uint8_t buf[1] = {0};
    uint32_t moved = 0, rx = 0, tx = 0, ev = 0, version = 0;
    EXPECT_EQ(dev->read(buf, 1, moved), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->write(buf, 1, moved), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->getStatus(rx, tx, ev), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->setBaudRate(921600), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->purge(kPurgeRx), FtStatus::InvalidHandle);
    EXPECT_EQ(dev->getDriverVersion(version), FtStatus::InvalidHandle);
}

// waitForData takes the count of bytes the caller has already seen and a deadline. With nothing
// queued it must still return by the 30 ms deadline.
TEST_F(ComPortTest, WaitForDataWakesOnArrivalAndNeverSpins) {
    auto start = Clock::now();
    dev->waitForData(0, start + 30ms);
    EXPECT_LT(Clock::now() - start, kLongWait);

    // More than the caller has seen is queued: no wait at all.
    ASSERT_TRUE(remote->send({1, 2}));
    ASSERT_TRUE(waitUntil([&] { return rxQueue() == 2; }));
    start = Clock::now();
    // Two bytes are queued and the caller has seen one, so the call returns at once despite the 60
    // s deadline.
    dev->waitForData(1, Clock::now() + 60s);
    EXPECT_LT(Clock::now() - start, 1s);

    // Bytes queued but the caller waits for more: each call naps a little.
    int calls = 0;
    const auto until = Clock::now() + 100ms;
    while (Clock::now() < until) {
        dev->waitForData(2, until);
        ++calls;
    }
    // 1000 calls in 100 ms would mean about 0.1 ms a call, so fewer shows each call sleeps instead
    // of spinning.
    EXPECT_LT(calls, 1000);

    // The echoed byte raises the queue from 2 to 3, and waitForData must wake for it.
    Responder jig(*remote, echo);
    ASSERT_EQ(writeToDevice({3}), FtStatus::Ok);
    EXPECT_TRUE(waitUntil([&] {
        dev->waitForData(2, Clock::now() + 50ms);
        return rxQueue() == 3;
    }));
}

// zjig over the COM port end to end: the identify goes out and the JIG's
// answer is shown.
TEST_F(ComPortTest, TestConnectIdentifiesTheJigBehindThePort) {
    // The fixture's device is closed first: the port is opened exclusively, and runCli must open
    // it itself.
    dev.reset();
    const std::string identity = "M328_EPM240_v16\r\n";
    Responder jig(*remote, [&](uint8_t b) {
        return b == 'B' ? Bytes(identity.begin(), identity.end()) : Bytes{};
    });
    // Temporary files capture what the command prints on its output and error streams.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    const int code = cli::runCli({"--port", "serial:" + pair.local, "test-connect"}, out, err);
    // Flushes, rewinds and reads the whole file, then closes it, so each file is read once.
    auto text = [](std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
        std::fclose(f);
        return all;
    };
    const std::string printed = text(out);
    const std::string errors = text(err);
    // The printed text and errors are shown when the exit code is wrong.
    EXPECT_EQ(code, 0) << printed << errors;
    EXPECT_NE(printed.find("PROG version FW -> M328_EPM240_v16"), std::string::npos) << printed;
}

}  // namespace
}  // namespace zjig
