// SPDX-License-Identifier: GPL-3.0-or-later
// zjig mec check|read|erase|write in process against the simulated JIG:
// standard output is the MEC window's memo, the exit status tells how the
// operation ended.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_harness.h"

namespace zjig::test {
namespace {

// The main flash size, per the messages below, and the INFO area size that a read with --info
// appends after it (kMain + kInfo = 198656).
constexpr size_t kMain = 196608;
constexpr size_t kInfo = 2048;

// Gives deterministic, non-repeating bytes, so a wrong offset shows up in comparisons; e.g. with
// seed 1, byte 0 is 1 and byte 256 is (7936 + 5 + 1) & 0xFF = 6.
std::string image(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + (i >> 8) * 5 + seed) & 0xFF);
    return bytes;
}

class MecCli : public CliFixture {
  protected:
    // The simulated controller's memory kept between runs, one folder per generation.
    std::string port(const std::string& generation, const std::string& more = {}) const {
        // The extra options in more are appended as they stand, so they must begin with a comma.
        return "sim:" + generation + ",state=" + dir_.file("state " + generation) + more;
    }
};

// Usage mistakes (no FILE, a FILE that does not exist, read without FILE, a short image with
// --erase) exit 2, a failed operation exits 1, and the silent simulated port exits 3; an empty
// file is an operation failure, not a usage one.
TEST_F(MecCli, ExitStatusTellsHowTheOperationEnded) {
    writeFile("image.bin", image(kMain, 1));
    writeFile("short.bin", image(1000, 1));
    writeFile("empty.bin", "");
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"--port", "sim:jig3", "mec", "check"}, 0},
        {{"--port", "sim:jig3,mec-fwp", "mec", "check"}, 1},
        {{"--port", "sim:jig3,mec-boot-lock", "mec", "erase"}, 1},
        {{"--port", "sim:silent", "mec", "check"}, 3},
        {{"--port", "sim:jig3", "mec", "write"}, 2},
        {{"--port", "sim:jig3", "mec", "write", "no such file.bin"}, 2},
        {{"--port", "sim:jig3", "mec", "read"}, 2},
        {{"--port", "sim:jig3", "mec", "write", "empty.bin"}, 1},
        // A short file that ends with the success byte is a success ...
        {{"--port", "sim:jig3", "mec", "write", "short.bin", "--no-verify"}, 0},
        // ... unless its last chunk was not programmed ...
        {{"--port", "sim:jig3,mec-fail-chunk=4", "mec", "write", "short.bin", "--no-verify"}, 1},
        // ... or the flash, not erased first, does not read back as written.
        {{"--port", "sim:jig3", "mec", "write", "short.bin"}, 1},
        // A loss line followed by the success byte is a failure.
        {{"--port", "sim:jig3,mec-fail-regwrite=3", "mec", "read", "dump.bin"}, 1},
        {{"--port", "sim:jig2=V42,mec-fail-regwrite=4", "mec", "write", "image.bin"}, 1},
        {{"--port", "sim:jig3,mec-fail-block=3", "mec", "read", "dump.bin"}, 1},
    };
    // The arguments, joined, label each case in the failure output.
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const auto r = zjig(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
    }
}

// The first line carries the current time, so only its start is compared; the memo ends with an
// empty line.
TEST_F(MecCli, CheckPrintsTheMemoLines) {
    const auto r = zjig({"--port", "sim:jig3", "mec", "check"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto out = outputLines(r.out);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0].rfind("Current time ", 0), 0u);
    EXPECT_EQ(out[1], "Version FW -> M328_EPM240_v16  ");
    EXPECT_EQ(out[2], "ID from MEC -> 5A16 C307h");
    EXPECT_EQ(out[6], "REG FF390Ch -> 0000 0000h");
    EXPECT_EQ(out.back(), "");
    EXPECT_EQ(r.problems(), "");
}

