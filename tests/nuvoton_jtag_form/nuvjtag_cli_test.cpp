// SPDX-License-Identifier: GPL-3.0-or-later
// zjig nuvjtag read|write in process against the simulated JIG: standard
// output is the window's memo from its first line, the exit status tells how
// the visit ended, and the flash round-trips through files.
#include <gtest/gtest.h>

#include "cli/cli_harness.h"
#include "nuvjtag_test_support.h"
#include "platform/platform.h"

namespace zjig::test {
namespace {

// Name of the file inside a JIG's state folder where the simulator keeps its flash; simFlash reads
// it back after a run.
constexpr const char* kStateFile = "nuvoton_jtag.bin";

class NuvCli : public CliFixture {
  protected:
    // The simulated JIG keeps its memory between runs, one folder per JIG
    // (the options' first word: its generation).
    static std::string stateName(const std::string& options) {
        // Keeps everything before the first comma, so "jig3,nuv-flip=7" gives "state jig3".
        // "jig2=NPCE" has no comma, so find returns npos and the whole string is kept. Runs whose
        // options share a first word therefore share one flash, which is how a later run sees an
        // earlier write.
        return "state " + options.substr(0, options.find(','));
    }
    std::string port(const std::string& options) const {
        // For example, "sim:jig3,nuv-busy=forever,state=<test folder>/state jig3": the state
        // folder is appended after the caller's options.
        return "sim:" + options + ",state=" + dir_.file(stateName(options));
    }
    Bytes simFlash(const std::string& jig = "jig3") const {
        // The argument must be the first word of the options the run used, or a different folder
        // is read; the default matches "jig3".
        return readBytes(dir_.file(stateName(jig)) + "/" + kStateFile);
    }
    CliResult nuvjtag(const std::string& options, std::vector<std::string> rest) {
        // Global options come before the nuvjtag command word, and rest supplies the action, the
        // file and its flags.
        std::vector<std::string> args = {"--port", port(options), "--firmware-dir",
                                         sampleFirmwareDir(), "nuvjtag"};
        args.insert(args.end(), rest.begin(), rest.end());
        return zjig(args);
    }
    // The same with every wait bounded to 0.3 s.
    CliResult nuvjtagWithTimeout(const std::string& options, std::vector<std::string> rest) {
        // A bound of 0.3 s appears in the messages as "within 300 ms".
        std::vector<std::string> args = {
            "--timeout",         "0.3",    "--port", port(options), "--firmware-dir",
            sampleFirmwareDir(), "nuvjtag"};
        args.insert(args.end(), rest.begin(), rest.end());
        return zjig(args);
    }
    // The lines of standard error that are errors (warnings may come too).
    static std::vector<std::string> errorLines(const std::string& err) {
        std::vector<std::string> out;
        for (const auto& line : outputLines(err))
            if (line.rfind("error: ", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(NuvCli, ReadPrintsTheWindowsMemoFromItsFirstLine) {
    auto r = nuvjtag("jig3", {"read", "dump.bin"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Index 0 must be the memo's very first line; the steps run through the underscore rule at
    // index 10 and a blank line at 11.
    const auto out = outputLines(r.out);
    ASSERT_GT(out.size(), 12u);
    EXPECT_EQ(out[0], " Your steps:");
    EXPECT_EQ(out[1],
              "1\xC2\xA0"
              "Connect the flat cable motherboard and programmer (30 pin). ");
    EXPECT_EQ(out[10], "______");
    EXPECT_EQ(out[11], "");
    EXPECT_TRUE(hasLine(r.out, "Read NUVOTON ID 0FE2201F"));
    EXPECT_TRUE(hasLine(r.out, "I`m ready to READ or WRITE."));
    // The last memo line starts with the completion text, and the dump must equal the simulator's
    // whole flash.
    EXPECT_EQ(out.back().rfind("Reading complete. ", 0), 0u);
    EXPECT_EQ(readBytes("dump.bin"), simFlash());
    // The power warning goes to standard error while the memo stays on standard output.
    EXPECT_NE(r.err.find("warning: Please disconnect the power supply from the motherboard!"),
              std::string::npos);
}

TEST_F(NuvCli, WrittenImagesReadBackOnBothGenerations) {
    // "jig2=NPCE" has no comma, so it gets its own state folder. generation[3] is the character
    // after "jig", '3' or '2', so each generation writes a different random image.
    for (const char* generation : {"jig3", "jig2=NPCE"}) {
        SCOPED_TRACE(generation);
        const Bytes image = randomImage(kNuvFlash, generation[3]);
        writeBytes("image.bin", image);
        auto w = nuvjtag(generation, {"write", "image.bin"});
        ASSERT_EQ(w.code, 0) << w.out << w.err;
        // Verifying is on by default, so a good write ends its memo with the verify-complete line.
        EXPECT_EQ(outputLines(w.out).back().rfind("Verify complete! ", 0), 0u);
        auto r = nuvjtag(generation, {"read", "back.bin"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(readBytes("back.bin"), image);

        // Half an image: the upper half reads back erased.
        const Bytes half(image.begin(), image.begin() + kNuvFlash / 2);
        // kNuvFlash / 2 is the 65536 bytes named in the warning, and the short write still exits
        // 0.
        writeBytes("half.bin", half);
        auto h = nuvjtag(generation, {"write", "half.bin"});
        ASSERT_EQ(h.code, 0) << h.out << h.err;
        EXPECT_NE(h.err.find("warning: half.bin is 65536 bytes"), std::string::npos);
        EXPECT_EQ(simFlash(generation), half + Bytes(kNuvFlash / 2, 0xFF));
    }
}

TEST_F(NuvCli, AnEmptyImageIsRefusedBeforeTheErase) {
    // A full write first puts a known image in the shared jig3 flash, so finding that image
    // unchanged after the refusal shows that nothing was erased.
    writeBytes("image.bin", randomImage(kNuvFlash, 9));
    ASSERT_EQ(nuvjtag("jig3", {"write", "image.bin"}).code, 0);
    writeBytes("empty.bin", {});
    auto r = nuvjtag("jig3", {"write", "empty.bin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(errorLines(r.err),
              (std::vector<std::string>{"error: nuvjtag write: empty.bin: the file is empty"}));
    // The empty file is refused before the memo's write line appears.
    EXPECT_FALSE(hasLine(r.out, "Write from file: empty.bin"));
    EXPECT_EQ(simFlash(), randomImage(kNuvFlash, 9));
}

// Status 1 means the visit reached the JIG and failed; 3 means there is no usable JIG; 2 means a
// usage or file problem. A reversed cable on a board that is itself reversed reads normally and
// exits 0.
TEST_F(NuvCli, ExitStatusSaysHowTheVisitEnded) {
    writeBytes("image.bin", randomImage(kNuvFlash, 2));
    writeBytes("bad.vss", bytesOf("i 0x\r\n"));
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> rest;
        int code;
        const char* line;  // on standard output; nullptr: none looked for
    } cases[] = {
        {"reversed cable", "jig3", {"read", "d.bin", "--reversed"}, 1, "Wrong ID. Break."},
        {"no power", "jig3,nuv-power=off", {"read", "d.bin"}, 1, "Wrong ID. Break."},
        {"refused script",
         "jig3",
         {"read", "d.bin", "--script", "bad.vss"},
         1,
         "Break! Script line 1: position 3 is not a hexadecimal digit (0-9 or upper-case A-F)"},
        {"refused data batch",
         "jig3,nuv-refuse=2",
         {"write", "image.bin"},
         1,
         "FAULT A_gr  !=22h  21h"},
        {"flipped page", "jig3,nuv-flip=7", {"write", "image.bin"}, 1, "FAULT B_gr  !=22h  21h"},
        {"reversed cable on a reversed board",
         "jig3,nuv-cable=typea",
         {"read", "d.bin", "--reversed"},
         0,
         "Selected 30 pin FFC (TYPE A))"},
        {"no JIG",
         "silent",
         {"read", "d.bin"},
         3,
         "The programmer is not found or does not respond"},
        {"another firmware",
         "jig2=V41",
         {"read", "d.bin"},
         3,
         "It is necessary to update the firmware programmer!"},
        {"script that is not there", "jig3", {"read", "d.bin", "--script", "none.vss"}, 2, nullptr},
        {"image that is not there", "jig3", {"write", "none.bin"}, 2, nullptr},
        {"no FILE", "jig3", {"read"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = nuvjtag(c.options, c.rest);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (c.line) {
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
        }
        // Status-2 cases look for no memo line, only the "error: " prefix at the start of standard
        // error.
        if (c.code == 2) {
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        }
    }
}

TEST_F(NuvCli, TheDefaultScriptIsLookedForInTheFirmwareFolder) {
    // The firmware folder given here holds no NUVOTON.vss, the script used when --script is
    // absent, so the check stops at opening it.
    auto r = zjig(
        {"--port", port("jig3"), "--firmware-dir", dir_.file("empty"), "nuvjtag", "read", "d.bin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(hasLine(r.out, "Break! Open file (.vss) error or not found!"));
    // withSeparator ends the folder path with the platform's separator, so the message shows
    // NUVOTON.vss directly after the folder.
    EXPECT_EQ(errorLines(r.err),
              (std::vector<std::string>{
                  "error: nuvjtag check: " + platform::withSeparator(dir_.file("empty")) +
                  "NUVOTON.vss: No such file or directory"}));
}

// With nuv-silent-page=100, pages 0 to 99 answer and the 101st stays silent; messages count pages
// from 1. Since 512 pages of 256 bytes fill the flash, the message says "of 512".
TEST_F(NuvCli, ASilentJigFailsWithinTheTimeout) {
    struct Case {
        const char* options;
        const char* action;
        const char* line;
    } cases[] = {
        {"jig3,nuv-silent-page=100", "read",
         "Page 101 of 512: no answer from the programmer within 300 ms"},
        {"jig3,nuv-silent-batch=10", "write",
         "Erase sector 10: no answer from the programmer within 300 ms"},
    };
    writeBytes("image.bin", randomImage(kNuvFlash, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto started = std::chrono::steady_clock::now();
        auto r = zjig({"--port", port(c.options), "--firmware-dir", sampleFirmwareDir(),
                       "--timeout", "0.3", "nuvjtag", c.action,
                       std::string(c.action) == "read" ? "d.bin" : "image.bin"});
        // Each wait is bounded to 0.3 s, so finishing within 8 s shows the silence ends the run at
        // the bound rather than hanging.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
        // The single error line repeats the memo line behind "error: nuvjtag <action>: ".
        EXPECT_EQ(
            errorLines(r.err),
            (std::vector<std::string>{"error: nuvjtag " + std::string(c.action) + ": " + c.line}));
    }
}

// Every way the visit fails ends with exit status 1 and one error line that
// says which step failed and why, whatever the memo and dialogs said.
TEST_F(NuvCli, FailuresAreExitOneWithOneErrorLine) {
    // empty.vss and comments.vss both hold no command and are refused the same way, while bad.vss
    // fails while it is being parsed.
    writeBytes("image.bin", randomImage(kNuvFlash, 6));
    writeBytes("empty.vss", {});
    writeBytes("comments.vss", bytesOf("; nothing to send\r\n"));
    writeBytes("bad.vss", bytesOf("i 0x\r\n"));
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> rest;
        const char* line;  // on standard output; nullptr: none looked for
        std::string error;
    } cases[] = {
        {"wrong ID",
         "jig3,nuv-power=off",
         {"read", "d.bin"},
         "Wrong ID. Break.",
         "error: nuvjtag check: Read NUVOTON ID: the controller answered FFFFFFFFh, not "
         "0FE2201Fh: no power on the motherboard or the EC, a defective EC, or the cable's "
         "pin 1 is elsewhere"},
        {"silent CPLD",
         "jig3,cpld=silent",
         {"read", "d.bin"},
         nullptr,
         "error: nuvjtag settings: RESET_ALTERA: no answer from the programmer within 300 ms"},
        {"silent ID shift",
         "jig3,nuv-silent-shift=4",
         {"read", "d.bin"},
         nullptr,
         "error: nuvjtag check: DR_SHIFT_32: no answer from the programmer within 300 ms"},
        {"refused script",
         "jig3",
         {"read", "d.bin", "--script", "bad.vss"},
         nullptr,
         "error: nuvjtag check: Script line 1: position 3 is not a hexadecimal digit (0-9 or "
         "upper-case A-F)"},
        {"empty script",
         "jig3",
         {"read", "d.bin", "--script", "empty.vss"},
         "Break! empty.vss holds no command",
         "error: nuvjtag check: empty.vss holds no command"},
        {"comments only",
         "jig3",
         {"write", "image.bin", "--script", "comments.vss"},
         "Break! comments.vss holds no command",
         "error: nuvjtag check: comments.vss holds no command"},
        {"silent page",
         "jig3,nuv-silent-page=2",
         {"read", "d.bin"},
         nullptr,
         "error: nuvjtag read: Page 3 of 512: no answer from the programmer within 300 ms"},
        {"unwritable dump",
         "jig3",
         {"read", "no folder/d.bin"},
         nullptr,
         "error: nuvjtag read: no folder/d.bin.part: No such file or directory"},
        {"refused set-up",
         "jig3,nuv-refuse=1",
         {"write", "image.bin"},
         "FAULT first !=22  21h",
         "error: nuvjtag write: Write set-up: the programmer answered 21h (set-up batch)"},
        {"refused data batch",
         "jig3,nuv-refuse=5",
         {"write", "image.bin"},
         "FAULT A_gr  !=22h  21h",
         "error: nuvjtag write: Page 4 of 512: the programmer answered 21h (data batch)"},
        {"flipped page",
         "jig3,nuv-flip=7",
         {"write", "image.bin"},
         "FAULT B_gr  !=22h  21h",
         "error: nuvjtag write: Page 7 of 512: the programmer answered 21h (commit batch)"},
        {"busy flash",
         "jig3,nuv-busy=forever",
         {"write", "image.bin"},
         "Erase sector 1: the flash is still busy after 300 ms",
         "error: nuvjtag write: Erase sector 1: the flash is still busy after 300 ms (status "
         "03h)"},
        {"verify",
         "jig3,nuv-corrupt=70000",
         {"write", "image.bin"},
         "Verify FAULT! the flash read back differs at 0x11170 in 1 byte",
         "error: nuvjtag write: Verify: the flash read back differs at 0x11170 in 1 byte"},
    };
    // The verify case corrupts decimal offset 70000, which the message reports in hex as 0x11170.
    // In the refusal cases, the memo shows the answer 21h where 22h was wanted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs with the 0.3 s bound, which is why each timeout text says 300 ms.
        const auto r = nuvjtagWithTimeout(c.options, c.rest);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        if (c.line) {
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
        }
        // Exactly one line must start with "error: ", whatever warnings come with it.
        EXPECT_EQ(errorLines(r.err), std::vector<std::string>{c.error}) << r.err;
        // No failure leaves d.bin behind; any pages already read stay in d.bin.part, as the next
        // test checks.
        EXPECT_FALSE(std::filesystem::exists("d.bin"));
    }
}

// A read that does not finish keeps its pages in FILE.part and says so;
// FILE is never made.
TEST_F(NuvCli, AReadThatFailsLeavesItsPagesInThePartFileOnly) {
    // Pages 0, 1 and 2 answer before the silent page 3, so 3 × 256 = 768 bytes reach d.bin.part.
    auto r = nuvjtagWithTimeout("jig3,nuv-silent-page=3", {"read", "d.bin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(std::filesystem::exists("d.bin"));
    const Bytes flash = simFlash();
    EXPECT_EQ(readBytes("d.bin.part"), Bytes(flash.begin(), flash.begin() + 768));
    EXPECT_TRUE(hasLine(r.err,
                        "warning: The read did not finish; d.bin was not created. What "
                        "was read (768 bytes) is in d.bin.part."))
        << r.err;
}

TEST_F(NuvCli, NoVerifyLeavesTheReadBackOut) {
    writeBytes("image.bin", randomImage(kNuvFlash, 8));
    // nuv-corrupt=5 makes the simulator store byte 5 with bit 0 flipped. With --no-verify nothing
    // reads it back, so the write exits 0 and ends on the write-complete line.
    auto w = nuvjtag("jig3,nuv-corrupt=5", {"write", "image.bin", "--no-verify"});
    EXPECT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_FALSE(hasLine(w.out, "Verify ..."));
    EXPECT_EQ(outputLines(w.out).back().rfind("Write complete! ", 0), 0u);
    Bytes expected = randomImage(kNuvFlash, 8);
    expected[5] ^= 0x01;  // stored with bit 0 flipped
    EXPECT_EQ(simFlash(), expected);
}

// A dump of erased bytes only is saved, with a warning that the controller
// was probably locked.
TEST_F(NuvCli, AReadOfOnlyErasedBytesWarns) {
    // With this script the simulator reads back only FFh; the dump is still saved and the run
    // exits 0, with just a warning on standard error.
    writeBytes("unlock.vss", bytesOf("i 0A\r\nD C3A5965A\r\ni 0C\r\n"));
    auto r = nuvjtag("jig3", {"read", "d.bin", "--script", "unlock.vss"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readBytes("d.bin"), Bytes(kNuvFlash, 0xFF));
    EXPECT_TRUE(hasLine(r.err,
                        "warning: Every page read is FFh: the controller is probably "
                        "locked or unpowered (check the motherboard's power and the "
                        "script)."))
        << r.err;
}

// An empty FILE gives status 2 with nothing on standard output, so the memo never started and the
// JIG was not used.
TEST_F(NuvCli, AnEmptyFileNameIsAUsageErrorBeforeTheJig) {
    for (const char* action : {"read", "write"}) {
        SCOPED_TRACE(action);
        auto r = nuvjtag("jig3", {action, ""});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace zjig::test
