// SPDX-License-Identifier: GPL-3.0-or-later
// zjig itself over the bridge stand-ins: the program as built, run as a child
// process that loads the stand-in libraries (libftdi1, the vendor D2XX
// library) from LD_LIBRARY_PATH, each device a simulated JIG at real link
// speed. Every mode writes an image and reads it back in a second run; the
// simulated JIG keeps its memories between the runs in a state folder.
// The stand-ins and the child processes are Linux's (a Windows build has
// neither).
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cli/child_process.h"
#include "support/temp_dir.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A whole operation at real link speed takes a few seconds; this only ends a
// run that hangs.
constexpr std::chrono::milliseconds kRunLimit{120000};

struct RunResult {
    int code = -1;
    std::string out, err;
};

// Which stand-in a run loads, and the devices it offers.
struct Bridge {
    const char* libraryDir;
    const char* devicesVariable;
};
const Bridge kLibftdi{ZJIG_FAKE_LIBFTDI_DIR, "ZJIG_FAKE_LIBFTDI_JIGS"};
const Bridge kD2xx{ZJIG_FAKE_D2XX_DIR, "ZJIG_FAKE_D2XX_JIGS"};

class BridgeCli : public ::testing::Test {
  protected:
    RunResult zjig(const Bridge& bridge, const std::string& devices,
                   const std::vector<std::string>& args) {
        // The child takes this process's environment; both stand-ins' device
        // lists are set, so that neither finds what an earlier run left.
        ::setenv("LD_LIBRARY_PATH", bridge.libraryDir, 1);
        ::setenv("ZJIG_FAKE_LIBFTDI_JIGS", "", 1);
        ::setenv("ZJIG_FAKE_D2XX_JIGS", "", 1);
        ::setenv(bridge.devicesVariable, devices.c_str(), 1);
        ChildProcess child(ZJIG_BINARY, args, dir_.path().string());
        ::unsetenv("LD_LIBRARY_PATH");
        RunResult run;
        if (!child.started()) return run;
        const auto status = child.waitForEnd(kRunLimit);
        if (!status) {
            ADD_FAILURE() << "zjig did not end within its limit";
            return run;
        }
        run.code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        run.out = child.out();
        run.err = child.err();
        return run;
    }

    std::string file(const std::string& name) const { return dir_.file(name); }