// Each generation keeps its state file across both passes, so the second pass starts from the
// flash the first pass wrote; infoBefore is therefore read afresh each time.
TEST_F(MecCli, EraseWriteReadRoundTripsOnBothGenerations) {
    for (const char* generation : {"jig3", "jig2=V42"}) {
        for (bool info : {false, true}) {
            SCOPED_TRACE(std::string(generation) + (info ? " --info" : ""));
            const std::string p = port(generation);
            // The INFO area as the simulated controller holds it before the erase.
            auto before = zjig({"--port", p, "mec", "read", "before.bin", "--info"});
            ASSERT_EQ(before.code, 0) << before.out << before.err;
            // A read with --info returns the main area followed by the INFO area; substr(kMain)
            // keeps just the INFO part.
            const std::string infoBefore = readFile("before.bin").substr(kMain);

            std::vector<std::string> erase = {"--port", p, "mec", "erase"};
            if (info) erase.push_back("--info");
            auto e = zjig(erase);
            ASSERT_EQ(e.code, 0) << e.out << e.err;
            EXPECT_TRUE(hasLine(e.out, "Стирание завершено успешно."));

            // A different seed per pass ensures the second write changes the flash, so a write
            // that did nothing would not pass on data left by the first pass.
            const std::string data = image(kMain, info ? 3 : 4);
            writeFile("image.bin", data);
            auto w = zjig({"--port", p, "mec", "write", "image.bin"});
            ASSERT_EQ(w.code, 0) << w.out << w.err;
            EXPECT_TRUE(hasLine(w.out, "Write FLASH complete."));

            auto main = zjig({"--port", p, "mec", "read", "main.bin"});
            ASSERT_EQ(main.code, 0) << main.out << main.err;
            // EXPECT_TRUE on the comparison rather than EXPECT_EQ keeps a failure from printing
            // whole images.
            EXPECT_TRUE(readFile("main.bin") == data);
            auto all = zjig({"--port", p, "mec", "read", "all.bin", "--info"});
            ASSERT_EQ(all.code, 0) << all.out << all.err;
            const std::string back = readFile("all.bin");
            ASSERT_EQ(back.size(), kMain + kInfo);
            EXPECT_TRUE(back.substr(0, kMain) == data);
            // An erase with --info leaves the INFO area all FFh; without it the INFO area is what
            // it was before the erase.
            EXPECT_TRUE(back.substr(kMain) == (info ? std::string(kInfo, '\xFF') : infoBefore));
        }
    }
}

