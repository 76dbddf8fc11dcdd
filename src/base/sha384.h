// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-384 of a short piece of an image: the MEC152x and MEC172x boot ROMs
// keep the SHA-384 of their SPI header inside the header itself, so whether
// the header is whole can be told without the maker's keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zjig {

std::array<uint8_t, 48> sha384(const uint8_t* bytes, size_t count);

}  // namespace zjig
