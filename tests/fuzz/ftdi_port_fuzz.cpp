// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an `ftdi` port on any input: it is refused with a reason or
// makes a port; a port describes itself as a text that makes the same port
// again (its USB id written out in full), and a refused text never makes one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "jiglink/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zjig;
    const std::string spec = "ftdi" + std::string(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto port = makePort(spec, error);
    if (!port) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    // "ftdiX..." that is not "ftdi" or "ftdi:..." is another kind's text.
    const std::string described = port->describe();
    FUZZ_CHECK(described.rfind("ftdi", 0) == 0);
    std::string again;
    const auto second = makePort(described, again);
    FUZZ_CHECK(second);
    FUZZ_CHECK(second->describe() == described);
    return 0;
}
