// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the serial backend that depend on where the system keeps its
// device nodes and sysfs files; split out so that tests can point them at a
// directory of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jiglink/device.h"

namespace zjig::serial_detail {

inline constexpr const char* kDevDir = "/dev";
inline constexpr const char* kUsbSerialSysfsDir = "/sys/bus/usb-serial/devices";

inline constexpr const char* kTtyClassDir = "/sys/class/tty";

// The USB device behind a serial port, as sysfs shows it.
struct SerialUsb {
    UsbId id;
    std::string serial;
    std::string product;
    std::string driver;  // the kernel driver of the port (ftdi_sio)
};
// The USB device behind tty `ttyName` (ttyUSB0) of `ttyClassDir`; none for a
// port without one (a pseudo-terminal, a built-in UART).
std::optional<SerialUsb> usbOfTty(const std::string& ttyName, const std::string& ttyClassDir);

// The nodes under `devDir` of the ttys in `ttyClassDir` whose USB device is a
// JIG's bridge (jigBridges()), by USB id rather than by name, so that another
// maker's string does not hide a JIG and another FTDI adapter is not taken.
// Numbers sort by value, so ttyUSB2 comes before ttyUSB10.
std::vector<std::string> listJigSerialNodesIn(const std::string& devDir,
                                              const std::string& ttyClassDir);

// The latency_timer file of the node (symlinks such as /dev/serial/by-id/...
// resolved to the real node name) under `sysfsDir`, when that file exists.
std::optional<std::string> latencyTimerFile(const std::string& nodePath,
                                            const std::string& sysfsDir);

// Windows: the name CreateFile takes for a COM port ("COM12" becomes
// "\\.\COM12"; a name given in full is kept).
std::string comDevicePath(const std::string& name);

// Windows: one value of the system's list of COM ports, the driver's device
// ("\Device\VCP0") and the port's name ("COM5").
struct ComPortEntry {
    std::string device;
    std::string port;
};
// The ports of FTDI's virtual COM port driver, by number (COM2 before COM10).
std::vector<std::string> ftdiComPorts(const std::vector<ComPortEntry>& entries);

// A serial port whose latency timer files are looked for under `sysfsDir`
// (Linux; Windows has none and ignores it).
std::unique_ptr<Port> makeSerialPort(const std::string& path, const std::string& sysfsDir);

}  // namespace zjig::serial_detail