    void writeBytes(const std::string& name, const Bytes& bytes) {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    Bytes readBytes(const std::string& name) {
        std::ifstream in(file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir_;
};

bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

#ifdef ZJIG_HAVE_FAKE_LIBFTDI

// Without a device, or without the permission to open it, zjig finds no JIG
// and names libftdi and the USB id it looked for.
TEST_F(BridgeCli, FtdiWithoutAUsableDeviceExitsThreeAndSaysWhy) {
    struct Case {
        const char* devices;
        const char* error;
    };
    const Case cases[] = {
        {"", "error: ftdi: libftdi finds no JIG (USB 0403:6001)"},
        {"usb=0403:6010|sim=jig3", "error: ftdi: libftdi finds no JIG (USB 0403:6001)"},
        {"serial=LOCKED|deny",
         "error: ftdi: libftdi: inappropriate permissions on device! (USB 0403:6001)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        const RunResult r = zjig(kLibftdi, c.devices, {"--port", "ftdi", "test-connect"});
        EXPECT_EQ(r.code, 3) << r.out << r.err;
        EXPECT_TRUE(hasLine(r.err, c.error)) << r.err;
    }
}

// The connection test over libftdi: the driver line gives libftdi's version,
// the identity is the JIG's; the listing gives each device's USB identity.
TEST_F(BridgeCli, FtdiTestConnectAndListShowTheJig) {
    const std::string devices = "serial=ZJ01|sim=jig3,speed=real";
    const RunResult t = zjig(kLibftdi, devices, {"--port", "ftdi", "test-connect"});
    EXPECT_EQ(t.code, 0) << t.err;
    EXPECT_EQ(t.out,
              "\nNumber of VCOM ports found on the machine: 1\n>>>\nOpen VCOM0\n"
              "FTDI DRIVER version -> 10500\nPROG version FW -> M328_EPM240_v16  \n");

    const RunResult l = zjig(kLibftdi, devices, {"--port", "ftdi", "list"});
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_EQ(l.out,
              "VCOM0: ftdi:0403:6001:ZJ01, USB 0403:6001, serial ZJ01, product \"FT232R USB "
              "UART\", driver libftdi 1.5 (simulated JIG)\n");
}

// Without --port, the JIGs libftdi finds by their USB id are the devices;
// another FTDI adapter is not one of them.
TEST_F(BridgeCli, DefaultDevicesAreTheJigsLibftdiFinds) {
    const RunResult r = zjig(kLibftdi, "usb=0403:6015|sim=jig3;serial=ZJ02|sim=jig3", {"list"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("VCOM0: ftdi:0403:6001:ZJ02, USB 0403:6001", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("VCOM1"), std::string::npos) << r.out;
}

// Without --port and with no JIG anywhere, every command that needs one says
// so on an error line (exit 3), the device listing included.
TEST_F(BridgeCli, DefaultSearchThatFindsNothingSaysSo) {
    const std::string why =
        ": no JIG found: the search without --port (libftdi by the JIG's USB id, the D2XX "
        "library, the serial nodes of a JIG's bridge) found no device; attach the JIG, or name "
        "it with --port";
    for (const std::string command : {"list", "test-connect"}) {
        SCOPED_TRACE(command);
        const RunResult r = zjig(kLibftdi, "", {command});
        EXPECT_EQ(r.code, 3) << r.out << r.err;
        EXPECT_EQ(r.err, "error: " + command + why + "\n");
    }
}

// A JIG whose USB node this user may not open is left to the other
// backends instead of ending the search.
TEST_F(BridgeCli, DefaultDevicesLeaveOutAJigThatMayNotBeOpened) {
    const RunResult r = zjig(kLibftdi, "serial=LOCKED|deny", {"list"});
    EXPECT_EQ(r.out.find("ftdi:"), std::string::npos) << r.out;
}

#endif  // ZJIG_HAVE_FAKE_LIBFTDI

// One mode's write and read-back: the files it needs, its two runs, and what
// the second run must have read.
struct RoundTrip {
    const char* name;
    size_t imageSize;
    std::vector<std::string> write;  // the arguments after --port
    std::vector<std::string> read;
    std::vector<std::string> extraFiles;  // from the source tree into the run's folder
};

// Names the case in the test list instead of its bytes.
void PrintTo(const RoundTrip& t, std::ostream* os) { *os << t.name; }

Bytes randomImage(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(gen());
    return bytes;
}

const std::string kFirmware = std::string(ZJIG_SOURCE_DIR) + "/sim-firmware";

const RoundTrip kRoundTrips[] = {
    {"Edid", 256, {"edid", "write", "image.bin"}, {"edid", "read", "back.bin"}, {}},
    {"Ene", 131072, {"ene", "write", "image.bin"}, {"ene", "read", "back.bin"}, {}},
    {"Mec", 196608, {"mec", "write", "image.bin", "--erase"}, {"mec", "read", "back.bin"}, {}},
    {"Ite",
     131072,
     {"ite", "write", "image.bin", "--mb", "ZTI-100"},
     {"ite", "read", "back.bin"},
     {"sim-data/MB connection ITE.txt"}},
    {"Npce", 131072, {"npce", "write", "image.bin"}, {"npce", "read", "back.bin"}, {}},
    {"NuvotonJtag",
     131072,
     {"--firmware-dir", kFirmware, "nuvjtag", "write", "image.bin"},
     {"--firmware-dir", kFirmware, "nuvjtag", "read", "back.bin"},
     {}},
};

class BridgeRoundTrip : public BridgeCli, public ::testing::WithParamInterface<RoundTrip> {
  protected:
    void writeThenRead(const Bridge& bridge, const std::string& port) {
        const RoundTrip& t = GetParam();
        for (const auto& extra : t.extraFiles)
            fs::copy_file(std::string(ZJIG_SOURCE_DIR) + "/" + extra,
                          file(fs::path(extra).filename().string()));
        const Bytes image = randomImage(t.imageSize, static_cast<unsigned>(t.imageSize));
        writeBytes("image.bin", image);
        const std::string devices = "sim=jig3,speed=real,state=" + file("jig");

        std::vector<std::string> args{"--port", port};
        args.insert(args.end(), t.write.begin(), t.write.end());
        const RunResult w = zjig(bridge, devices, args);
        ASSERT_EQ(w.code, 0) << w.out << w.err;

        args = {"--port", port};
        args.insert(args.end(), t.read.begin(), t.read.end());
        const RunResult r = zjig(bridge, devices, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(readBytes("back.bin") == image);
    }
};

#ifdef ZJIG_HAVE_FAKE_LIBFTDI
TEST_P(BridgeRoundTrip, OverLibftdi) { writeThenRead(kLibftdi, "ftdi"); }
#endif

INSTANTIATE_TEST_SUITE_P(EveryMode, BridgeRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// The vendor library's stand-in: its receive event wakes the waits.
TEST_F(BridgeCli, EdidRoundTripOverD2xx) {
    const Bytes image = randomImage(256, 7);
    writeBytes("image.bin", image);
    const std::string devices = "sim=jig3,speed=real,state=" + file("jig");
    const RunResult w = zjig(kD2xx, devices, {"--port", "d2xx", "edid", "write", "image.bin"});
    ASSERT_EQ(w.code, 0) << w.out << w.err;
    const RunResult r = zjig(kD2xx, devices, {"--port", "d2xx", "edid", "read", "back.bin"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(readBytes("back.bin") == image);
    const RunResult l = zjig(kD2xx, devices, {"--port", "d2xx", "list"});
    EXPECT_EQ(l.out,
              "VCOM0: d2xx:0, USB 0403:6001, serial ZJF00000, product \"FT232R USB UART\", "
              "driver D2XX\n");
}

}  // namespace
}  // namespace zjig::test

#endif  // _WIN32
