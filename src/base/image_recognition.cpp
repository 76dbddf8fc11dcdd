// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/image_recognition.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>

#include "base/hex_text.h"
#include "base/sha256.h"
#include "base/sha384.h"

namespace zjig {

namespace {

// --- reading the bytes ---------------------------------------------------

struct Bytes {
    const uint8_t* p;
    size_t size;

    // Checking offset first and then comparing count with size - offset means offset + count is
    // never computed, so it cannot overflow; with size 100, has(90, 20) is false.
    bool has(uint64_t offset, uint64_t count) const {
        return offset <= size && count <= size - offset;
    }
    bool matches(uint64_t offset, const void* what, size_t count) const {
        return has(offset, count) && std::memcmp(p + offset, what, count) == 0;
    }
    // le16 and le32 read without bounds checks; every caller first makes sure the bytes are
    // present with has() or a size test.
    uint16_t le16(uint64_t at) const { return uint16_t(p[at] | p[at + 1] << 8); }
    uint32_t le32(uint64_t at) const {
        return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
               uint32_t(p[at + 3]) << 24;
    }
    // Where `what` first occurs at or after `from`, or size when nowhere.
    size_t find(size_t from, std::string_view what) const {
        // An empty `what`, or a start at or past the end, returns size, which callers read as "not
        // found".
        if (from >= size || what.empty()) return size;
        const uint8_t* end = p + size;
        const uint8_t* at = std::search(p + from, end, what.begin(), what.end(),
                                        [](uint8_t a, char b) { return a == uint8_t(b); });
        return size_t(at - p);
    }
};

std::string address(uint64_t value) { return "0x" + upperHex(static_cast<uint32_t>(value), 5); }
std::string range(uint64_t first, uint64_t count) {
    // The range ends at the last byte that count covers: range(0x40, 16) gives "0x00040-0x0004F";
    // a count of 0 shows first twice.
    return address(first) + "-" + address(first + (count ? count - 1 : 0));
}
std::string hex8(uint8_t value) { return upperHex(value, 2) + "h"; }
std::string hex16(uint16_t value) { return upperHex(value, 4) + "h"; }
std::string hex32(uint32_t value) { return upperHex(value, 8) + "h"; }

// Printable means ASCII 20h to 7Eh, so tabs, line ends and bytes from 80h up all end a text run.
bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

// The printable text that starts at `at`, up to the first byte that is not
// printable or is `stop`, at most `limit` characters.
std::string runAt(const Bytes& b, uint64_t at, size_t limit, int stop = -1) {
    std::string text;
    // The default stop of -1 never equals a byte, which is promoted to 0..255, so only a
    // non-printable byte or the limit ends the run.
    for (uint64_t i = at; i < b.size && text.size() < limit && printable(b.p[i]) && b.p[i] != stop;
         ++i)
        text += static_cast<char>(b.p[i]);
    return text;
}

// The printable text that starts at `at` and ends right before
// `terminator`; nothing when it is longer than `limit` or not ended so.
std::string terminatedAt(const Bytes& b, uint64_t at, size_t limit, uint8_t terminator) {
    // Reading limit + 1 characters lets an overlong text show as too long instead of being cut to
    // fit: with a limit of 64, a 65-character run gives an empty result.
    const std::string text = runAt(b, at, limit + 1, terminator);
    if (text.size() > limit || !b.has(at + text.size(), 1) || b.p[at + text.size()] != terminator)
        return {};
    return text;
}

// Each check is recorded in the order it is made, and verdict() lists failed checks in that same
// order.
void addCheck(ImageContent& c, std::string what, bool pass, std::string detail = {}) {
    c.checks.push_back(
        {std::move(what), pass ? CheckOutcome::Pass : CheckOutcome::Fail, std::move(detail)});
}
void addNotChecked(ImageContent& c, std::string what, std::string why) {
    c.checks.push_back({std::move(what), CheckOutcome::NotChecked, std::move(why)});
}
void addField(ImageContent& c, std::string name, std::string value) {
    c.fields.push_back({std::move(name), std::move(value)});
}

std::string storedComputed(const std::string& stored, const std::string& computed) {
    return "stored " + stored + ", computed " + computed;
}

// --- EDID ----------------------------------------------------------------

constexpr size_t kEdidBlock = 128;
constexpr uint8_t kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The 128 bytes are summed modulo 256; a correct EDID block sums to 00h. The caller must make sure
// the whole block is in the file.
uint8_t blockSum(const Bytes& b, size_t block) {
    unsigned sum = 0;
    for (size_t i = 0; i < kEdidBlock; ++i) sum += b.p[block * kEdidBlock + i];
    return static_cast<uint8_t>(sum);
}

// Bytes 0 and 7 are 00h and at most one of the six FFh is off: an EDID with
// a header byte spoilt is still told as one (and its header check fails);
// an erased or zeroed EEPROM is not.
bool looksLikeEdid(const Bytes& b) {
    if (!b.has(0, 8) || b.p[0] != 0x00 || b.p[7] != 0x00) return false;
    int off = 0;
    // Counts the header bytes 1 to 6 that are not FFh: 00 FF FF FE FF FF FF 00 gives 1 and is
    // still taken as an EDID.
    for (int i = 1; i < 7; ++i) off += b.p[i] != 0xFF;
    return off <= 1;
}

std::string edidText(const Bytes& b, size_t at) {
    // 13 bytes, ended by 0Ah and padded with 20h.
    std::string text;
    // No bounds check is needed here: descriptors start at 54 to 108, so text runs from 59 to at
    // most 125, inside the base block that was already checked.
    for (size_t i = at; i < at + 13; ++i) {
        if (b.p[i] == 0x0A) break;
        text += printable(b.p[i]) ? static_cast<char>(b.p[i]) : '.';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void decodeDetailedTiming(ImageContent& c, const Bytes& b, size_t at) {
    // The pixel clock is in 10 kHz units; each active and blank count has 12 bits, its low byte on
    // its own and its top four bits in a nibble of byte 4 or 7.
    const unsigned clock = b.le16(at);  // in 10 kHz
    const unsigned hActive = b.p[at + 2] | (b.p[at + 4] & 0xF0) << 4;
    const unsigned hBlank = b.p[at + 3] | (b.p[at + 4] & 0x0F) << 8;
    const unsigned vActive = b.p[at + 5] | (b.p[at + 7] & 0xF0) << 4;
    const unsigned vBlank = b.p[at + 6] | (b.p[at + 7] & 0x0F) << 8;
    std::string text = std::to_string(hActive) + "x" + std::to_string(vActive);
    const uint64_t total = uint64_t(hActive + hBlank) * (vActive + vBlank);
    if (total != 0) {
        // Worked example: clock 14850, 1920+280 by 1080+45 gives a total of 2475000, and
        // 14850*10^7/2475000 = 60000 mHz, shown as "60.0 Hz".
        const uint64_t milliHz = uint64_t(clock) * 10000 * 1000 / total;
        text += " at " + std::to_string(milliHz / 1000) + "." +
                std::to_string(milliHz % 1000 / 100) + " Hz";
    }
    // A clock of 14850 shows as 148 then 5 then 0, that is "148.50 MHz", so the hundredths keep
    // their leading zero.
    text += ", pixel clock " + std::to_string(clock / 100) + "." +
            std::to_string(clock % 100 / 10) + std::to_string(clock % 10) + " MHz";
    addField(c, "preferred timing", text);
}

ImageContent recogniseEdid(const Bytes& b) {
    ImageContent c;
    c.family = ImageFamily::Edid;
    c.name = "EDID";
    c.where = "header at " + address(0);
    c.marks.push_back({0, 8, "EDID header"});
    // This check is made even for a header that looksLikeEdid let through with one byte off, so
    // such a header shows as a failed check.
    addCheck(c, "header 00 FF FF FF FF FF FF 00 at 0x00000", b.matches(0, kEdidHeader, 8));
    // Nothing past the header is read from a file shorter than one block; the summary says why.
    if (!b.has(0, kEdidBlock)) {
        addCheck(c, "base block of 128 bytes", false,
                 "the file ends after " + std::to_string(b.size) + " bytes");
        c.summary = "base block cut short";
        return c;
    }
    // The manufacturer ID is big-endian: three 5-bit letter codes, 1 for A to 26 for Z, with bit
    // 15 clear; 0421h gives "AAA".
    const uint16_t maker = uint16_t(b.p[8] << 8 | b.p[9]);
    std::string letters;
    for (int shift : {10, 5, 0}) {
        const unsigned code = maker >> shift & 0x1F;
        // Codes 0 and 27-31 add no letter, so a shorter result marks the ID as invalid.
        if (code >= 1 && code <= 26) letters += static_cast<char>('A' + code - 1);
    }
    const bool lettersValid = letters.size() == 3 && !(maker & 0x8000);
    addField(c, "manufacturer",
             lettersValid ? letters : "not three letters (" + hex16(maker) + ")");
    const uint16_t product = b.le16(10);
    addField(c, "product code", hex16(product) + " (" + std::to_string(product) + ")");
    const uint32_t serial = b.le32(12);
    addField(c, "serial number", serial ? std::to_string(serial) : "none (0)");
    const unsigned week = b.p[16];
    // The year byte counts from 1990. A week of FFh marks a model year; weeks 1 to 54 are shown;
    // any other week, 0 among them, shows the year alone.
    const unsigned year = 1990u + b.p[17];
    addField(c, "made",
             week == 0xFF ? "model year " + std::to_string(year)
             : week >= 1 && week <= 54
                 ? "week " + std::to_string(week) + " of " + std::to_string(year)
                 : "year " + std::to_string(year));
    addField(c, "EDID version", std::to_string(b.p[18]) + "." + std::to_string(b.p[19]));
    std::string name;
    // Four 18-byte descriptors at 54, 72, 90 and 108. One that starts 00 00 carries a tag at byte
    // 3 and text from byte 5; only the first descriptor is decoded as a timing when it does not
    // start so.
    for (size_t d = 54; d < 126; d += 18) {
        if (b.p[d] == 0 && b.p[d + 1] == 0) {
            const uint8_t tag = b.p[d + 3];
            if (tag == 0xFC) {
                name = edidText(b, d + 5);
                addField(c, "monitor name", name);
            } else if (tag == 0xFF) {
                addField(c, "serial text", edidText(b, d + 5));
            } else if (tag == 0xFE) {
                addField(c, "text", edidText(b, d + 5));
            }
        } else if (d == 54) {
            decodeDetailedTiming(c, b, d);
        }
    }
    const unsigned extensions = b.p[126];
    addField(c, "extension blocks", std::to_string(extensions));
    const size_t blocksHeld = b.size / kEdidBlock;
    // Blocks 0 to the extension count inclusive: a byte 126 of 1 checks blocks 0 and 1.
    for (size_t block = 0; block <= extensions; ++block) {
        const std::string what = "block " + std::to_string(block) + " checksum (bytes " +
                                 range(block * kEdidBlock, kEdidBlock) + " sum to 00h)";
        // A file that ends before a named extension gives one failed check and stops; blocksHeld
        // is at least 1 here, so blocksHeld - 1 cannot wrap.
        if (block >= blocksHeld) {
            addCheck(c, "extension count " + std::to_string(extensions), false,
                     "the file ends after block " + std::to_string(blocksHeld - 1));
            break;
        }
        const uint8_t sum = blockSum(b, block);
        const uint8_t stored = b.p[block * kEdidBlock + 127];
        // The right byte 127 is the stored byte minus the sum modulo 256: with a sum of 03h and
        // 10h stored, 0Dh makes the block sum to 00h.
        addCheck(c, what, sum == 0,
                 sum == 0 ? "byte 127 is " + hex8(stored)
                          : "sum " + hex8(sum) + "; byte 127 is " + hex8(stored) + ", should be " +
                                hex8(static_cast<uint8_t>(stored - sum)));
    }
    c.summary = (lettersValid ? letters : std::string("unknown maker")) + " product " +
                hex16(product) + (name.empty() ? "" : " \"" + name + "\"");
    return c;
}

// --- ITE -------------------------------------------------------------------

// The 16-byte e-flash signature the ITE boot ROM looks for at a 16-byte
// aligned offset in 0x40-0xF0: six A5h, the host-bus byte (A4h eSPI, A5h
// LPC), a flag byte, 85 12 5A 5A AA, a free byte, 55 55. The flag and the
// free byte are not documented: the flag is shown, neither is checked.
constexpr uint8_t kIteLead[6] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
// Bytes 8 to 12 of the signature; byte 13 is the free byte and byte 7 the flag, so neither is
// compared.
constexpr uint8_t kIteMiddle[5] = {0x85, 0x12, 0x5A, 0x5A, 0xAA};
constexpr uint8_t kIteTail[2] = {0x55, 0x55};

// The text after `key` up to '$', as vendor ITE images carry "PRJ:...$".
std::string dollarField(const Bytes& b, std::string_view key) {
    const size_t at = b.find(0, key);
    if (at >= b.size) return {};
    return terminatedAt(b, at + key.size(), 64, '$');
}

bool recogniseIte(const Bytes& b, ImageContent& c) {
    size_t at = 0;
    // Tries the 13 aligned slots 0x40 to 0xF0 and keeps the first that holds six A5h and all 16
    // signature bytes; a slot is never 0, so 0 can mean "none".
    for (size_t slot = 0x40; slot <= 0xF0; slot += 16)
        if (b.matches(slot, kIteLead, sizeof kIteLead) && b.has(slot, 16)) {
            at = slot;
            break;
        }
    if (at == 0) return false;
    c.family = ImageFamily::Ite;
    c.name = "ITE";
    c.where = "e-flash signature at " + address(at);
    c.marks.push_back({at, 16, "ITE e-flash signature"});
    std::string wrong;
    // Every byte that differs is collected into one detail text, so a single check reports all of
    // them.
    for (size_t i = 0; i < sizeof kIteMiddle; ++i)
        if (b.p[at + 8 + i] != kIteMiddle[i])
            wrong += (wrong.empty() ? "" : ", ") + address(at + 8 + i) + " is " +
                     hex8(b.p[at + 8 + i]) + " not " + hex8(kIteMiddle[i]);
    for (size_t i = 0; i < sizeof kIteTail; ++i)
        if (b.p[at + 14 + i] != kIteTail[i])
            wrong += (wrong.empty() ? "" : ", ") + address(at + 14 + i) + " is " +
                     hex8(b.p[at + 14 + i]) + " not 55h";
    addCheck(c, "e-flash signature bytes A5x6 .. .. 85 12 5A 5A AA .. 55 55 at " + range(at, 16),
             wrong.empty(), wrong);
    const uint8_t bus = b.p[at + 6];
    const char* busName = bus == 0xA4 ? "eSPI" : bus == 0xA5 ? "LPC" : nullptr;
    addCheck(c, "host-bus byte at " + address(at + 6) + " is A4h (eSPI) or A5h (LPC)",
             busName != nullptr, hex8(bus));
    addField(
        c, "host bus",
        busName ? std::string(busName) + " (" + hex8(bus) + ")" : "unknown (" + hex8(bus) + ")");
    addField(c, "flag byte", hex8(b.p[at + 7]));
    // Each key is looked up at its first place anywhere in the file; its value is at most 64
    // printable characters that must end in '$', otherwise it is left empty.
    const std::string project = dollarField(b, "PRJ:");
    std::string version = dollarField(b, "VER:");
    // Leading blanks are dropped; when the version is all blanks, find_first_not_of gives npos and
    // the erase empties it.
    version.erase(0, version.find_first_not_of(' '));
    const std::string date = dollarField(b, "DATE:");
    if (!project.empty()) addField(c, "project (PRJ)", project);
    if (!version.empty()) addField(c, "version (VER)", version);
    if (!date.empty()) addField(c, "date (DATE)", date);
    if (const size_t ec = b.find(0, "ITE EC-V"); ec < b.size)
        addField(c, "ITE string at " + address(ec), runAt(b, ec, 64));
    // The summary holds the project and the version only when they were found; with neither it
    // stays empty.
    if (!project.empty()) c.summary = "project " + project;
    if (!version.empty())
        c.summary += (c.summary.empty() ? "" : ", ") + std::string("version ") + version;
    return true;
}

// --- Nuvoton NPCX ----------------------------------------------------------

// The 64-byte firmware header the NPCX booter reads (all fields little-endian,
// packed): anchor 2A3B4D5Eh; extended anchor AB1Eh (header CRC on) or 54E1h
// (off); SPI clock; SPI read mode; error-detection configuration (bit 1 on,
// bit 0: 0 CRC-32, 1 checksum); load address; entry point; error-detection
// start and end, relative to the firmware after the header, end included;
// firmware length; flash size code; 26 reserved; header CRC over bytes 0-55;
// firmware CRC or checksum.
constexpr uint8_t kNpcxAnchor[4] = {0x5E, 0x4D, 0x3B, 0x2A};
constexpr size_t kNpcxHeader = 64;
constexpr uint16_t kNpcxHeaderCrcOn = 0xAB1E;
constexpr uint16_t kNpcxHeaderCrcOff = 0x54E1;

// The booter's CRC-32: the reflected 04C11DB7h polynomial from FFFFFFFFh,
// no final inversion, the result's bits in reverse order.
uint32_t npcxCrc(const uint8_t* p, size_t count) {
    // The table is built once, on the first call, from the reflected polynomial EDB88320h; a
    // function-local static is initialised once even with several threads.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i;
            for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            t[i] = crc;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
    uint32_t reversed = 0;
    // The booter's form: no final inversion, and the 32 bits of the register are put in reverse
    // order.
    for (int bit = 0; bit < 32; ++bit) reversed |= ((crc >> bit) & 1u) << (31 - bit);
    return reversed;
}

bool recogniseNpcx(const Bytes& b, ImageContent& c) {
    size_t at = b.size;
    // Each anchor that has a full 64-byte header after it is tried in turn. The first with a valid
    // extended anchor wins; otherwise the first full one is used. The scan stops at an anchor too
    // near the end.
    for (size_t from = 0; from < b.size;) {
        const size_t found = b.find(from, {reinterpret_cast<const char*>(kNpcxAnchor), 4});
        if (found >= b.size || !b.has(found, kNpcxHeader)) break;
        const uint16_t ext = b.le16(found + 4);
        if (at == b.size) at = found;  // the first, should none be better
        if (ext == kNpcxHeaderCrcOn || ext == kNpcxHeaderCrcOff) {
            at = found;
            break;
        }
        from = found + 1;
    }
    // at is still the file size when no anchor had a full header after it.
    if (at >= b.size) return false;
    c.family = ImageFamily::Npcx;
    c.name = "Nuvoton NPCX";
    c.where = "firmware header at " + address(at);
    c.marks.push_back({at, kNpcxHeader, "NPCX firmware header"});
    const uint16_t ext = b.le16(at + 4);
    const uint8_t detect = b.p[at + 8];
    // Field offsets as the layout above gives them: detect 8, load 9, entry 13, range 17 and 21,
    // length 25, flash code 29; the header CRC lies at 56 and the firmware check at 60.
    const uint32_t load = b.le32(at + 9), entry = b.le32(at + 13);
    const uint32_t detectStart = b.le32(at + 17), detectEnd = b.le32(at + 21);
    const uint32_t length = b.le32(at + 25);
    const uint8_t flash = b.p[at + 29];
    addField(c, "load address", hex32(load));
    addField(c, "entry point", hex32(entry));
    addField(c, "firmware length", std::to_string(length) + " bytes");
    // Only the five size codes listed are named; any other code is shown as unknown.
    const char* flashText = flash == 0x01   ? "1 MB"
                            : flash == 0x03 ? "2 MB"
                            : flash == 0x07 ? "4 MB"
                            : flash == 0x0F ? "8 MB"
                            : flash == 0x1F ? "16 MB"
                                            : nullptr;
    addField(c, "flash size",
             flashText ? std::string(flashText) + " (" + hex8(flash) + ")"
                       : "unknown code " + hex8(flash));
    addField(c, "SPI clock, read mode", hex8(b.p[at + 6]) + ", " + hex8(b.p[at + 7]));

    addCheck(c, "extended anchor at " + address(at + 4) + " is AB1Eh or 54E1h",
             ext == kNpcxHeaderCrcOn || ext == kNpcxHeaderCrcOff, hex16(ext));
    const std::string headerWhat =
        "header CRC-32 of " + range(at, 56) + " against " + address(at + 56);
    // Only AB1Eh has the header CRC computed; 54E1h or any other value leaves it unchecked, and an
    // invalid value has already failed the check above.
    if (ext == kNpcxHeaderCrcOn) {
        const uint32_t stored = b.le32(at + 56), computed = npcxCrc(b.p + at, 56);
        addCheck(c, headerWhat, stored == computed, storedComputed(hex32(stored), hex32(computed)));
    } else {
        addNotChecked(c, headerWhat, "the extended anchor turns the header CRC off");
    }
    const uint64_t firmware = at + kNpcxHeader;
    // This cannot wrap: the chosen anchor had a full 64-byte header, so firmware is at most the
    // file size.
    const uint64_t held = b.size - firmware;
    addCheck(
        c, "firmware length fits the file", length <= held,
        std::to_string(length) + " bytes named, " + std::to_string(held) + " after the header");
    const std::string imageWhat = "firmware " + std::string(detect & 1 ? "checksum" : "CRC-32") +
                                  " of " + address(firmware + detectStart) + "-" +
                                  address(firmware + uint64_t(detectEnd)) + " against " +
                                  address(at + 60);
    if (!(detect & 0x02)) {
        addNotChecked(c, imageWhat,
                      "the header turns the firmware check off (" + hex8(detect) + ")");
    } else if (detectEnd < detectStart ||
               !b.has(firmware + detectStart, uint64_t(detectEnd) - detectStart + 1)) {
        addCheck(c, imageWhat, false, "the range lies beyond the file");
    } else {
        const uint8_t* p = b.p + firmware + detectStart;
        const size_t count = size_t(detectEnd) - detectStart + 1;
        uint32_t computed = 0;
        // With bit 0 set the value is a 32-bit sum of bytes that wraps; with it clear it is the
        // booter's CRC-32.
        if (detect & 1)
            for (size_t i = 0; i < count; ++i) computed += p[i];
        else
            computed = npcxCrc(p, count);
        const uint32_t stored = b.le32(at + 60);
        addCheck(c, imageWhat, stored == computed, storedComputed(hex32(stored), hex32(computed)));
    }
    c.summary = std::to_string(length) + "-byte firmware, entry " + hex32(entry);
    return true;
}

// --- Microchip MEC ---------------------------------------------------------

// The boot ROM's tag CRC: CRC-8 (polynomial 07h) from 0, inverted with 55h.
uint8_t mecCrc8(const uint8_t* p, size_t count) {
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            // Bit by bit from the top: the register's high bit XOR the input bit decides whether
            // 07h is folded in after the shift.
            const bool top = ((crc >> 7) ^ (p[i] >> bit)) & 1;
            crc = static_cast<uint8_t>(crc << 1) ^ (top ? 0x07 : 0x00);
        }
    return crc ^ 0x55;
}

// The tag's three address bytes hold bits 31-8 of the header's flash
// address; bit 7 of the third is the chip select on the MEC1322.
uint64_t tagAddress(const Bytes& b, size_t at, bool chipSelectBit) {
    // Bytes 00 10 00 give 0x001000 shifted left by 8, that is flash address 0x100000; when asked,
    // bit 7 of the third byte is cleared first.
    const unsigned top = chipSelectBit ? b.p[at + 2] & 0x7F : b.p[at + 2];
    return (uint64_t(top) << 16 | uint64_t(b.p[at + 1]) << 8 | b.p[at]) << 8;
}

// The first 256-byte aligned `magic` in the file, or size.
size_t findAligned(const Bytes& b, std::string_view magic) {
    // Tries offsets 0, 256, 512 and so on, as long as the magic still fits in the file.
    for (size_t at = 0; b.has(at, magic.size()); at += 256)
        if (b.matches(at, magic.data(), magic.size())) return at;
    return b.size;
}

void checkPayload(ImageContent& c, const Bytes& b, uint64_t header, uint32_t offset,
                  uint64_t length) {
    // The payload offset counts from the header, not from the start of the file.
    const uint64_t start = header + offset;
    addField(c, "payload", range(start, length) + " (" + std::to_string(length) + " bytes)");
    // A zero length fails, since the header then names no payload; the detail gives the last byte
    // of the payload and of the file.
    addCheck(c, "payload lies within the file", length > 0 && b.has(start, length),
             length == 0 ? "the header names no payload"
                         : "payload ends at " + address(start + length - 1) + ", file at " +
                               address(b.size ? b.size - 1 : 0));
}

bool recogniseMecBootRom(const Bytes& b, ImageContent& c) {
    if (!b.has(0, 4)) return false;
    const uint64_t pointed = tagAddress(b, 0, false);
    // When the tag at 0 does not point at PHCM, the first aligned PHCM is used instead, and the
    // pointer check below then fails.
    size_t header = b.matches(pointed, "PHCM", 4) ? size_t(pointed) : findAligned(b, "PHCM");
    // The first 0x20 bytes of the header hold every field read before the version decides the
    // layout.
    if (header >= b.size || !b.has(header, 0x20)) return false;
    c.family = ImageFamily::MecBootRom;
    c.name = "Microchip MEC (boot-ROM header)";
    c.where = "PHCM header at " + address(header);
    c.marks.push_back({0, 4, "MEC boot-ROM tag"});
    // The CRC covers the three address bytes and is compared with the tag's fourth byte.
    const uint8_t tagCrc = mecCrc8(b.p, 3);
    addCheck(c, "tag CRC-8 at 0x00003", tagCrc == b.p[3],
             storedComputed(hex8(b.p[3]), hex8(tagCrc)));
    addCheck(c, "tag at 0x00000 points at the PHCM header", pointed == header,
             "the tag points at " + address(pointed));
    const uint8_t version = b.p[header + 4];
    addField(c, "header version", hex8(version));
    addField(c, "load address", hex32(b.le32(header + 8)));
    addField(c, "entry point", hex32(b.le32(header + 0x0C)));
    const uint16_t units = b.le16(header + 0x10);
    const uint32_t payloadOffset = b.le32(header + 0x14);
    if (version == 0x00) {
        // MEC170x: a 64-byte header, the payload size in 64-byte units, and
        // after the header 64 signature bytes: the header's SHA-256 and 32
        // zero bytes when the boot ROM's authentication is off.
        c.name = "Microchip MEC170x";
        c.marks.push_back({header, 0x40, "PHCM header"});
        checkPayload(c, b, header, payloadOffset, uint64_t(units) * 64);
        const std::string what =
            "header SHA-256 of " + range(header, 0x40) + " against " + address(header + 0x40);
        // The check needs the whole 64-byte field; only its second half being zero tells it apart
        // from an ECDSA signature.
        if (!b.has(header + 0x40, 64)) {
            addCheck(c, what, false, "the file ends inside the header signature");
        } else if (std::all_of(b.p + header + 0x60, b.p + header + 0x80,
                               [](uint8_t x) { return x == 0; })) {
            Sha256 sha;
            sha.update(b.p + header, 0x40);
            const auto digest = sha.finish();
            // The first 32 bytes of the field are compared with the SHA-256 of the 64-byte header.
            addCheck(c, what, std::memcmp(digest.data(), b.p + header + 0x40, 32) == 0,
                     "the signature field holds a SHA-256 and 32 zero bytes");
        } else {
            addNotChecked(c, what,
                          "the header carries an ECDSA signature: it needs the maker's key");
        }
    } else if (version == 0x02 || version == 0x03) {
        // MEC152x (02h) and MEC172x (03h): a 320-byte header, the payload
        // size in 128-byte units, and at 0xB0 the SHA-384 of bytes 0-0xAF,
        // whether or not the header is also signed.
        c.name = version == 0x02 ? "Microchip MEC152x" : "Microchip MEC172x";
        c.marks.push_back({header, 0x140, "PHCM header"});
        checkPayload(c, b, header, payloadOffset, uint64_t(units) * 128);
        const std::string what =
            "header SHA-384 of " + range(header, 0xB0) + " against " + address(header + 0xB0);
        // 0xE0 is 0xB0 plus the 48 digest bytes: everything the check reads.
        if (!b.has(header, 0xE0)) {
            addCheck(c, what, false, "the file ends inside the header");
        } else {
            const auto digest = sha384(b.p + header, 0xB0);
            addCheck(c, what, std::memcmp(digest.data(), b.p + header + 0xB0, 48) == 0);
        }
        addField(c, "authentication", b.p[header + 6] & 0x40 ? "on (ECDSA P-384)" : "off");
    } else {
        // Any other version gets only the tag checks; the note says so in the verdict's place.
        c.notes.push_back("PHCM header version " + hex8(version) +
                          " has no published layout here: only the tag was checked");
    }
    c.summary = "header version " + hex8(version);
    return true;
}

bool recogniseMec1322(const Bytes& b, ImageContent& c) {
    // The tag lies in the flash's last 256 bytes; an image of the flash's top
    // part ends where the flash ends, so it lies 256 bytes before the file's end.
    if (b.size < 256) return false;
    // The tag's place is fixed by the file's end; the flash address it holds still has to be
    // mapped into the file below.
    const size_t tag = b.size - 256;
    const uint64_t pointed = tagAddress(b, tag, true);
    // The tag holds a flash address; the file is the flash's top `size`
    // bytes for some flash size (a power of two).
    size_t header = b.size;
    uint64_t flashSize = 0;
    // Tries each power-of-two flash size up to 64 MB that can hold the file, which then starts at
    // flash - size. A 0x20000-byte file in a 0x40000 flash starts at 0x20000, so a tag of 0x21000
    // names file offset 0x1000. The first size that lands on CSMS wins.
    for (uint64_t flash = 1; flash <= (uint64_t{1} << 26); flash <<= 1) {
        if (flash < b.size) continue;
        const uint64_t base = flash - b.size;
        if (pointed >= base && b.matches(pointed - base, "CSMS", 4)) {
            header = size_t(pointed - base);
            flashSize = flash;
            break;
        }
    }
    // Only the loop above sets header inside the file, so this tells whether the tag itself led to
    // CSMS.
    const bool pointsAtHeader = header < b.size;
    if (!pointsAtHeader) header = findAligned(b, "CSMS");
    if (header >= b.size || !b.has(header, 0x20)) return false;
    c.family = ImageFamily::Mec1322;
    c.name = "Microchip MEC1322";
    c.where = "CSMS header at " + address(header);
    // The mark covers the full 0x140 bytes even though only 0x20 were checked as present;
    // withinFile cuts it to the file later.
    c.marks.push_back({header, 0x140, "CSMS header"});
    c.marks.push_back({tag, 4, "MEC1322 tag"});
    const uint8_t tagCrc = mecCrc8(b.p + tag, 3);
    addCheck(c, "tag CRC-8 at " + address(tag + 3), tagCrc == b.p[tag + 3],
             storedComputed(hex8(b.p[tag + 3]), hex8(tagCrc)));
    addCheck(c, "tag at " + address(tag) + " points at the CSMS header", pointsAtHeader,
             pointsAtHeader ? "flash address " + address(pointed) + " in a " +
                                  std::to_string(flashSize >> 10) + " KB flash"
                            : "the tag names flash address " + address(pointed));
    addField(c, "load address", hex32(b.le32(header + 8)));
    addField(c, "entry point", hex32(b.le32(header + 0x0C)));
    // The payload length is counted in 64-byte units.
    checkPayload(c, b, header, b.le32(header + 0x14), uint64_t(b.le16(header + 0x10)) * 64);
    addNotChecked(c, "header and payload signatures", "RSA signatures need the maker's key");
    c.summary = "entry " + hex32(b.le32(header + 0x0C));
    return true;
}

// MEC16xx images of the xx30 laptops (written over JTAG): the EC version
// string at 0x240 and a copyright notice at 0x268 in every image looked at;
// a 192 KB image carries an outer checksum: its 16-bit big-endian words sum
// to 0000h, the closing word in the last two bytes. The checksum is made on
// the encrypted image; a decrypted one starts 20 20 80 0F.
constexpr size_t kMec16VersionAt = 0x240;
constexpr size_t kMec16CopyrightAt = 0x268;
constexpr size_t kMec16OuterSize = 0x30000;

bool recogniseMec16xx(const Bytes& b, ImageContent& c) {
    const std::string version = terminatedAt(b, kMec16VersionAt, 32, 0x00);
    const std::string copyright = runAt(b, kMec16CopyrightAt, 300);
    if (version.size() < 4 || copyright.size() < 16) return false;
    c.family = ImageFamily::Mec16xx;
    c.name = "Microchip MEC16xx";
    c.where = "version string at " + address(kMec16VersionAt);
    c.marks.push_back({kMec16VersionAt, version.size(), "EC version string"});
    addField(c, "version", version);
    addField(c, "copyright", copyright.substr(0, 60));
    const std::string what = "outer checksum: the 16-bit big-endian words of " +
                             range(0, kMec16OuterSize) + " sum to 0000h";
    // The outer checksum is checked only on an image of exactly 0x30000 bytes.
    if (b.size != kMec16OuterSize) {
        addNotChecked(c, what,
                      "only a 196608-byte image carries it; this one has " +
                          std::to_string(b.size) + " bytes");
    } else if (b.le32(0) == 0x0F802020) {
        addNotChecked(c, what,
                      "the image is in decrypted form; the checksum holds for the "
                      "encrypted form");
    } else {
        uint16_t sum = 0;
        // Big-endian words summed in 16 bits with wraparound; the file size is even here, so every
        // byte is counted, the closing word included.
        for (size_t i = 0; i + 1 < b.size; i += 2) sum = uint16_t(sum + (b.p[i] << 8 | b.p[i + 1]));
        c.marks.push_back({kMec16OuterSize - 2, 2, "outer checksum"});
        addCheck(c, what, sum == 0, "sum " + hex16(sum));
    }
    c.summary = "version " + version;
    return true;
}

// --- ENE -------------------------------------------------------------------

// ENE KB90xx images have no published header. Their 8051 core starts at a
// long jump (02h and a big-endian address) at 0, and vendor images carry
// version text; both only hint.
bool recogniseEne(const Bytes& b, ImageContent& c) {
    // 02h followed by a big-endian target address between 3 and the end of the file; anything else
    // is not taken as ENE.
    if (!b.has(0, 3) || b.p[0] != 0x02) return false;
    const uint16_t target = uint16_t(b.p[1] << 8 | b.p[2]);
    if (target < 3 || target >= b.size) return false;
    c.family = ImageFamily::Ene;
    c.name = "ENE KB90xx";
    c.weak = true;
    c.marks.push_back({0, 3, "8051 reset jump"});
    addField(c, "reset jump to", address(target));
    std::vector<std::string> texts;
    // Walks the printable runs of the file and keeps at most three that have 6 or more characters,
    // "ver" in any case, and a digit.
    for (size_t at = 0; at < b.size && texts.size() < 3;) {
        const std::string run = runAt(b, at, 64);
        std::string lower = run;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char ch) { return static_cast<char>(std::tolower(ch)); });
        if (run.size() >= 6 && lower.find("ver") != std::string::npos &&
            std::any_of(run.begin(), run.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            texts.push_back(address(at) + " \"" + run + "\"");
        // Steps past the run, or by one byte past a non-printable byte, so a run longer than 64
        // characters is looked at in pieces.
        at += std::max<size_t>(run.size(), 1);
    }
    for (const std::string& t : texts) addField(c, "version text", t);
    c.notes.push_back(
        "ENE images carry no published header: nothing in the content proves the "
        "image whole");
    c.where = "8051 reset jump at " + address(0) + " to " + address(target);
    if (!texts.empty()) c.summary = "version text at " + texts.front();
    return true;
}

// --- a vendor update container ---------------------------------------------

// Each part: a 16-byte tag "$_IFLASH_...", the space kept for it and the
// bytes used (32 bits each, little-endian), then the part's bytes. Other
// update files put a header of their own before the image (56 or 30h bytes
// are seen); their layouts are not published, so they are not taken apart.
constexpr std::string_view kIflash = "$_IFLASH_";
// 24 bytes: the 16-byte tag, then the 32-bit space kept and the 32-bit bytes used.
constexpr size_t kPartHeader = 24;
constexpr size_t kMostParts = 16;
constexpr std::string_view kEcTag = "$_IFLASH_EC_IMG_";

bool recogniseContainer(const Bytes& b, ImageContent& c) {
    static const std::string_view known[] = {"$_IFLASH_BIOSIMG", kEcTag, "$_IFLASH_INI_IMG",
                                             "$_IFLASH_DRV_IMG", "$_IFLASH_BIOSCER"};
    // Every "$_IFLASH_" found is a candidate; only the five whole 16-byte tags listed become
    // parts, at most 16 of them.
    for (size_t at = b.find(0, kIflash); at < b.size && c.parts.size() < kMostParts;
         at = b.find(at + 1, kIflash)) {
        if (!b.has(at, kPartHeader)) continue;
        const std::string_view tag(reinterpret_cast<const char*>(b.p + at), 16);
        if (std::find(std::begin(known), std::end(known), tag) == std::end(known)) continue;
        ContainerPart part;
        part.tag = std::string(tag);
        part.tagOffset = at;
        part.dataOffset = at + kPartHeader;
        part.fullSize = b.le32(at + 16);
        part.usedSize = b.le32(at + 20);
        // complete means every used byte after the part's header lies in the file.
        part.complete = b.has(part.dataOffset, part.usedSize);
        c.parts.push_back(part);
    }
    if (c.parts.empty()) return false;
    c.family = ImageFamily::UpdateContainer;
    c.name = "vendor update container";
    c.where = c.parts.front().tag + " at " + address(c.parts.front().tagOffset);
    for (const ContainerPart& part : c.parts) {
        c.marks.push_back({part.tagOffset, kPartHeader, part.tag});
        addField(
            c, part.tag + " at " + address(part.tagOffset),
            (part.usedSize ? range(part.dataOffset, part.usedSize) : address(part.dataOffset)) +
                " (" + std::to_string(part.usedSize) + " bytes used of " +
                std::to_string(part.fullSize) + ")");
        addCheck(c, part.tag + " part lies within the file", part.complete,
                 part.complete
                     ? std::string()
                     : std::to_string(part.usedSize) + " bytes named, " +
                           std::to_string(b.size - std::min<uint64_t>(b.size, part.dataOffset)) +
                           " follow");
        addCheck(c, part.tag + " used size within the space kept for it",
                 part.usedSize <= part.fullSize,
                 std::to_string(part.usedSize) + " of " + std::to_string(part.fullSize));
    }
    return true;
}

// Declared here because recogniseContained calls back into recogniseBytes for the EC part.
ImageContent recogniseBytes(const Bytes& b, bool allowContainer);

void recogniseContained(const Bytes& b, ImageContent& c) {
    const ContainerPart* ec = c.ecPart();
    if (!ec) {
        c.summary = "no EC image part";
        return;
    }
    // The part is limited to what the file holds; dataOffset never passes the file's end, since
    // has(at, 24) held for each part.
    const uint64_t held = std::min<uint64_t>(ec->usedSize, b.size - ec->dataOffset);
    const Bytes inner{b.p + ec->dataOffset, size_t(held)};
    // allowContainer is false, so a container inside the EC part is not unpacked again; inner
    // offsets count from the part's start.
    c.contained.push_back(recogniseBytes(inner, false));
    c.where = ec->tag + " at " + address(ec->tagOffset);
    // The EC image's own signature or header, where it lies in the file.
    for (const ContentMark& mark : c.contained.front().marks)
        c.marks.push_back({ec->dataOffset + mark.offset, mark.length, "EC image: " + mark.what});
    c.summary = "EC image " +
                (ec->usedSize ? range(ec->dataOffset, ec->usedSize) : address(ec->dataOffset)) +
                " (" + std::to_string(ec->usedSize) + " bytes)";
    if (!c.contained.front().name.empty()) c.summary += ", " + c.contained.front().name;
}

ImageContent recogniseBytes(const Bytes& b, bool allowContainer) {
    ImageContent c;
    // An empty image stays Unknown, with no checks.
    if (b.size == 0) return c;
    if (std::all_of(b.p, b.p + b.size, [](uint8_t x) { return x == 0xFF; })) {
        c.family = ImageFamily::Blank;
        return c;
    }
    // EDID is tried first and the container next; after that the first recogniser that returns
    // true wins, so the order of the list matters.
    if (looksLikeEdid(b)) return recogniseEdid(b);
    if (allowContainer && recogniseContainer(b, c)) {
        recogniseContained(b, c);
        return c;
    }
    using Recogniser = bool (*)(const Bytes&, ImageContent&);
    for (Recogniser recognise : {recogniseIte, recogniseNpcx, recogniseMecBootRom, recogniseMec1322,
                                 recogniseMec16xx, recogniseEne}) {
        // Each recogniser gets a fresh content, so anything a failed attempt filled in is thrown
        // away.
        ImageContent found;
        if (recognise(b, found)) return found;
    }
    return c;
}

// A header that the file cuts short is marked as far as the file goes.
ImageContent withinFile(ImageContent c, size_t size) {
    // A mark that runs past the file is shortened to fit, and one that starts beyond it gets
    // length 0: 0x140 bytes at 0x1F00 in a 0x2000-byte file become 0x100.
    for (ContentMark& mark : c.marks)
        mark.length = mark.offset < size ? std::min<uint64_t>(mark.length, size - mark.offset) : 0;
    return c;
}

}  // namespace

bool ImageContent::anyFailed() const {
    if (std::any_of(checks.begin(), checks.end(),
                    [](const ContentCheck& c) { return c.outcome == CheckOutcome::Fail; }))
        return true;
    // Goes down into the contained images, so a failure inside the EC part counts for the
    // container too.
    return std::any_of(contained.begin(), contained.end(),
                       [](const ImageContent& c) { return c.anyFailed(); });
}

const ContainerPart* ImageContent::ecPart() const {
    for (const ContainerPart& part : parts)
        if (part.tag == kEcTag) return &part;
    return nullptr;
}

std::string ImageContent::verdict() const {
    switch (family) {
        case ImageFamily::Unknown:
            return "unknown layout: no signature or header this program knows (not a sign of "
                   "damage)";
        case ImageFamily::Blank:
            return "blank (every byte FFh): nothing to recognise";
        default:
            break;
    }
    std::string text = name + ", " + where + (summary.empty() ? "" : ", " + summary);
    // A weak match reports no checks, since nothing in such an image can prove it whole.
    if (weak)
        return "possibly " + text +
               " (weak hints only: no header to check, so the image cannot be called whole "
               "from its content)";
    std::string failed;
    size_t passed = 0;
    for (const ContentCheck& check : checks) {
        if (check.outcome == CheckOutcome::Fail)
            failed += (failed.empty() ? "" : "; ") + check.what;
        // NotChecked outcomes count as neither passed nor failed.
        passed += check.outcome == CheckOutcome::Pass;
    }
    if (!failed.empty())
        text += ": FAILED " + failed;
    else if (passed > 0)
        text += ": every check made passes (" + std::to_string(passed) + ")";
    else
        text += ": nothing could be checked";
    if (family == ImageFamily::UpdateContainer) {
        // extract is suggested only when the EC part lies wholly within the file.
        if (const ContainerPart* ec = ecPart(); ec && ec->complete)
            text += "; zjig extract cuts the EC image out";
        if (!contained.empty() && contained.front().anyFailed())
            text += "; its EC image fails a check";
    }
    return text;
}

ImageContent recogniseImage(const uint8_t* bytes, size_t size) {
    // A null pointer is taken as an empty image, which gives Unknown.
    const size_t held = bytes ? size : 0;
    return withinFile(recogniseBytes(Bytes{bytes, held}, true), held);
}

// Unknown falls out of the switch and gets "unknown", the same text as an out-of-range value.
const char* familyId(ImageFamily family) {
    switch (family) {
        case ImageFamily::Unknown:
            break;
        case ImageFamily::Blank:
            return "blank";
        case ImageFamily::Ite:
            return "ite";
        case ImageFamily::Npcx:
            return "npcx";
        case ImageFamily::MecBootRom:
            return "mec-boot-rom";
        case ImageFamily::Mec1322:
            return "mec1322";
        case ImageFamily::Mec16xx:
            return "mec16xx";
        case ImageFamily::Ene:
            return "ene";
        case ImageFamily::Edid:
            return "edid";
        case ImageFamily::UpdateContainer:
            return "update-container";
    }
    return "unknown";
}

const char* outcomeText(CheckOutcome outcome) {
    switch (outcome) {
        case CheckOutcome::Pass:
            return "pass";
        case CheckOutcome::Fail:
            return "fail";
        case CheckOutcome::NotChecked:
            break;
    }
    return "not checked";
}

std::string modeMismatch(const ImageContent& content, std::string_view modeId,
                         std::string_view modeCommand) {
    // Content that cannot be told for certain never contradicts the mode chosen.
    if (content.weak || content.family == ImageFamily::Unknown ||
        content.family == ImageFamily::Blank)
        return {};
    if (content.family == ImageFamily::UpdateContainer)
        return "the file is a vendor update container, not an image of the chip: zjig extract "
               "FILE --mode " +
               std::string(modeCommand) + " OUT cuts the EC image out";
    struct Fit {
        std::string_view mode;
        ImageFamily family;
    };
    // A mode may fit more than one entry, and the file is accepted when any of them has its
    // family; a mode not listed gives no warning.
    static constexpr Fit fits[] = {
        {"edid", ImageFamily::Edid},       {"ite", ImageFamily::Ite},
        {"npce", ImageFamily::Npcx},       {"nuvoton_jtag_form", ImageFamily::Npcx},
        {"mec16xx", ImageFamily::Mec16xx}, {"kb901x_form", ImageFamily::Ene},
    };
    bool modeKnown = false;
    for (const Fit& fit : fits) {
        if (fit.mode != modeId) continue;
        modeKnown = true;
        if (fit.family == content.family) return {};
    }
    if (!modeKnown) return {};
    return "the file holds " + content.name + " content (" + content.where +
           "), not an image for " + std::string(modeCommand);
}

EdidRepair repairEdidChecksums(const std::vector<uint8_t>& bytes) {
    EdidRepair repair;
    const Bytes b{bytes.data(), bytes.size()};
    if (!b.matches(0, kEdidHeader, 8)) {
        repair.problem = "no EDID header (00 FF FF FF FF FF FF 00) at the start";
        return repair;
    }
    if (!b.has(0, kEdidBlock)) {
        repair.problem =
            "the base block is cut short (" + std::to_string(bytes.size()) + " bytes, not 128)";
        return repair;
    }
    repair.bytes = bytes;
    // Blocks are checked up to the extension count plus one, but no further than the whole blocks
    // in the file: a byte 126 of 3 in a 256-byte file checks 2 blocks.
    const size_t blocks = std::min<size_t>(size_t(bytes[126]) + 1, bytes.size() / kEdidBlock);
    for (size_t block = 0; block < blocks; ++block) {
        // The view is taken of the copy being changed, so each block's sum is made from the bytes
        // as they stand after the earlier blocks' repairs.
        const Bytes now{repair.bytes.data(), repair.bytes.size()};
        const uint8_t sum = blockSum(now, block);
        uint8_t& stored = repair.bytes[block * kEdidBlock + 127];
        const std::string name = "block " + std::to_string(block) + " checksum";
        if (sum == 0) {
            repair.changes.push_back(name + " " + hex8(stored) + " was right");
            continue;
        }
        // Subtracting the sum modulo 256 makes the block sum to 00h, the same correction
        // recogniseEdid suggests.
        const uint8_t right = static_cast<uint8_t>(stored - sum);
        repair.changes.push_back(name + " " + hex8(stored) + " -> " + hex8(right));
        stored = right;
    }
    // A count that names more blocks than the file holds is reported, since those blocks could not
    // be repaired.
    if (size_t(bytes[126]) + 1 > blocks)
        repair.changes.push_back("the extension count names " + std::to_string(bytes[126]) +
                                 " blocks; the file holds " + std::to_string(blocks - 1));
    return repair;
}

}  // namespace zjig
