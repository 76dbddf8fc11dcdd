// SPDX-License-Identifier: GPL-3.0-or-later
// zjig npce read|write in process against the simulated JIG: standard output
// is the window's memo, the exit status tells how it ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "cli/cli_harness.h"
#include "npce_test_support.h"

namespace zjig {
namespace {

using test::hasLine;
using test::operator+;
using test::randomImage;
using test::readBytes;
using test::writeBytes;

// The full flash is 131072 bytes, written and read as a whole.
constexpr size_t kFlash = 131072;

class NpceCli : public test::CliFixture {
  protected:
    // state= has the simulated JIG keep its flash in a file in the scratch folder, so a later run
    // on the same port sees what an earlier run wrote.
    std::string state(const std::string& name) const { return "state=" + dir_.file(name); }
};

TEST_F(NpceCli, WriteThenReadBackOnBothGenerations) {
    // Both simulated programmer kinds must write and read back the same way. generation[3] ('3' or
    // '2') seeds each one a different image.
    for (const char* generation : {"jig3", "jig2=NPCE"}) {
        SCOPED_TRACE(generation);
        const std::string port = std::string("sim:") + generation + "," + state(generation);
        const auto image = randomImage(kFlash, generation[3]);
        writeBytes("image.bin", image);
        auto w = zjig({"--port", port, "npce", "write", "image.bin"});
        ASSERT_EQ(w.code, 0) << w.out << w.err;
        // The success line is matched with its spelling exactly as the program prints it.
        EXPECT_TRUE(hasLine(w.out, "Nuvoton chip is programmed succesfully!"));
        EXPECT_EQ(w.problems(), "");
        auto r = zjig({"--port", port, "npce", "read", "back.bin"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(readBytes("back.bin") == image);
    }
}

TEST_F(NpceCli, HalfSizeImageReadsBackWithItsUpperHalfBlank) {
    const std::string port = "sim:jig3," + state("jig");
    const auto half = randomImage(kFlash / 2, 1);
    writeBytes("half.bin", half);
    auto w = zjig({"--port", port, "npce", "write", "half.bin"});
    ASSERT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_TRUE(hasLine(w.out, "Nuvoton chip is programmed succesfully!"));
    // A short image still succeeds, but a warning must be the first problem reported.
    EXPECT_EQ(w.problems().rfind("warning: ", 0), 0u) << w.err;
    ASSERT_EQ(zjig({"--port", port, "npce", "read", "back.bin"}).code, 0);
    // The upper half was never written, so it reads back as erased bytes of 0xFF.
    EXPECT_TRUE(readBytes("back.bin") == half + test::Bytes(kFlash / 2, 0xFF));
}

// The verify every mode has: the chip compared with the file as it is, so
// a file shorter or longer than the flash is no match here either.
TEST_F(NpceCli, VerifyComparesTheFlashWithTheFile) {
    const std::string port = "sim:jig3," + state("jig");
    const auto half = randomImage(kFlash / 2, 4);
    writeBytes("half.bin", half);
    ASSERT_EQ(zjig({"--port", port, "npce", "write", "half.bin"}).code, 0);
    // This 0xFF padding matches what the flash now holds, so verify of padded.bin succeeds.
    auto padded = half + test::Bytes(kFlash / 2, 0xFF);
    writeBytes("padded.bin", padded);
    auto same = zjig({"--port", port, "npce", "verify", "padded.bin"});
    EXPECT_EQ(same.code, 0) << same.out << same.err;
    EXPECT_NE(same.err.find("info: the chip holds padded.bin ("), std::string::npos) << same.err;

    auto shorter = zjig({"--port", port, "npce", "verify", "half.bin"});
    EXPECT_EQ(shorter.code, 1);
    // half.bin ends at 0x10000, and the 65536 chip bytes past its end count as differing. That
    // span is 0x10000-0x1FFFF, 16 blocks of 4096 bytes.
    EXPECT_EQ(shorter.problems(),
              "error: npce verify: the chip differs at 0x10000 in 65536 bytes from half.bin, in "
              "0x10000-0x1FFFF (16 blocks)\n");

    // Byte 1100 is 0x44C, so the first difference reported is there, ahead of the extra byte at
    // the end.
    padded[1100] ^= 0x01;
    padded.push_back(0xFF);
    writeBytes("other.bin", padded);
    auto differs = zjig({"--port", port, "npce", "verify", "other.bin"});
    EXPECT_EQ(differs.code, 1);
    EXPECT_EQ(differs.problems().rfind("error: npce verify: the chip differs at 0x0044C in ", 0),
              0u)
        << differs.err;
}

TEST_F(NpceCli, ExitStatus) {
    writeBytes("image.bin", randomImage(kFlash, 2));
    writeBytes("empty.bin", {});
    // Exit codes: 3 when the programmer is silent or needs new firmware, 2 for a missing or
    // unreadable argument, 1 when the chip job fails.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* line;  // on standard output, or on standard error when it starts "error:"
    } cases[] = {
        {{"--port", "sim:silent", "npce", "read", "d.bin"},
         3,
         "The programmer is not found or does not respond"},
        {{"--port", "sim:jig2=V41", "npce", "read", "d.bin"},
         3,
         "It is necessary to update the firmware programmer!"},
        {{"--port", "sim:jig3", "npce", "write"}, 2, nullptr},
        {{"--port", "sim:jig3", "npce", "write", "missing.bin"}, 2, nullptr},
        {{"--port", "sim:jig3", "npce", "read", ""}, 2, nullptr},
        {{"--port", "sim:jig3,npce=absent", "npce", "read", "d.bin"},
         1,
         "No connection to the NPCE! reading ID -> FFFFFF"},
        {{"--port", "sim:jig3,npce-not-clear", "npce", "write", "image.bin"},
         1,
         "** Data not clear !**"},
        {{"--port", "sim:jig3,npce-end-fail", "npce", "read", "d.bin"},
         1,
         "ERROR timeout. Corrupted data !? "},
        {{"--port", "sim:jig3", "npce", "write", "empty.bin"},
         1,
         "error: npce write: empty.bin: the file is empty"},
    };
    for (const auto& c : cases) {
        // The last argument names each case in a failure message.
        SCOPED_TRACE(c.args.back());
        auto r = zjig(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (!c.line) continue;
        // A line starting "error:" is looked for on standard error, any other on standard output.
        if (std::string(c.line).rfind("error:", 0) == 0)
            EXPECT_TRUE(hasLine(r.err, c.line)) << r.err;
        else
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
    }
    // The empty image was refused before anything was erased.
    auto r = zjig({"--port", "sim:jig3", "npce", "write", "empty.bin"});
    // The run prints no erase line, which shows the empty file was refused before anything was
    // erased.
    EXPECT_FALSE(hasLine(r.out, "Erase ..."));
}

// Every exit 1: standard error is the one "error:" line with its reason, and
// for a read that kept blocks the warning that names where they are; a
// failed read never leaves d.bin.
TEST_F(NpceCli, FailuresAreExitOne) {
    writeBytes("image.bin", randomImage(kFlash, 2));
    writeBytes("empty.bin", {});
    // A flash that holds image.bin, and a file that differs from it in one byte.
    const std::string written = "sim:jig3," + state("written");
    // The state file named "written" keeps image.bin in the flash for the verify case below.
    ASSERT_EQ(zjig({"--port", written, "npce", "write", "image.bin"}).code, 0);
    auto other = randomImage(kFlash, 2);
    // Byte 70000 is 0x11170. It lies in the 4096-byte block at 0x11000 and in 512-byte
    // verification block 137 of 256 (70000 / 512 = 136.7), as the messages below expect.
    other[70000] ^= 0x04;
    writeBytes("other.bin", other);
    struct Case {
        std::vector<std::string> args;
        const char* line;  // on standard output, or "" for none
        std::string err;   // all of standard error
    } cases[] = {
        {{"--port", "sim:jig3,npce=absent", "npce", "read", "d.bin"},
         "No connection to the NPCE! reading ID -> FFFFFF",
         "error: npce read: Flash ID: the flash answered FFFFFF, not EF4012: check the "
         "soldering of the NPCE, or the chip is damaged\n"},
        {{"--port", "sim:jig2=NPCE,npce-erase-fail", "npce", "write", "image.bin"},
         "** Lost contact with the chip or ERROR timeout **",
         "error: npce write: Erase: the JIG could not erase the flash (it answered 00h): check "
         "the soldering of the NPCE and its power\n"},
        {{"--timeout", "1", "--port", "sim:jig3,npce-stall-erase", "npce", "write", "image.bin"},
         "** Lost contact with the chip or ERROR timeout **",
         "error: npce write: Erase: no answer from the programmer within 1000 ms\n"},
        {{"--port", "sim:jig3,npce-not-clear", "npce", "write", "image.bin"},
         "** Data not clear !**",
         "error: npce write: Check clear: the flash does not read blank after the erase (the "
         "JIG answered 00h)\n"},
        {{"--port", "sim:jig3,npce-not-ready=3", "npce", "write", "image.bin"},
         "** HOST/M88 Protocol ERROR **",
         "error: npce write: Chunk 3 of 512: the JIG was not ready for the chunk (it answered "
         "45h, not '*'): the flash is partly written\n"},
        {{"--port", "sim:jig3,npce-fail-chunk=5", "npce", "write", "image.bin"},
         "** ERROR write or ERROR timeout **",
         "error: npce write: Chunk 5 of 512: the JIG could not write the chunk (it answered "
         "00h): the flash is partly written\n"},
        {{"--timeout", "1", "--port", "sim:jig3,npce-stall-chunk=100", "npce", "write",
          "image.bin"},
         "** ERROR write or ERROR timeout **",
         "error: npce write: Chunk 100 of 512: no answer from the programmer within 1000 ms\n"},
        {{"--port", "sim:jig3,npce-corrupt=70000", "npce", "write", "image.bin"},
         "*** Data is written incorrectly ***",
         "error: npce write: Verification, block 137 of 256: the flash differs at 0x11170 in 1 "
         "byte of this block (the verify stops at the first block that differs)\n"},
        {{"--port", "sim:jig3,npce-end-fail", "npce", "write", "image.bin"},
         "ERROR timeout. Corrupted data !? ",
         "error: npce write: End of the read ('-'): the JIG ran into a time-out during the "
         "verify (it answered 00h)\n"},
        {{"--port", "sim:jig3", "npce", "write", "empty.bin"},
         "",
         "error: npce write: empty.bin: the file is empty\n"},
        {{"--port", "sim:jig3,npce-end-fail", "npce", "read", "d.bin"},
         "ERROR timeout. Corrupted data !? ",
         "warning: The read did not finish; d.bin was not created. What was read (131072 "
         "bytes) is in d.bin.part.\n"
         "error: npce read: End of the read ('-'): the JIG ran into a time-out during the read "
         "(it answered 00h): the blocks cannot be trusted\n"},
        {{"--timeout", "1", "--port", "sim:jig3,npce-stall-block=100", "npce", "read", "d.bin"},
         "ERROR timeout. Corrupted data !? ",
         "warning: The read did not finish; d.bin was not created. What was read (51200 bytes) "
         "is in d.bin.part.\n"
         "error: npce read: Block 101 of 256: no answer from the programmer within 1000 ms\n"},
        {{"--port", "sim:jig3", "npce", "read", "no folder/d.bin"},
         "",
         "error: npce read: no folder/d.bin.part: No such file or directory\n"},
        {{"--port", written, "npce", "verify", "other.bin"},
         "",
         "error: npce verify: the chip differs at 0x11170 in 1 byte from other.bin, in "
         "0x11000-0x11FFF (1 block)\n"},
    };
    for (const auto& c : cases) {
        // Each case is traced by its third-last and last arguments, which are npce and the file in
        // every case here.
        SCOPED_TRACE(c.args[c.args.size() - 3] + " " + c.args[c.args.size() - 1]);
        // Removing a .part left by the previous case makes each read start without one.
        std::filesystem::remove("d.bin.part");
        auto r = zjig(c.args);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        if (*c.line) {
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
        }
        // Standard error is compared whole, so no extra warning or error line may appear. For a
        // stall at block 100, the 51200 bytes kept are 100 blocks of 512.
        EXPECT_EQ(r.problems(), c.err);
        // No case may leave d.bin; a failed read keeps at most its .part file.
        EXPECT_FALSE(std::filesystem::exists("d.bin"));
    }
}

TEST_F(NpceCli, SilenceEndsWithinTheTimeout) {
    writeBytes("image.bin", randomImage(kFlash, 3));
    for (const char* fault : {"npce-stall-block=100", "npce-stall-chunk=100"}) {
        SCOPED_TRACE(fault);
        // A stalled chunk belongs to a write and a stalled block to a read, and each picks its own
        // arguments.
        const bool write = std::string(fault).find("chunk") != std::string::npos;
        // The elapsed time shows that the stall is ended by the timeout rather than waited out.
        const auto started = std::chrono::steady_clock::now();
        auto r = zjig({"--timeout", "0.3", "--port", std::string("sim:jig3,") + fault, "npce",
                       write ? "write" : "read", write ? "image.bin" : "d.bin"});
        // 0.3 s of silence, then at most two link read time-outs of 0.5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        // The stall must still end as a failure, with the memo line of the interrupted step.
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_TRUE(hasLine(r.out, write ? "** ERROR write or ERROR timeout **"
                                         : "ERROR timeout. Corrupted data !? "))
            << r.out;
    }
}

}  // namespace
}  // namespace zjig
