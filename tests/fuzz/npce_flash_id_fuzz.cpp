// SPDX-License-Identifier: GPL-3.0-or-later
// The answer to the Nuvoton flash identification, whatever the JIG sent.
#include <cstddef>
#include <cstdint>

#include "npce/npce_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto answer = zjig::npce::readFlashId(data, size);
    // Two hex digits per byte shown, never more than three bytes.
    if (answer.shown.size() != 2 * (size < 3 ? size : 3)) __builtin_trap();
    if (answer.accepted && size != 4) __builtin_trap();
    return 0;
}
