// SPDX-License-Identifier: GPL-3.0-or-later
// zjig ene apply|read|write in process against the simulated JIG: standard
// output is the ENE window's memo, the exit status tells how it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/hex_text.h"
#include "cli/cli_harness.h"
#include "kb901x_form/kb901x_checksum.h"
#include "support/platform_skips.h"

namespace zjig {
namespace {

using test::hasLine;

// Each byte mixes the offset, its 256-byte block index (i >> 8) and its 64 KiB half (i >> 16) with
// the seed, so blocks differ from one another. For example, byte 0 is the seed and byte 256 is
// 256*29 + 3 + seed = 7427 + seed, which keeps 3 + seed after & 0xFF.
std::string image(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 29 + (i >> 8) * 3 + (i >> 16) * 7 + seed) & 0xFF);
    return bytes;
}

// The whole KB90XX flash, 128 KiB, which is the 512 blocks of 256 bytes named in the "Block n of
// 512" lines below.
constexpr size_t kFlash = 131072;

// All four records share the prefix "ZTB", so "--mb ZTB" matches four of them. ZTB-400 names pins
// up to 24, past an 18-pin cable. Lines end in CRLF, as the database file is stored.
constexpr const char* kDatabase =
    "ZTB-100 demo board  KSO3=12 KSI4=5 KSI5=6 KSI6=7 KSI7=8\r\n"
    "ZTB-200 demo board  KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=9\r\n"
    "ZTB-300 demo board  KSO3=3 KSI4=10 KSI5=11 KSI6=12 KSI7=13\r\n"
    "ZTB-400 demo board  KSO3=20 KSI4=21 KSI5=22 KSI6=23 KSI7=24\r\n";

// Runs zjig in a temporary current directory holding the database.
class EneCli : public test::CliFixture {
  protected:
    // The base fixture runs first. The database then goes into the current directory under the
    // name zjig looks for, and the usage test removes it again to cover the missing database.
    void SetUp() override {
        CliFixture::SetUp();
        test::writeFile("MB connection ENE.txt", kDatabase);
    }
    // The simulated JIG's memory kept between runs, one folder per generation.
    std::string state(const std::string& generation) const {
        // The sim port's "state=" option points at a file in the fixture's folder. A write and the
        // following read of the same generation therefore share one flash, and the two generations
        // never see each other's image.
        return "state=" + dir_.file("jig state " + generation);
    }
};

