// SPDX-License-Identifier: GPL-3.0-or-later
// The SHA-256 every dump and image is named by, and the signs of a read
// that went wrong, as a technician reads them.
#include "base/dump_check.h"

#include <gtest/gtest.h>

#include <string>

#include "base/sha256.h"

namespace zjig {
namespace {

// The string's characters as bytes, the form sha256Hex and Sha256::update take.
std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Sha256, MatchesTheStandardDigestsWhateverThePiecesItIsGivenIn) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Each input with its known digest, from empty to one million bytes.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block's padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        const auto bytes = bytesOf(c.input);
        EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), c.digest);
        // Pieces of every awkward size: within a block, across blocks.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{65}, size_t{4099}}) {
            Sha256 sha;
            for (size_t at = 0; at < bytes.size(); at += piece)
                sha.update(bytes.data() + at, std::min(piece, bytes.size() - at));
            EXPECT_EQ(sha.finishHex(), c.digest) << "pieces of " << piece;
        }
    }
}

// A fixed generator seeded with 12345, keeping bits 16 to 23 of each 32-bit state: the same bytes
// on every call, which the "firmware" case expects to raise no warning.
std::vector<uint8_t> firmwareLike(size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t x = 12345;
    for (auto& b : out) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

TEST(DumpCheck, NamesEachSignOfABadReadWithItsLikelyCause) {
    const auto firmware = firmwareLike(131072);
    auto halves = firmwareLike(65536);
    // The 64 KB run written twice gives 131072 bytes with identical halves.
    halves.insert(halves.end(), halves.begin(), halves.end());
    auto blankTail = firmware;  // a real image: code, then erased space
    // 41072 bytes of FFh from offset 90000: a blank tail after code must raise no warning.
    std::fill(blankTail.begin() + 90000, blankTail.end(), 0xFF);
    std::vector<uint8_t> pattern(131072);
    // i % 3 gives A0 A1 A2 again and again; 131072 = 3 × 43690 + 2, so the dump ends partway
    // through the pattern and still counts as repeating from start to end.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(0xA0 + i % 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The chip's size in bytes; the cases with 0 expect no size warning, and the 65536-byte
        // read against 131072 expects it first, before the blank warning.
        uint64_t chip;
        DumpSource source;
        std::vector<std::string> warnings;
    };
    const std::string check = "check the cable, the routing and the board's power";
    const Case cases[] = {
        {"firmware", firmware, 131072, DumpSource::Read, {}},
        {"code then erased space", blankTail, 131072, DumpSource::Read, {}},
        {"blank read",
         std::vector<uint8_t>(131072, 0xFF),
         131072,
         DumpSource::Read,
         {"the chip reads blank (every byte FFh): " + check}},
        {"blank image",
         std::vector<uint8_t>(131072, 0xFF),
         0,
         DumpSource::Image,
         {"the image is blank (every byte FFh)"}},
        {"zeros read",
         std::vector<uint8_t>(256, 0x00),
         256,
         DumpSource::Read,
         {"the chip reads all 00h: " + check}},
        {"one byte read",
         std::vector<uint8_t>(256, 0x5A),
         256,
         DumpSource::Read,
         {"the dump holds one byte repeated (every byte 5Ah): " + check}},
        {"3-byte pattern",
         pattern,
         131072,
         DumpSource::Read,
         {"the dump repeats one 3-byte pattern (A0 A1 A2) from start to end: a data line is "
          "probably open or shorted"}},
        {"equal halves",
         halves,
         131072,
         DumpSource::Read,
         {"the two halves of the dump are identical: the top address line is probably not "
          "reached (a wrong chip size or address width)"}},
        {"wrong size and blank",
         std::vector<uint8_t>(65536, 0xFF),
         131072,
         DumpSource::Read,
         {"the dump holds 65536 bytes, not the chip's 131072",
          "the chip reads blank (every byte FFh): " + check}},
        {"empty", {}, 131072, DumpSource::File, {"the file is empty"}},
        // A single byte repeats nothing.
        {"one byte", {0x12}, 0, DumpSource::File, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DumpCheck got = checkDump(c.bytes, c.chip, c.source);
        // Size and digest are checked in every case, the empty file and its digest included.
        EXPECT_EQ(got.size, c.bytes.size());
        EXPECT_EQ(got.sha256, sha256Hex(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(got.warnings, c.warnings);
    }
}

TEST(DumpCheck, AFileThatCannotBeReadSaysWhy) {
    DumpCheck check;
    const std::string problem =
        checkDumpFile("no such folder/none.bin", 0, DumpSource::File, check);
    // rfind at position 0 tests for a prefix: the reason starts with the path and ": ".
    EXPECT_EQ(problem.rfind("no such folder/none.bin: ", 0), 0u) << problem;
}

}  // namespace
}  // namespace zjig
