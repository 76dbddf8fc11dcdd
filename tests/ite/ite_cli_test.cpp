// SPDX-License-Identifier: GPL-3.0-or-later
// zjig ite apply|check|read|write in process against the simulated JIG:
// standard output is one of the two memos, the exit status tells how the
// press ended, the mapping lives in the simulated JIG between runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "cli/cli_harness.h"
#include "ite_test_support.h"

namespace zjig::test {
namespace {

// Each test runs zjig in process through the fixture's zjig() call and reads its exit code,
// standard output and standard error; the helpers below give every run a simulated JIG whose state
// outlives the run.
class IteCli : public CliFixture {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        // The board database is written before every test, so --mb lookups such as "ZTI-100", "no
        // AFD" or "small" find their records.
        writeFile("MB connection ITE.txt", kIteDatabase);
    }
    // Builds a sim port whose state file is named after the first four characters of the options:
    // "jig3" gives "sim:jig3,state=<dir>/jig jig3" and "jig2=ITE" gives "...,state=<dir>/jig
    // jig2". The two generations therefore never share a state file, and later options appended to
    // the result still reach that file.
    std::string port(const std::string& options) const {
        return "sim:" + options + ",state=" + dir_.file("jig " + options.substr(0, 4));
    }
};

// APPLY and CHECK are separate processes, so CHECK finds the controller only because APPLY's
// mapping was kept in the state file that both runs name.
TEST_F(IteCli, ApplyThenCheckInTwoRuns) {
    for (const char* generation : {"jig3", "jig2=ITE"}) {
        SCOPED_TRACE(generation);
        const std::string p = port(generation);
        auto a = zjig({"--port", p, "ite", "apply", "--mb", "ZTI-100"});
        ASSERT_EQ(a.code, 0) << a.out << a.err;
        EXPECT_EQ(outputLines(a.out).back(), "All settings sent.");
        // rfind with position 0 only matches at the start, so this checks that the memo's first
        // line begins with "Current time  ".
        EXPECT_EQ(outputLines(a.out).front().rfind("Current time  ", 0), 0u);
        // The instructions the window opens with are not output.
        EXPECT_FALSE(hasLine(a.out, "__ Step by step __"));

        // The ID options come after the state option but use the same file, so the mapping from
        // the APPLY run still holds while the simulated controller reports 0x1234, revision 5.
        auto c = zjig({"--port", p + ",ite-id=0x1234,ite-rev=5", "ite", "check"});
        ASSERT_EQ(c.code, 0) << c.out << c.err;
        // The revision is printed as two digits, so 5 appears as "05".
        EXPECT_EQ(outputLines(c.out).back(), "Received ITE ID  -> 1234 rev -> 05");
        EXPECT_EQ(c.problems(), "");
    }
}

TEST_F(IteCli, RussianMemoWithLangRu) {
    // No state file is used here: --mb on CHECK maps the board itself, and --lang ru switches
    // every memo line to Russian, so no English line remains.
    auto r = zjig({"--port", "sim:jig3", "ite", "check", "--mb", "ZTI-100", "--lang", "ru"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(hasLine(r.out, "Настройки все отправлены."));
    EXPECT_TRUE(hasLine(r.out, "Проверка связи ..."));
    EXPECT_TRUE(hasLine(r.out, "Версия FW программатора -> M328_EPM240_v16  "));
    EXPECT_FALSE(hasLine(r.out, "All settings sent."));
}

TEST_F(IteCli, PinsByHandMatchTheBoard) {
    // A full hand-made mapping that gives the same contacts as the board's record, with one --pin
    // for each of the fifteen signals.
    auto r = zjig({"--port",  "sim:jig3", "ite",    "check",   "--pin",  "PD0=1",  "--pin",
                   "PD1=2",   "--pin",    "PD2=3",  "--pin",   "PD3=4",  "--pin",  "PD4=5",
                   "--pin",   "PD5=6",    "--pin",  "PD6=7",   "--pin",  "PD7=8",  "--pin",
                   "BUSY=10", "--pin",    "STB=20", "--pin",   "AFD=21", "--pin",  "INIT=22",
                   "--pin",   "SLIN=23",  "--pin",  "KSI4=24", "--pin",  "KSI5=25"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Without an ite-id option, the simulated controller answers 5A71, revision 02.
    EXPECT_TRUE(hasLine(r.out, "Received ITE ID  -> 5A71 rev -> 02"));
    // One signal left NC: the controller is not reached.
    auto nc = zjig({"--port", "sim:jig3", "ite", "check", "--pin", "PD0=1"});
    // Exit 1 means the press failed on the device, not in its arguments, and the memo shows
    // "(00)".
    EXPECT_EQ(nc.code, 1);
    EXPECT_TRUE(hasLine(
        nc.out, "ITE we do not respond, check the connection and settings. MB powered? (00)"));
}

TEST_F(IteCli, WriteThenReadBackInTwoRunsOnBothGenerations) {
    for (const char* generation : {"jig3", "jig2=ITE"}) {
        SCOPED_TRACE(generation);
        const std::string p = port(generation);
        // generation[3] is the character '3' or '2', so each generation gets different image
        // contents and a stale flash from the other one cannot pass.
        const Bytes image = iteImage(65536, generation[3]);
        writeAllBytes("image.bin", image);
        auto w = zjig({"--port", p, "ite", "write", "image.bin", "--mb", "ZTI-100"});
        ASSERT_EQ(w.code, 0) << w.out << w.err;
        EXPECT_TRUE(hasLine(w.out, "WRITE complete."));
        EXPECT_TRUE(hasLine(w.out, "Verify: the flash matches the file."));
        // A 65536-byte image on the 131072-byte flash gives a warning that the file is 65536 bytes
        // shorter than the flash, yet the write succeeds.
        EXPECT_NE(w.err.find("warning: image.bin is 65536 bytes, 65536 bytes shorter"),
                  std::string::npos)
            << w.err;
        auto r = zjig({"--port", p, "ite", "read", "back.bin"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        Bytes expected = image;
        // The read-back is the whole flash: the image followed by 0xFF for every byte the write
        // did not reach.
        expected.resize(kIteFlash, 0xFF);
        EXPECT_TRUE(readAllBytes("back.bin") == expected);
    }
}

// --no-verify leaves the read-back out: the write's own exchange decides,
// even on a flash that does not keep a byte.
TEST_F(IteCli, NoVerifyLeavesTheReadBackOut) {
    writeAllBytes("image.bin", iteImage(kIteFlash, 8));
    // ite-corrupt=7 makes the simulated flash lose a byte, which only a read-back would catch, so
    // success here proves that no verify ran.
    auto w = zjig({"--port", "sim:jig3,ite-corrupt=7", "ite", "write", "image.bin", "--mb",
                   "ZTI-100", "--no-verify"});
    ASSERT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_TRUE(hasLine(w.out, "WRITE complete."));
    EXPECT_FALSE(hasLine(w.out, "Verify: reading the flash back ..."));
    // The run prints no warning or error at all.
    EXPECT_EQ(w.problems(), "");
}

TEST_F(IteCli, ALongImageIsCutWithAWarning) {
    // 2 * kIteFlash is 262144 bytes, which is 131072 bytes more than the flash holds.
    const Bytes image = iteImage(2 * kIteFlash, 4);
    writeAllBytes("big.bin", image);
    const std::string p = port("jig3");
    auto w = zjig({"--port", p, "ite", "write", "big.bin", "--mb", "ZTI-100"});
    ASSERT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_NE(w.err.find("warning: big.bin is 262144 bytes, 131072 bytes longer than the flash"),
              std::string::npos)
        << w.err;
    auto r = zjig({"--port", p, "ite", "read", "back.bin"});
    ASSERT_EQ(r.code, 0);
    // Reading back through the same state file shows that only the first kIteFlash bytes of the
    // image were written.
    EXPECT_TRUE(readAllBytes("back.bin") == Bytes(image.begin(), image.begin() + kIteFlash));
}

// Exit 2 is for bad arguments or a record that cannot be used as given, exit 1 for a failure on
// the device, and exit 3 when the programmer is missing or its firmware is too old.
TEST_F(IteCli, ExitStatusTellsHowItEnded) {
    writeFile("empty.bin", "");
    // Each case names one line that may be on either stream, so standard output and standard error
    // are searched together.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* line;  // in the output or on standard error
    } cases[] = {
        {{"--port", "sim:jig3", "ite", "apply", "--mb", "ZTI-4"},
         2,
         "error: --mb \"ZTI-4\" matches no record"},
        {{"--port", "sim:jig3", "ite", "apply", "--mb", "ZTI"},
         2,
         "error: --mb \"ZTI\" matches 3 records:"},
        {{"--port", "sim:jig3", "ite", "apply", "--mb", "ZTI-100", "--pin", "PD0=1"}, 2, "error: "},
        {{"--port", "sim:jig3", "ite", "apply", "--pin", "PD0=1", "--reversed"}, 2, "error: "},
        {{"--port", "sim:jig3", "ite", "apply", "--pin", "PD8=1"}, 2, "error: --pin \"PD8=1\""},
        {{"--port", "sim:jig3", "ite", "apply", "--pin", "PD0=33"}, 2, "error: --pin \"PD0=33\""},
        {{"--port", "sim:jig3", "ite", "apply"},
         2,
         "error: ite apply needs --mb TEXT or --pin SIGNAL=N"},
        {{"--port", "sim:jig3", "ite", "apply", "--mb", "no AFD"},
         1,
         "Information about the contact number AFD is not found!"},
        {{"--port", "sim:jig3", "ite", "apply", "--mb", "small", "--reversed"},
         1,
         "Wrong number of keyboard connector contacts (23 < acceptable <33)!"},
        // A reversed cable on a board wired forward reaches nothing.
        {{"--port", "sim:jig3", "ite", "check", "--mb", "ZTI-100", "--reversed"},
         1,
         "ITE we do not respond, check the connection and settings. MB powered? (00)"},
        {{"--port", "sim:jig3", "ite", "write", "empty.bin", "--mb", "ZTI-100"},
         1,
         "The file cannot be written: empty.bin: the file is empty (WR_SIZE)"},
        {{"--port", "sim:jig3,ite-bad-block=7", "ite", "read", "d.bin", "--mb", "ZTI-100"},
         1,
         "ERROR reading block ->7"},
        {{"--port", "sim:jig3,silent", "ite", "check"},
         3,
         "The programmer is not found or does not respond"},
        {{"--port", "sim:jig2=V41", "ite", "check"},
         3,
         "It is necessary to update the firmware programmer!"},
    };
    // The joined arguments label each failing case in the test output.
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto r = zjig(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << r.out << r.err;
    }
}

// Every exit 1 says why on one error line, in English; a read that did not
// finish also says where its blocks are, and never makes FILE.
TEST_F(IteCli, FailuresAreExitOneWithOneErrorLine) {
    writeFile("empty.bin", "");
    writeAllBytes("image.bin", iteImage(kIteFlash, 5));
    // This text is shared by both no-response cases; only the code in parentheses differs ((00)
    // for a reversed cable, (03) for an address error).
    const std::string noResponse =
        "the ITE controller does not respond (the programmer answered 65h): check the cable, the "
        "pin settings sent by APPLY and that the board is powered";
    // Unlike the table above, this one checks the whole of standard error, so any extra warning or
    // error line fails the case.
    struct Case {
        std::vector<std::string> args;
        const char* memo;  // a line of standard output, or "" for none
        std::string err;   // all of standard error
    } cases[] = {
        {{"--port", "sim:jig3", "ite", "apply", "--mb", "no AFD"},
         "Information about the contact number AFD is not found!",
         "error: ite apply: Information about the contact number AFD is not found!\n"},
        {{"--port", "sim:jig3", "ite", "check", "--mb", "small", "--reversed"},
         "Wrong number of keyboard connector contacts (23 < acceptable <33)!",
         "error: ite check: Wrong number of keyboard connector contacts (23 < acceptable "
         "<33)!\n"},
        {{"--port", "sim:jig3,ite-refuse-setup", "ite", "apply", "--mb", "ZTI-100"},
         "Error when entering the setup mode.",
         "error: ite apply: (SETUP): the programmer did not enter its setup mode (the programmer "
         "answered 2Dh)\n"},
        {{"--port", "sim:jig2=ITE,ite-refuse-item=3", "ite", "apply", "--mb", "ZTI-100"},
         "Protocol error when setting pins.",
         "error: ite apply: (SETUP): the programmer refused the setup item of SLIN (the "
         "programmer answered 2Dh)\n"},
        {{"--port", "sim:jig3", "ite", "check", "--mb", "ZTI-100", "--reversed"},
         "ITE we do not respond, check the connection and settings. MB powered? (00)",
         "error: ite check: (00): " + noResponse + "\n"},
        {{"--port", "sim:jig3,ite-address-error=2", "ite", "check", "--mb", "ZTI-100"},
         "ITE we do not respond, check the connection and settings. MB powered? (03)",
         "error: ite check: (03): " + noResponse + "\n"},
        {{"--timeout", "0.3", "--port", "sim:jig3,ite-silent-connect", "ite", "check"},
         "(00): no answer from the programmer within 300 ms",
         "error: ite check: (00): no answer from the programmer within 300 ms\n"},
        {{"--port", "sim:jig3", "ite", "write", "empty.bin", "--mb", "ZTI-100"},
         "The file cannot be written: empty.bin: the file is empty (WR_SIZE)",
         "error: ite write: empty.bin: the file is empty\n"},
        {{"--port", "sim:jig3,ite-refuse-chunk=3", "ite", "write", "image.bin", "--mb", "ZTI-100"},
         "Error writing to flash or lost contact with ITE",
         "error: ite write: Chunk 3: the programmer refused the chunk (the programmer answered "
         "65h); the flash holds only the chunks before it\n"},
        {{"--port", "sim:jig3,ite-corrupt=0x10", "ite", "write", "image.bin", "--mb", "ZTI-100"},
         "Verify: the flash differs at 0x00010 in 1 byte",
         "error: ite write: verify: the flash read back differs at 0x00010 in 1 byte from the "
         "image\n"},
        {{"--port", "sim:jig3", "ite", "read", "no folder/d.bin", "--mb", "ZTI-100"},
         "Error creating file. (RD_CRT_DLG)",
         "error: ite read: no folder/d.bin.part: No such file or directory\n"},
        {{"--port", "sim:jig3,ite-bad-block=7", "ite", "read", "d.bin", "--mb", "ZTI-100"},
         "ERROR reading block ->7",
         "warning: The read did not finish; d.bin was not created. What was read (1536 bytes) is "
         "in d.bin.part.\n"
         "error: ite read: Block 7: the programmer marked the block as not read (the programmer "
         "answered 65h instead of 'o')\n"},
        {{"--timeout", "0.3", "--port", "sim:jig3,ite-silent-after-block=2", "ite", "read", "d.bin",
          "--mb", "ZTI-100"},
         "Block 3: no answer from the programmer within 300 ms",
         "warning: The read did not finish; d.bin was not created. What was read (512 bytes) is "
         "in d.bin.part.\n"
         "error: ite read: Block 3: no answer from the programmer within 300 ms\n"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        // The partial file from the block-7 case is removed before the next case runs. Otherwise a
        // leftover "d.bin.part" could hide whether the next read created its own.
        std::remove("d.bin.part");
        auto r = zjig(c.args);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        // An empty memo skips the check on standard output.
        if (*c.memo) {
            EXPECT_TRUE(hasLine(r.out, c.memo)) << r.out;
        }
        // The byte counts follow from 256-byte blocks numbered from 1. Block 7 failing leaves 6 ×
        // 256 = 1536 bytes, and silence after block 2 leaves 512 bytes, with block 3 timing out.
        EXPECT_EQ(r.problems(), c.err);
        // Every case, including a successful read's target name, must leave no "d.bin" behind.
        EXPECT_FALSE(std::filesystem::exists("d.bin")) << "a failed read never makes FILE";
    }
}

// The "no AFD" record fails before any setting is sent.
TEST_F(IteCli, ARecordThatDoesNotCompleteSendsNothing) {
    auto r = zjig({"--port", port("jig3"), "ite", "apply", "--mb", "no AFD"});
    EXPECT_EQ(r.code, 1);
    // Neither the sending step's line nor the port count appears, so the run stops before it
    // reaches the JIG.
    EXPECT_FALSE(hasLine(r.out, "Send the settings for MB."));
    EXPECT_FALSE(hasLine(r.out, "Number of VCOM ports found on the machine: 1"));
}

}  // namespace
}  // namespace zjig::test
