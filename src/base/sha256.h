// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 of a dump or an image, so that a technician can tell two files
// apart (or prove them equal) by a line in a support request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zjig {

class Sha256 {
  public:
    Sha256();
    void update(const uint8_t* bytes, size_t count);
    // The digest of everything given so far; the object is spent afterwards.
    std::array<uint8_t, 32> finish();
    // The digest as 64 lower-case hex digits, as sha256sum prints it.
    std::string finishHex();

  private:
    void block(const uint8_t* p);

    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes given
};

std::string sha256Hex(const uint8_t* bytes, size_t count);

}  // namespace zjig
