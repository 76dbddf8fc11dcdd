// SPDX-License-Identifier: GPL-3.0-or-later
// Constructors of the kinds of port.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jiglink/device.h"

namespace sim {
class SimDevice;
}

namespace zjig {

// A serial device node (termios): /dev/ttyUSB0 or a pseudo-terminal; on
// Windows a COM port ("COM5").
std::unique_ptr<Port> makeSerialPort(const std::string& path);
// The serial nodes of the JIGs' bridges the system has, found by USB id (on
// Windows the COM ports of the bridge driver's virtual COM ports).
std::vector<std::string> listJigSerialNodes();

// Which devices an `ftdi` port offers: every JIG bridge libftdi finds
// (jigBridges()), the one at `index` of those, or those of one USB id, with
// one serial number when `serial` is given.
struct FtdiSelection {
    std::optional<uint32_t> index;
    std::optional<UsbId> usbId;
    std::string serial;
};
// A port through libftdi1. In a build without it, a port that says so.
std::unique_ptr<Port> makeFtdiPort(const FtdiSelection& selection);
bool ftdiInThisBuild();

// The vendor library loaded at run time; all of its devices, or device N only.
// `libraryPath` empty: the library's usual names.
std::unique_ptr<Port> makeD2xxPort(std::optional<uint32_t> onlyIndex,
                                   const std::string& libraryPath = {});

// The built-in simulated JIG, one device, from its option text ("jig3,state=DIR").
std::unique_ptr<Port> makeSimPort(const std::string& options, std::string& error);
// The same port around a simulated JIG the caller also keeps (tests look into it).
std::unique_ptr<Port> makeSimPort(std::shared_ptr<sim::SimDevice> sim, const std::string& options);

}  // namespace zjig
