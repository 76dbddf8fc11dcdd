// SPDX-License-Identifier: GPL-3.0-or-later
// Small images built from the published layouts of each family (no vendor
// firmware in the repository): an ITE image with its e-flash signature and
// PRJ/VER strings, an NPCX header with its CRCs, MEC boot-ROM, MEC1322 and
// MEC16xx layouts, ENE hints, an EDID with one extension, and a vendor
// update container around the ITE image. Tag CRCs are the values the
// makers' packing scripts give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "base/sha384.h"

namespace zjig::test {

using Image = std::vector<uint8_t>;

// Data that none of the layouts mistakes for its own.
inline Image filler(size_t size) {
    Image image(size);
    uint32_t x = 12345;
    for (auto& b : image) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    image[0] = 0x11;  // no 8051 long jump
    return image;
}

inline void put(Image& image, size_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}
inline void putText(Image& image, size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + at);
}
inline void put32(Image& image, size_t at, uint32_t v) {
    put(image, at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// The NPCX booter's CRC, bit by bit as its packing tool describes it.
inline uint32_t booterCrc(const uint8_t* p, size_t count) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    uint32_t out = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (crc >> bit & 1) out |= 1u << (31 - bit);
    return out;
}

// --- the images -------------------------------------------------------------

inline Image iteImage() {
    Image image = filler(131072);
    put(image, 0x80,
        {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA4, 0x95, 0x85, 0x12, 0x5A, 0x5A, 0xAA, 0x00, 0x55,
         0x55});
    putText(image, 0x1000, "PRJ:N850HP6$VER: 1.07.04$DATE:2019/03/14$");
    putText(image, 0x2000, std::string("ITE EC-V14.6") + '\0');
    return image;
}

constexpr size_t kNpcxAt = 0x100;
constexpr uint32_t kNpcxLength = 0x1000;

inline void sealNpcx(Image& image) {
    const uint8_t* h = image.data() + kNpcxAt;
    put32(image, kNpcxAt + 56, booterCrc(h, 56));
    put32(image, kNpcxAt + 60, booterCrc(h + 64, kNpcxLength));
}

inline Image npcxImage() {
    Image image = filler(131072);
    put(image, kNpcxAt, {0x5E, 0x4D, 0x3B, 0x2A, 0x1E, 0xAB, 0x04, 0x03, 0x02});
    put32(image, kNpcxAt + 9, 0x10090000);
    put32(image, kNpcxAt + 13, 0x10090169);
    put32(image, kNpcxAt + 17, 0);
    put32(image, kNpcxAt + 21, kNpcxLength - 1);
    put32(image, kNpcxAt + 25, kNpcxLength);
    image[kNpcxAt + 29] = 0x0F;
    std::fill(image.begin() + kNpcxAt + 30, image.begin() + kNpcxAt + 56, 0);
    sealNpcx(image);
    return image;
}

// MEC172x: tags at 0 for a header at 0x1000 (10 00 00, CRC-8 F7h as the
// packing script makes it), a 320-byte header version 03h.
constexpr size_t kPhcmAt = 0x1000;

inline void sealMec172x(Image& image) {
    const auto digest = sha384(image.data() + kPhcmAt, 0xB0);
    put(image, kPhcmAt + 0xB0, std::vector<uint8_t>(digest.begin(), digest.end()));
}

inline Image mec172xImage() {
    Image image = filler(262144);
    put(image, 0, {0x10, 0x00, 0x00, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF});
    std::fill(image.begin() + kPhcmAt, image.begin() + kPhcmAt + 0x140, 0);
    put(image, kPhcmAt, {'P', 'H', 'C', 'M', 0x03, 0x00, 0x38, 0x01});
    put32(image, kPhcmAt + 0x08, 0xC0000);
    put32(image, kPhcmAt + 0x0C, 0xC0101);
    put(image, kPhcmAt + 0x10, {0x20, 0x00});  // 32 units of 128 bytes
    put32(image, kPhcmAt + 0x14, 0x140);
    sealMec172x(image);
    return image;
}

inline Image mec170xImage() {
    Image image = filler(262144);
    put(image, 0, {0x10, 0x00, 0x00, 0xF7});
    std::fill(image.begin() + kPhcmAt, image.begin() + kPhcmAt + 0x80, 0);
    put(image, kPhcmAt, {'P', 'H', 'C', 'M', 0x00, 0x05, 0x00, 0x01});
    put32(image, kPhcmAt + 0x08, 0xE0000);
    put32(image, kPhcmAt + 0x0C, 0xE0101);
    put(image, kPhcmAt + 0x10, {0x40, 0x00});  // 64 units of 64 bytes
    put32(image, kPhcmAt + 0x14, 0x80);
    Sha256 sha;
    sha.update(image.data() + kPhcmAt, 0x40);
    const auto digest = sha.finish();
    put(image, kPhcmAt + 0x40, std::vector<uint8_t>(digest.begin(), digest.end()));
    return image;
}

// MEC1322: the top 256 KB of a 4 MB flash; the header at flash 0x3E0000
// (file 0x20000), the tag 256 bytes before the end (00 3E 00, CRC-8 7Ah).
inline Image mec1322Image() {
    Image image = filler(262144);
    put(image, 0x20000, {'C', 'S', 'M', 'S', 0x00, 0x00, 0x01, 0x01});
    put32(image, 0x20008, 0x100000);
    put32(image, 0x2000C, 0x100101);
    put(image, 0x20010, {0x00, 0x02, 0x00, 0x00});  // 512 units of 64 bytes
    put32(image, 0x20014, 0x240);
    put(image, 262144 - 256, {0x00, 0x3E, 0x00, 0x7A});
    return image;
}

inline void sealOuter(Image& image) {
    uint16_t sum = 0;
    for (size_t i = 0; i + 2 < image.size(); i += 2) sum += uint16_t(image[i] << 8 | image[i + 1]);
    const uint16_t closing = uint16_t(-sum);
    image[image.size() - 2] = uint8_t(closing >> 8);
    image[image.size() - 1] = uint8_t(closing);
}

inline Image mec16xxImage() {
    Image image = filler(196608);
    putText(image, 0x240, std::string("G2HT35WW") + '\0');
    putText(image, 0x268, std::string("Copyright (C) 2012 made-up EC firmware") + '\0');
    sealOuter(image);
    return image;
}

inline Image eneImage() {
    Image image = filler(131072);
    put(image, 0, {0x02, 0x01, 0x00});
    putText(image, 0x3FFF, std::string("\0KB9012 VER 1.02 test", 21) + '\0');
    return image;
}

inline void sealEdid(Image& image, size_t block) {
    unsigned sum = 0;
    for (size_t i = 0; i < 127; ++i) sum += image[block * 128 + i];
    image[block * 128 + 127] = static_cast<uint8_t>(-sum);
}

inline Image edidImage() {
    Image image(256, 0x00);
    put(image, 0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    put(image, 8, {0x06, 0xAF, 0x3D, 0x24, 0x00, 0x00, 0x00, 0x00, 12, 25, 1, 4});
    // 1920x1080, 138.50 MHz, 160 and 31 blank.
    put(image, 54, {0x1A, 0x36, 0x80, 0xA0, 0x70, 0x38, 0x1F, 0x40});
    put(image, 72, {0x00, 0x00, 0x00, 0xFC, 0x00});
    putText(image, 77, "B140HAN01.3\n ");
    put(image, 90, {0x00, 0x00, 0x00, 0xFE, 0x00});
    putText(image, 95, "AUO\n         ");
    image[126] = 1;
    sealEdid(image, 0);
    put(image, 128, {0x02, 0x03, 0x04, 0x00});
    sealEdid(image, 1);
    return image;
}

inline Image containerImage() {
    Image image = filler(0x100);
    putText(image, 0x40, "$_IFLASH_BIOSIMG");
    put32(image, 0x50, 0x40);
    put32(image, 0x54, 0x20);
    putText(image, 0x80, "$_IFLASH_EC_IMG_");
    put32(image, 0x90, 131072);
    put32(image, 0x94, 131072);
    image.resize(0x98);
    const Image ec = iteImage();
    image.insert(image.end(), ec.begin(), ec.end());
    return image;
}

}  // namespace zjig::test
