// SPDX-License-Identifier: GPL-3.0-or-later
#include "edid/edid_image.h"

#include <algorithm>

#include "base/hex_text.h"
#include "jiglink/identity.h"

namespace zjig::edid {

namespace {

// Each hex view line covers 16 bytes, so a 256-byte image gives 16 data lines.
constexpr size_t kBytesPerLine = 16;
constexpr size_t kBaseBlockSize = 128;
// The fixed eight-byte pattern that summarize() compares with the first bytes of the image to set
// headerPresent.
constexpr std::array<uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kManufacturerAt = 8;
constexpr size_t kProductCodeAt = 10;

// A manufacturer letter is five bits, 1 for 'A' up to 26 for 'Z'.
std::optional<char> manufacturerLetter(unsigned code) {
    // Codes 0 and 27 to 31 fit in five bits but are not letters, so they give no letter, and the
    // summary then shows the raw bits instead of a name.
    if (code < 1 || code > 26) return std::nullopt;
    return static_cast<char>('A' + code - 1);
}

}  // namespace

std::vector<std::string> hexViewLines(const EepromImage& image) {
    std::vector<std::string> lines;
    // One empty line plus one line per 16 bytes: 256 bytes reserve 17 lines.
    lines.reserve(1 + image.size() / kBytesPerLine);
    lines.emplace_back();
    for (size_t at = 0; at < image.size(); at += kBytesPerLine) {
        std::string line = ":";
        std::string chars;
        // The inner loop reads 16 bytes from each start without checking the end, so the image
        // size must be a multiple of 16.
        for (size_t i = at; i < at + kBytesPerLine; ++i) {
            line += ' ';
            line += upperHex(image[i], 2);
            const char c = PrintableChar(image[i]);
            // A byte that PrintableChar turns into a blank is shown as '.', so the character
            // column always stays 16 wide.
            chars += c == ' ' ? '.' : c;
        }
        lines.push_back(line + ' ' + chars);
    }
    return lines;
}

EepromStatus statusOf(uint8_t first, uint8_t second) {
    // Both bytes must match in order; any other pair, a swapped one included, is Other.
    if (first == kStatusOk[0] && second == kStatusOk[1]) return EepromStatus::Ok;
    if (first == kStatusError[0] && second == kStatusError[1]) return EepromStatus::Error;
    return EepromStatus::Other;
}

EepromImage imageFromFile(const std::vector<uint8_t>& bytes) {
    EepromImage image;
    // The image is filled with the pad byte first, so a 100-byte file gives bytes 0-99 from the
    // file and 100-255 as padding, and bytes of a longer file past the image are dropped.
    image.fill(kPadByte);
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return image;
}

EdidSummary summarize(const EepromImage& image) {
    EdidSummary s;
    s.headerPresent = std::equal(kHeader.begin(), kHeader.end(), image.begin());
    unsigned sum = 0;
    // The sum runs in unsigned and keeps only its low 8 bits, which is the sum modulo 256: a total
    // of 0x3F00 is valid, and 0x3F05 is shown as "05h".
    for (size_t i = 0; i < kBaseBlockSize; ++i) sum += image[i];
    s.baseBlockSum = static_cast<uint8_t>(sum);
    s.checksumValid = s.baseBlockSum == 0;
    // High byte first: the bits 0x0421 split into 1, 1, 1 and give "AAA".
    s.manufacturerBits =
        static_cast<uint16_t>(image[kManufacturerAt] << 8 | image[kManufacturerAt + 1]);
    // Bit 15 is reserved (zero); bits 14-10, 9-5 and 4-0 are the three letters.
    const auto a = manufacturerLetter(s.manufacturerBits >> 10 & 0x1F);
    const auto b = manufacturerLetter(s.manufacturerBits >> 5 & 0x1F);
    const auto c = manufacturerLetter(s.manufacturerBits & 0x1F);
    // A set reserved bit or any code that is not a letter leaves manufacturer empty.
    if (!(s.manufacturerBits & 0x8000) && a && b && c) s.manufacturer = std::string{*a, *b, *c};
    // Low byte first: bytes 0x34 then 0x12 give 0x1234.
    s.productCode = static_cast<uint16_t>(image[kProductCodeAt + 1] << 8 | image[kProductCodeAt]);
    return s;
}

std::string summaryText(const EdidSummary& s) {
    std::string text = "EDID header: ";
    text += s.headerPresent ? "present" : "missing";
    text += "\nChecksum of bytes 0-127: ";
    text += s.checksumValid ? "valid"
                            : "wrong (they sum to " + upperHex(s.baseBlockSum, 2) + "h, not 00h)";
    text += "\nManufacturer: ";
    text +=
        s.manufacturer ? *s.manufacturer : upperHex(s.manufacturerBits, 4) + "h, not three letters";
    text += "\nProduct code: " + upperHex(s.productCode, 4) + "h";
    return text;
}

}  // namespace zjig::edid
