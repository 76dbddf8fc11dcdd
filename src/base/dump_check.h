// SPDX-License-Identifier: GPL-3.0-or-later
// A look at every dump and every image before it is trusted: its size, its
// SHA-256, and the signs of a read that went wrong. In-circuit reads through
// clips and flat cables fail quietly: a chip that is not powered or not
// reached reads all FFh or all 00h, an open data line repeats one short
// pattern, an open address line reads the same half twice. Each sign is
// named with its likely cause, so that the technician checks the cable
// before trusting the dump as a backup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ui_port.h"

namespace zjig {

// What the bytes are: the wording of the warnings follows it.
enum class DumpSource {
    Read,   // just read from the chip
    Image,  // about to be written to the chip
    File,   // a file on disk, as `zjig inspect` looks at it
};

struct DumpCheck {
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    std::vector<std::string> warnings;
    // What the content is, in one line ("Content: ITE, e-flash signature at
    // 0x00080, ..."); empty for a file too large to look at whole.
    std::string verdict;

    // "131072 bytes, SHA-256 <64 hex digits>"
    std::string summary() const;
};

// `chipSize` is the chip's size in bytes, 0 when it is not known.
DumpCheck checkDump(const uint8_t* bytes, size_t size, uint64_t chipSize, DumpSource source);
inline DumpCheck checkDump(const std::vector<uint8_t>& bytes, uint64_t chipSize,
                           DumpSource source) {
    return checkDump(bytes.data(), bytes.size(), chipSize, source);
}

// What a block holds, for the map of the flash: Blank (all FFh), Zero (all
// 00h) or Data. An empty block is NotYet.
BlockFill blockFill(const uint8_t* bytes, size_t size);

// The largest file looked at whole; a larger one gets its size and SHA-256
// only (no chip this program reads is near it).
inline constexpr size_t kMaxCheckedBytes = size_t{64} << 20;

// A file on disk, read in bounded memory. Returns an empty text on success,
// else why the file could not be read ("PATH: reason").
std::string checkDumpFile(const std::string& path, uint64_t chipSize, DumpSource source,
                          DumpCheck& out);

}  // namespace zjig
