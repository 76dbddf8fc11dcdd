// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/dump_check.h"

#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_recognition.h"
#include "base/sha256.h"
#include "platform/platform.h"

namespace zjig {

namespace {

// The longest pattern that still counts as "one short pattern": a data bus
// with open lines repeats at most a few bytes; real firmware never repeats
// one 16-byte row over the whole chip.
constexpr size_t kLongestPattern = 16;

// Two upper-case hex digits followed by "h", such as 3Fh, to match the wording of the warnings.
std::string hexByte(uint8_t b) { return upperHex(b, 2) + "h"; }

// "AA 55": the bytes of a pattern as a technician compares them with a hex view.
std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += upperHex(bytes[i], 2);
    }
    return text;
}

// The noun the warnings start with; File falls through to "the file".
const char* subject(DumpSource source) {
    switch (source) {
        case DumpSource::Read:
            return "the dump";
        case DumpSource::Image:
            return "the image";
        case DumpSource::File:
            break;
    }
    return "the file";
}

// The shortest period p (1..kLongestPattern) with bytes[i] == bytes[i % p]
// for every i, or 0 when there is none. Only sizes that hold the pattern at
// least twice count.
size_t shortestPeriod(const uint8_t* bytes, size_t size) {
    // A period is tried only if its pattern fits into the data at least twice, and the search
    // stops at 16. A 3-byte input can try only p=1. AA 55 AA 55 AA fails at p=1 and holds at p=2.
    for (size_t p = 1; p <= kLongestPattern && 2 * p <= size; ++p) {
        bool repeats = true;
        // Comparing each byte with the one p before it is the same as comparing it with bytes[i %
        // p], and the check stops at the first mismatch.
        for (size_t i = p; i < size && repeats; ++i) repeats = bytes[i] == bytes[i - p];
        if (repeats) return p;
    }
    return 0;
}

void addContentWarnings(const uint8_t* bytes, size_t size, DumpSource source,
                        std::vector<std::string>& out) {
    // Empty data gets this one warning and none of the checks below.
    if (size == 0) {
        out.push_back(std::string(subject(source)) + " is empty");
        return;
    }
    const char* check = "check the cable, the routing and the board's power";
    const size_t period = shortestPeriod(bytes, size);
    // A single repeated byte: all FFh reads as a blank chip, all 00h read from the chip points at
    // the cable, and any other byte (or 00h in an image or file) is named. Only Read adds the
    // cable hint.
    if (period == 1) {
        const uint8_t b = bytes[0];
        if (b == 0xFF && source == DumpSource::Read)
            out.push_back(std::string("the chip reads blank (every byte FFh): ") + check);
        else if (b == 0xFF)
            out.push_back(std::string(subject(source)) + " is blank (every byte FFh)");
        else if (b == 0x00 && source == DumpSource::Read)
            out.push_back(std::string("the chip reads all 00h: ") + check);
        else
            out.push_back(std::string(subject(source)) + " holds one byte repeated (every byte " +
                          hexByte(b) + ")" +
                          (source == DumpSource::Read ? std::string(": ") + check : std::string()));
        return;
    }
    // A period from 2 to 16: the warning shows the first `period` bytes as the pattern.
    if (period > 1) {
        out.push_back(std::string(subject(source)) + " repeats one " + std::to_string(period) +
                      "-byte pattern (" + hexBytes(bytes, period) +
                      ") from start to end: a data line is probably open or shorted");
        return;
    }
    // Reached only when no short period exists. For example, a 64-byte dump whose two 32-byte
    // halves match but which has no period of 16 or less gets this warning.
    if (size % 2 == 0 && std::memcmp(bytes, bytes + size / 2, size / 2) == 0) {
        out.push_back(std::string("the two halves of ") + subject(source) +
                      " are identical: the top address line is probably not reached (a wrong "
                      "chip size or address width)");
    }
}

}  // namespace

std::string DumpCheck::summary() const {
    // For example, "131072 bytes, SHA-256 " followed by the digest.
    return std::to_string(size) + " bytes, SHA-256 " + sha256;
}

DumpCheck checkDump(const uint8_t* bytes, size_t size, uint64_t chipSize, DumpSource source) {
    DumpCheck check;
    check.size = size;
    check.sha256 = sha256Hex(bytes, size);
    // The size warning needs a known chip size and a non-empty dump, because an empty dump gets
    // its own warning.
    if (chipSize != 0 && size != chipSize && size != 0)
        check.warnings.push_back(std::string(subject(source)) + " holds " + std::to_string(size) +
                                 " bytes, not the chip's " + std::to_string(chipSize));
    addContentWarnings(bytes, size, source, check.warnings);
    // The content verdict is set for every in-memory check, even for empty data.
    check.verdict = "Content: " + recogniseImage(bytes, size).verdict();
    return check;
}

std::string checkDumpFile(const std::string& path, uint64_t chipSize, DumpSource source,
                          DumpCheck& out) {
    LoadedFile loaded;
    // A read error or a refused file comes back as "PATH: reason" through fileProblem, and `out`
    // is left untouched.
    if (std::string why = readRegularFile(path, kMaxCheckedBytes, loaded); !why.empty())
        return fileProblem(path, why);
    if (loaded.size <= kMaxCheckedBytes) {
        out = checkDump(loaded.bytes, chipSize, source);
        return {};
    }
    // Too large to look at whole: its size and its SHA-256, read in pieces.
    std::string reason;
    // The file is opened again and hashed in 1 MiB pieces. The total counts the bytes actually
    // read, not the size seen before.
    const int fd = platform::openRegularForReading(path, reason);
    if (fd < 0) return fileProblem(path, reason);
    Sha256 sha;
    std::vector<uint8_t> piece(size_t{1} << 20);
    uint64_t total = 0;
    while (true) {
        int error = 0;
        const long long got = platform::readSome(fd, piece.data(), piece.size(), error);
        // A read error closes the file and reports the platform's text for the error code.
        if (got < 0) {
            platform::closeFile(fd);
            return fileProblem(path, platform::errorText(error));
        }
        if (got == 0) break;
        sha.update(piece.data(), size_t(got));
        total += uint64_t(got);
    }
    platform::closeFile(fd);
    // `out` is reset so that no earlier warnings remain; the verdict and the content warnings stay
    // empty for such a file.
    out = DumpCheck{};
    out.size = total;
    out.sha256 = sha.finishHex();
    if (chipSize != 0 && total != chipSize)
        out.warnings.push_back(std::string(subject(source)) + " holds " + std::to_string(total) +
                               " bytes, not the chip's " + std::to_string(chipSize));
    return {};
}

BlockFill blockFill(const uint8_t* bytes, size_t size) {
    // The first byte decides: anything but FFh or 00h is Data at once. Otherwise one differing
    // byte anywhere makes it Data, so 4 KiB of FFh with a single 00h is Data.
    if (size == 0) return BlockFill::NotYet;
    const uint8_t first = bytes[0];
    if (first != 0xFF && first != 0x00) return BlockFill::Data;
    for (size_t i = 1; i < size; ++i)
        if (bytes[i] != first) return BlockFill::Data;
    return first == 0xFF ? BlockFill::Blank : BlockFill::Zero;
}

}  // namespace zjig