TEST_F(MecCli, FileProblemsGoToStandardErrorWithTheReason) {
    writeFile("empty.bin", "");
    const auto r = zjig({"--port", "sim:jig3", "mec", "write", "empty.bin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.problems(), "error: mec write: empty.bin: the file is empty\n");
    EXPECT_TRUE(hasLine(r.out, "Ошибка открытия файла"));

    // The read writes to FILE.part first, so a missing folder is reported against the .part name.
    const auto n = zjig({"--port", "sim:jig3", "mec", "read", "no such folder/dump.bin"});
    EXPECT_EQ(n.code, 1);
    EXPECT_EQ(n.problems(),
              "error: mec read: no such folder/dump.bin.part: No such file or directory\n");
}

// Refused as a usage error with exit 2, before anything is printed to standard output.
TEST_F(MecCli, WriteWithEraseTakesOnlyAWholeImageAndVerifies) {
    const std::string p = port("jig3");
    writeFile("short.bin", image(1000, 2));
    auto refused = zjig({"--port", p, "mec", "write", "short.bin", "--erase"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.problems(),
              "error: short.bin is 1000 bytes; --erase writes only a whole image of 196608 or "
              "198656 bytes\n");
    EXPECT_EQ(refused.out, "");

    // Without an erase the programmed bits only clear: the read-back that
    // follows every write finds it, and says to erase first.
    const std::string data = image(kMain + kInfo, 6);
    writeFile("dump.bin", data);
    auto unerased = zjig({"--port", p, "mec", "write", "dump.bin"});
    EXPECT_EQ(unerased.code, 1) << unerased.out;
    const auto errors = outputLines(unerased.problems());
    ASSERT_EQ(errors.size(), 2u) << unerased.err;
    EXPECT_EQ(errors[0].rfind("warning: dump.bin is 198656 bytes", 0), 0u);
    // rfind(prefix, 0) == 0 checks that the line starts with the prefix.
    EXPECT_EQ(errors[1].rfind("error: mec write: verify: the flash differs at 0x00000 in ", 0), 0u)
        << errors[1];
    EXPECT_NE(errors[1].find("erase it first (zjig mec write --erase"), std::string::npos);
    EXPECT_TRUE(hasLine(unerased.out, "Verify FLASH ..."));

    auto w = zjig({"--port", p, "mec", "write", "dump.bin", "--erase", "--verify"});
    EXPECT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_TRUE(hasLine(w.out, "Стирание завершено успешно."));
    EXPECT_TRUE(hasLine(w.out, "Write FLASH complete."));
    EXPECT_EQ(w.problems(),
              "warning: dump.bin is 198656 bytes, 2048 bytes longer than the flash (196608 "
              "bytes); the bytes beyond it are dropped.\n");

    // The read-back is compared with the first kMain bytes only, because the bytes beyond the
    // flash were dropped by the write.
    auto r = zjig({"--port", p, "mec", "read", "back.bin", "--verify"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(readFile("back.bin") == data.substr(0, kMain));
    // The verifying read leaves no file behind.
    EXPECT_EQ(r.problems(), "");
}

// Every failure is exit 1 with exactly one error line on standard error
// that names the step and why (warnings may come before it), and a read
// that failed leaves no FILE.
TEST_F(MecCli, FailuresAreExitOneWithOneErrorLine) {
    writeFile("image.bin", image(kMain, 1));
    writeFile("short.bin", image(1000, 1));
    writeFile("empty.bin", "");
    // Only the start is fixed: the rest of the line depends on how much was read before the
    // failure.
    const std::string partWarning =
        "warning: The read did not finish; dump.bin was not created. What was read (";
    const std::string nothingRead =
        "warning: The read did not finish; dump.bin was not created. Nothing was read.";
    // 196608 - 1000 = 195608, the count padded with FFh.
    const std::string shortWarning =
        "warning: short.bin is 1000 bytes, 195608 bytes shorter than the flash (196608 bytes); "
        "the rest is padded with FF.";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> warnings;  // each the start of a line before the error
        std::string error;
    } cases[] = {
        {{"--timeout", "0.3", "--port", "sim:jig3,mec-silent-after-id", "mec", "check"},
         {},
         "error: mec check: REG FFFD00h read: no answer from the programmer within 300 ms "
         "(I100)"},
        {{"--port", "sim:jig3,mec-fwp", "mec", "check"},
         {},
         "error: mec check: protection: the flash is write-protected by the FWP pin (nFWP held "
         "low)"},
        {{"--port", "sim:jig3,mec-boot-lock", "mec", "erase"},
         {"warning: The main flash of the MEC16xx will be erased."},
         "error: mec erase: protection: the boot block is locked (Boot_Lock)"},
        {{"--timeout", "0.3", "--port", "sim:jig3,mec-busy=never", "mec", "erase"},
         {"warning: The main flash of the MEC16xx will be erased."},
         "error: mec erase: Erase: the controller is still busy after 300 ms (E104)"},
        {{"--port", "sim:jig2=V42,mec-fail-regwrite=1", "mec", "erase", "--info"},
         {"warning: The main flash and the INFO area of the MEC16xx will be erased."},
         "error: mec erase: REG FF3910h write: the programmer answered 00h (E101)"},
        {{"--port", "sim:jig3,mec=absent", "mec", "read", "dump.bin"},
         {nothingRead},
         "error: mec read: ID_READ: no controller answers: its ID reads FFFF FFFFh (check the "
         "wiring and the board's power)"},
        {{"--port", "sim:jig3,mec-fail-block=3", "mec", "read", "dump.bin"},
         {partWarning},
         "error: mec read: Block 3 of 192: the block came with status 00h: the programmer lost "
         "the controller (P103)"},
        {{"--timeout", "0.3", "--port", "sim:jig3,mec-stall-block=2", "mec", "read", "dump.bin"},
         {partWarning},
         "error: mec read: Block 3 of 192: no answer from the programmer within 300 ms (P103)"},
        {{"--port", "sim:jig3,mec-fail-regwrite=3", "mec", "read", "dump.bin"},
         {partWarning},
         "error: mec read: REG FF3908h write: the programmer answered 00h (P104)"},
        {{"--port", "sim:jig3", "mec", "write", "empty.bin"},
         {},
         "error: mec write: empty.bin: the file is empty"},
        {{"--port", "sim:jig3,mec-fwp", "mec", "write", "image.bin", "--erase"},
         {},
         "error: mec write: protection: the flash is write-protected by the FWP pin (nFWP held "
         "low)"},
        {{"--port", "sim:jig3,mec-corrupt=0x1F4", "mec", "write", "image.bin", "--erase"},
         {},
         "error: mec write: verify: the flash differs at 0x001F4 in 1 byte from the image"},
        {{"--timeout", "0.3", "--port", "sim:jig3,mec-stall-chunk=5", "mec", "write", "image.bin"},
         {},
         "error: mec write: Chunk 5 of 768: no answer from the programmer within 300 ms (W103)"},
        {{"--port", "sim:jig2=V42,mec-fail-chunk=5", "mec", "write", "image.bin"},
         {},
         "error: mec write: Chunk 5 of 768: the chunk was not programmed: the programmer "
         "answered 45h (W103)"},
        {{"--port", "sim:jig3,mec-fail-chunk=4", "mec", "write", "short.bin", "--no-verify"},
         {shortWarning},
         "error: mec write: Chunk 4 of 768: the last chunk was not programmed: the programmer "
         "answered 45h (W102)"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        // A .part left by an earlier case is removed first, so each case starts clean before the
        // check that no dump.bin appears.
        std::filesystem::remove("dump.bin.part");
        const auto r = zjig(c.args);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        const auto lines = outputLines(r.problems());
        // Exactly the listed warnings and then one error line; any extra line on standard error
        // fails the case.
        ASSERT_EQ(lines.size(), c.warnings.size() + 1) << r.err;
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.warnings[i], 0), 0u) << lines[i];
        EXPECT_EQ(lines.back(), c.error);
        // Holds for every case, since only the read cases name dump.bin and a failed read must not
        // create it.
        EXPECT_FALSE(std::filesystem::exists("dump.bin"));
    }
}

}  // namespace
}  // namespace zjig::test