TEST_F(EneCli, ReadPrintsTheMemoAndSavesTheFlash) {
    auto r = zjig({"--port", "sim:jig3", "ene", "read", "dump.bin"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // A read always saves the full flash, whatever the image held.
    EXPECT_EQ(test::readFile("dump.bin").size(), kFlash);
    const auto out = test::outputLines(r.out);
    ASSERT_GE(out.size(), 4u);
    // Memo order: the port count first, the success line second to last, and a "Current time" line
    // last. rfind(x, 0) == 0 is a starts-with test.
    EXPECT_EQ(out.front(), "Number of VCOM ports found on the machine: 1");
    EXPECT_EQ(out[out.size() - 2], "Reading completed successfully.");
    EXPECT_EQ(out.back().rfind("Current time  ", 0), 0u);
    EXPECT_TRUE(hasLine(r.out, "dump.bin"));
    EXPECT_EQ(r.problems(), "");
}

TEST_F(EneCli, WriteThenReadBackOnBothGenerations) {
    for (const char* generation : {"jig3", "jig2"}) {
        SCOPED_TRACE(generation);
        // For example "sim:jig3,state=<temp>/jig state jig3".
        const std::string port = std::string("sim:") + generation + "," + state(generation);
        // generation[3] is the digit '3' or '2', so each generation writes a different image.
        const std::string data = image(kFlash, generation[3]);
        test::writeFile("image.bin", data);
        auto w = zjig({"--port", port, "ene", "write", "image.bin"});
        ASSERT_EQ(w.code, 0) << w.out << w.err;
        EXPECT_TRUE(hasLine(w.out, "Writing and verify is OK !"));
        auto r = zjig({"--port", port, "ene", "read", "back.bin"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(test::readFile("back.bin") == data);
    }
}

TEST_F(EneCli, ShortFileEndingWithSuccessIsExitZero) {
    // 300 bytes is less than a full flash. The write still succeeds, but it warns that the file is
    // short.
    test::writeFile("short.bin", image(300, 1));
    auto r = zjig({"--port", "sim:jig3", "ene", "write", "short.bin"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(hasLine(r.out, "Recorded file is less than 128*1024 byte"));
}

TEST_F(EneCli, ApplyAndReadThroughTheCableInOneSession) {
    // The simulated board wires 1:2:3:4:9, which are exactly ZTB-200's KSO3, KSI4, KSI5, KSI6 and
    // KSI7 pins, so the routing reaches the controller.
    auto apply = zjig(
        {"--port", "sim:jig3,ene-ffc=1:2:3:4:9", "ene", "apply", "--mb", "ZTB-200", "--ffc", "18"});
    EXPECT_EQ(apply.code, 0) << apply.out << apply.err;
    EXPECT_TRUE(hasLine(apply.out, "Settings sent successfully!"));

    // Record pins 3, 10, 11, 12, 13 on an 18-pin cable turned over.
    const std::string mirroredBoard = "sim:jig3,ene-ffc=16:9:8:7:6";
    // On an 18-pin cable turned over, pin p lands on 19 - p. ZTB-300's 3, 10, 11, 12, 13 become
    // 16, 9, 8, 7, 6, which is the board's wiring given above.
    auto read = zjig({"--port", mirroredBoard, "ene", "read", "dump.bin", "--mb", "ZTB-300",
                      "--ffc", "18", "--mirrored"});
    EXPECT_EQ(read.code, 0) << read.out << read.err;
    EXPECT_EQ(test::readFile("dump.bin").size(), kFlash);
    const auto out = test::outputLines(read.out);
    // Each of the two runs opens its own connection and prints the identity line once.
    EXPECT_EQ(std::count(out.begin(), out.end(), "Version FW -> M328_EPM240_v16  "), 2)
        << "the apply's and the read's connection each identify the JIG cleanly";

    // Without --mirrored the routing misses the controller.
    auto wrong = zjig(
        {"--port", mirroredBoard, "ene", "read", "dump2.bin", "--mb", "ZTB-300", "--ffc", "18"});
    // Unmirrored, the routing drives pins 3, 10, 11, 12, 13, which the board does not wire, so the
    // KB90XX stays silent and the read fails with exit 1.
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(hasLine(wrong.out, "No connection to the KB90XX!"));
}

// Every exit 1 says why on standard error in exactly one error line (a read
// that stopped part-way also warns where its blocks are); standard output
// keeps the memo lines.
TEST_F(EneCli, FailuresAreExitOne) {
    // Both file sums are computed here rather than written out, so the --no-verify jig2 case can
    // spell its expected error line from them.
    const std::string data = image(kFlash, 3);
    test::writeFile("image.bin", data);
    test::writeFile("empty.bin", "");
    // The second generation's sums of the image, and of the flash with the
    // byte at 5 stored with bit 0 flipped.
    kb901x_form::FlashChecksum file, flash;
    file.add(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string corrupted = data;
    // This reproduces what ene-corrupt=5 stores: byte 5 with bit 0 flipped.
    corrupted[5] = static_cast<char>(corrupted[5] ^ 1);
    flash.add(reinterpret_cast<const uint8_t*>(corrupted.data()), corrupted.size());
    // Shared start of the warning for reads that stop after some blocks. A stop at block 3 leaves
    // blocks 0-2, that is 3 * 256 = 768 bytes, in the .part file.
    const std::string notCreated = "warning: The read did not finish; dump.bin was not created. ";
    struct Case {
        std::vector<std::string> args;
        const char* line;   // on standard output, or "" for none
        std::string error;  // all of standard error
    } cases[] = {
        {{"--port", "sim:jig3,ene-fail-read=3", "ene", "read", "dump.bin"},
         "Lost Communication with ENE or timeout!",
         notCreated + "What was read (768 bytes) is in dump.bin.part.\n" +
             "error: ene read: Block 3 of 512: the programmer answered 45h ('G' expected: the "
             "programmer could not read the block)\n"},
        {{"--timeout", "0.3", "--port", "sim:jig3,ene-stall=3", "ene", "read", "dump.bin"},
         "Block 3 of 512: no answer from the programmer within 300 ms",
         notCreated + "What was read (768 bytes) is in dump.bin.part.\n" +
             "error: ene read: Block 3 of 512: no answer from the programmer within 300 ms\n"},
        {{"--port", "sim:jig2,ene=absent", "ene", "read", "dump.bin"},
         "No connection to the KB90XX!",
         "error: ene read: Embedded Debug Version ID: the KB90XX does not answer (FFh): check "
         "the wires or the flat-cable routing, and that the motherboard is powered\n"},
        {{"--timeout", "0.3", "--port", "sim:jig3,cpld=silent", "ene", "read", "dump.bin"},
         "(RESET_ALTERA): no answer from the programmer within 300 ms",
         "error: ene read: (RESET_ALTERA): no answer from the programmer within 300 ms\n"},
        {{"--port", "sim:jig3", "ene", "read", "no folder/dump.bin"},
         "",
         "error: ene read: no folder/dump.bin.part: No such file or directory\n"},
        {{"--port", "sim:jig2", "ene", "apply", "--mb", "ZTB-200", "--ffc", "18"},
         "Not for this version JIG!",
         "error: ene apply: the flat-cable routing needs a third-generation JIG; with this one "
         "the five wires are soldered\n"},
        {{"--port", "sim:jig3", "ene", "apply", "--mb", "ZTB-400", "--ffc", "18"},
         "Please select big pins FFC!",
         "error: ene apply: pin 24 of the motherboard record is beyond the 18-pin flat cable\n"},
        {{"--timeout", "0.3", "--port", "sim:jig3,cpld=silent", "ene", "apply", "--mb", "ZTB-200",
          "--ffc", "18"},
         "(RESET_ALTERA): no answer from the programmer within 300 ms",
         "error: ene apply: (RESET_ALTERA): no answer from the programmer within 300 ms\n"},
        {{"--port", "sim:jig3,ene-corrupt=5", "ene", "write", "image.bin"},
         "!!! Data is written incorrectly !!! ",
         "error: ene write: Verification, Block 1 of 512: the flash differs at 0x00005 in 1 byte "
         "of this block (the read-back stops at the first block that differs)\n"},
        {{"--port", "sim:jig2,ene-corrupt=5", "ene", "write", "image.bin", "--no-verify"},
         "!!! Data is written incorrectly !!! ",
         "error: ene write: Flash sum: the flash's sum and CRC16 (" + upperHex(flash.sum, 4) +
             "h, " + upperHex(flash.crc, 4) + "h) are not the image's (" + upperHex(file.sum, 4) +
             "h, " + upperHex(file.crc, 4) + "h): the flash differs from the image\n"},
        {{"--port", "sim:jig3,ene-fail-write=5", "ene", "write", "image.bin"},
         "!!! Lost Communication with ENE or timeout !!! ",
         "error: ene write: Block 5 of 512: the programmer answered 45h (the programmer could "
         "not write the block)\n"},
        {{"--timeout", "0.3", "--port", "sim:jig2,ene-stall-write=2", "ene", "write", "image.bin"},
         "Block 2 of 512: no answer from the programmer within 300 ms",
         "error: ene write: Block 2 of 512: no answer from the programmer within 300 ms\n"},
        {{"--port", "sim:jig3", "ene", "write", "empty.bin"},
         "",
         "error: ene write: empty.bin: the file is empty\n"},
    };
    // Each case runs in the same folder, so leftovers from one case would show in the next.
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        auto r = zjig(c.args);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        // An empty line field means the case expects no particular memo line.
        if (*c.line) {
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
        }
        // problems() is all of standard error, so this pins exactly one error line, plus the
        // warning where the case has one.
        EXPECT_EQ(r.problems(), c.error);
        EXPECT_FALSE(std::ifstream("dump.bin").good()) << "a failed read never makes FILE";
        // The .part file of a stopped read is removed so the next case starts without it.
        std::remove("dump.bin.part");
    }
}

// A full disk: the system's reason reaches the error line.
TEST_F(EneCli, AFullDiskSaysWhy) {
    // The test is skipped where the platform cannot limit file size.
    ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    test::CliResult r;
    {
        // The limit of 768 bytes lets the .part file take three blocks; the fourth fails with
        // "File too large". The limit ends with this scope, before the checks below.
        test::FileSizeLimit limit(3 * 256);
        ASSERT_TRUE(limit.active());
        // The bench notebook on the same full disk would add its own
        // warning (its journal's); this test is about the dump's.
        r = zjig({"--port", "sim:jig3", "--no-notebook", "ene", "read", "dump.bin"});
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(hasLine(r.out, "Error writing file!")) << r.out;
    EXPECT_EQ(r.problems(),
              "warning: The read did not finish; dump.bin was not created. What was read (768 "
              "bytes) is in dump.bin.part.\n"
              "error: ene read: saving the dump: dump.bin.part: File too large\n");
}

// A name as long as the folder allows leaves no room for ".part": the read
// goes through a temporary name and still ends as FILE.
TEST_F(EneCli, TheLongestLegalFileNameReads) {
    // 249 + ".bin" gives 253 characters. Appending ".part" would make 258, past the 255-byte name
    // limit of common file systems.
    const std::string name = std::string(249, 'a') + ".bin";
    ASSERT_EQ(name.size(), 253u);
    auto r = zjig({"--port", "sim:jig3", "ene", "read", name});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(test::readFile(name).size(), kFlash);
    size_t entries = 0;
    // The directory entries are only counted; their names do not matter.
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    // Exactly two entries, the dump and the database, means no temporary name was left behind.
    EXPECT_EQ(entries, 2u) << "the dump and the database, no temporary file left";
}

// --no-verify is taken as every write takes it; this mode's own
// verification still runs.
TEST_F(EneCli, NoVerifyKeepsTheModesOwnVerification) {
    test::writeFile("image.bin", image(kFlash, 6));
    // --no-verify is accepted, yet the memo still shows this mode's own "Verification ..." step.
    auto r = zjig({"--port", "sim:jig3", "ene", "write", "image.bin", "--no-verify"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(hasLine(r.out, "Verification ..."));
    EXPECT_TRUE(hasLine(r.out, "Writing and verify is OK !"));
}

TEST_F(EneCli, NoJigOrFirmwareToUpdateIsExitThree) {
    // "sim:silent" has no JIG answering. "jig2=V42" is a second-generation JIG that, by the test's
    // name, needs a firmware update; both end with exit 3 and no dump.
    for (const char* port : {"sim:silent", "sim:jig2=V42"}) {
        SCOPED_TRACE(port);
        auto r = zjig({"--port", port, "ene", "read", "dump.bin"});
        EXPECT_EQ(r.code, 3) << r.out << r.err;
        EXPECT_FALSE(std::ifstream("dump.bin").good());
    }
}

TEST_F(EneCli, UsageErrorsAreExitTwoAndTouchNoJig) {
    struct Case {
        std::vector<std::string> args;
        const char* inError;
    } cases[] = {
        {{"ene", "apply", "--mb", "ZTB", "--ffc", "18"}, "matches 4 records:"},
        {{"ene", "apply", "--mb", "ZTB-9", "--ffc", "18"}, "matches no record"},
        {{"ene", "apply", "--mb", "ZTB-200", "--ffc", "19"}, "19"},
        {{"ene", "apply", "--mb", "ZTB-200"}, "--ffc"},
        {{"ene", "read", "dump.bin", "--mirrored"}, "--mb"},
        {{"ene", "read", "dump.bin", "--mb", "ZTB-200"}, "--ffc"},
        {{"ene", "write", "missing.bin"}, "missing.bin"},
        {{"ene", "read", ""}, "an empty file name"},
        {{"ene", "write", ""}, "an empty file name"},
        {{"ene", "apply", "--mb", "ZTB-200", "--ffc", ""}, "an empty cable size"},
        {{"ene", "read", "dump.bin", "--mb", "ZTB-200", "--ffc", ""}, "an empty cable size"},
        {{"ene"}, ""},
    };
    for (const auto& c : cases) {
        // A silent port alone gives exit 3, as the test above shows. Exit 2 here therefore proves
        // the arguments were rejected before any JIG was contacted.
        std::vector<std::string> args = {"--port", "sim:silent"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The last argument is usually the one at fault, so it serves as the trace.
        SCOPED_TRACE(args.back());
        auto r = zjig(args);
        // The lone "ene" case expects "" in standard error, which find always matches, so that
        // case checks only the exit code and the absent port scan.
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.inError), std::string::npos) << r.err;
        // No port-count line means no port was scanned.
        EXPECT_EQ(r.out.find("Number of VCOM ports"), std::string::npos) << r.out;
    }
    // The candidates of an ambiguous --mb are listed, each line an error line.
    auto r = zjig({"--port", "sim:silent", "ene", "apply", "--mb", "ZTB", "--ffc", "18"});
    // Each candidate record is listed on its own error line, its text after "error:" and spaces,
    // in the database's own form.
    EXPECT_NE(r.err.find("\nerror:   ZTB-300 demo board  KSO3=3 KSI4=10 KSI5=11 KSI6=12 KSI7=13"),
              std::string::npos)
        << r.err;
    // Without a database no record can match.
    std::remove("MB connection ENE.txt");
    // With the database gone, the same ZTB-200 that matched before fails. The error names the
    // missing file.
    auto noBase = zjig({"--port", "sim:silent", "ene", "apply", "--mb", "ZTB-200", "--ffc", "18"});
    EXPECT_EQ(noBase.code, 2);
    EXPECT_NE(noBase.err.find("MB connection ENE.txt"), std::string::npos) << noBase.err;
}

}  // namespace
}  // namespace zjig
