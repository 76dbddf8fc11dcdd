// SPDX-License-Identifier: GPL-3.0-or-later
// zjig edid read|write in process against the simulated JIG: standard output
// is the EDID window's memo, dialogs go to standard error, the exit status
// tells how it ended.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_harness.h"

namespace zjig {
namespace {

using test::hasLine;

// Builds a deterministic test image where byte i is (i*13 + seed) & 0xFF; with seed '3' (51), byte
// 1 is 13 + 51 = 64, so images built from different seeds differ.
std::string image(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    return bytes;
}

// Returns true only if the path opens for reading; the failure tests use it to show that no output
// file was left behind.
bool exists(const char* path) { return std::ifstream(path).good(); }

class EdidCli : public test::CliFixture {
  protected:
    std::string state(const std::string& generation) const {
        return "state=" + dir_.file("jig state " + generation);
    }
};

TEST_F(EdidCli, ReadPrintsTheMemoWithTheHexViewAndSavesTheEeprom) {
    auto r = zjig({"--port", "sim:jig3", "edid", "read", "panel.bin"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto out = test::outputLines(r.out);
    // The 25 lines are 3 before the read, the 2 read messages, the 17-line hex view (an empty line
    // then 16 rows) and 3 after, of which the last two are the save prompt and the file name.
    ASSERT_EQ(out.size(), 3u + 2 + 17 + 3);
    EXPECT_EQ(out[3], "Reading EEPROM ...");
    EXPECT_EQ(out[4], "Reading from the EEPROM is completed successfully.");
    // out[6] is the first hex row because out[5] is the hex view's empty line; the row holds the
    // simulated EEPROM's header, maker and product bytes.
    EXPECT_EQ(out[6], ": 00 FF FF FF FF FF FF 00 6A D8 6F 15 01 00 00 00 ........j.o.....");
    EXPECT_EQ(out[out.size() - 2], "Save the file: ");
    EXPECT_EQ(out.back(), "panel.bin");
    EXPECT_EQ(test::readFile("panel.bin").size(), 256u);
    // An empty problems() means a successful read writes nothing to standard error.
    EXPECT_EQ(r.problems(), "");
}

TEST_F(EdidCli, WriteThenReadBackOnBothGenerations) {
    for (const char* generation : {"jig3", "jig2"}) {
        SCOPED_TRACE(generation);
        const std::string port = std::string("sim:") + generation + "," + state(generation);
        // generation[3] is the digit '3' or '2', so each generation writes a different image.
        const std::string data = image(256, generation[3]);
        test::writeFile("a.bin", data);
        auto w = zjig({"--port", port, "edid", "write", "a.bin"});
        ASSERT_EQ(w.code, 0) << w.out << w.err;
        EXPECT_TRUE(hasLine(w.out, "Writing data to EEPROM is completed successfully."));
        auto r = zjig({"--port", port, "edid", "read", "b.bin"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // Compared with == so that a mismatch reports false instead of printing two 256-byte
        // binary strings.
        EXPECT_TRUE(test::readFile("b.bin") == data);
    }
}

// --decode writes its summary to standard error but does not change the exit status; the read run
// decodes what the EEPROM gave.
TEST_F(EdidCli, DecodePrintsTheSummaryOnStandardError) {
    auto r = zjig({"--port", "sim:jig3", "edid", "read", "panel.bin", "--decode"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.problems(),
              "EDID header: present\nChecksum of bytes 0-127: valid\nManufacturer: ZVX\n"
              "Product code: 156Fh\n");
    // An all-FF file has no EDID header, yet the write still ends with exit 0, and the summary
    // reports the header missing.
    test::writeFile("blank.bin", std::string(256, '\xFF'));
    auto w = zjig({"--port", "sim:jig3", "edid", "write", "blank.bin", "--decode"});
    EXPECT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_NE(w.err.find("EDID header: missing\n"), std::string::npos) << w.err;
}

TEST_F(EdidCli, AShortFileIsWrittenWithAWarning) {
    test::writeFile("base.bin", image(128, 1));
    auto r = zjig({"--port", "sim:jig3", "edid", "write", "base.bin"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The warning counts the shortfall, 256 - 128 = 128 bytes, and the write goes ahead with FF
    // padding.
    EXPECT_EQ(r.problems(),
              "warning: base.bin is 128 bytes, 128 bytes shorter than the EEPROM (256 bytes); the "
              "rest is padded with FF.\n");
}

// In each case the memo line is looked for on standard output, and standard error must match
// exactly; "258 bytes" is the read's receive size.
TEST_F(EdidCli, FailuresAreExitOne) {
    test::writeFile("a.bin", image(256, 3));
    test::writeFile("empty.bin", "");
    struct Case {
        std::vector<std::string> args;
        const char* line;   // on standard output, or "" for none
        const char* error;  // all of standard error: one line
    } cases[] = {
        {{"--port", "sim:jig3,edid=absent", "edid", "read", "b.bin"},
         "EEPROM does not respond, check the connection !!!",
         "error: edid read: EEPROM read, 258 bytes: the EEPROM does not respond (status ER)\n"},
        {{"--port", "sim:jig2,edid-wp", "edid", "write", "a.bin"},
         "EEPROM does not respond, or write error! WP 7 pin = '0' ?",
         "error: edid write: EEPROM write, status: the EEPROM refused the data (status ER): is "
         "its write protection (pin 7) held low?\n"},
        {{"--port", "sim:jig3,edid-status=NO", "edid", "read", "b.bin"},
         "Reading EEPROM ...",
         "error: edid read: EEPROM read, 258 bytes: the programmer ended the read with an unknown "
         "status\n"},
        {{"--port", "sim:jig3,edid-status=NO", "edid", "write", "a.bin"},
         "",
         "error: edid write: EEPROM write, status: the programmer ended the write with an "
         "unknown status\n"},
        {{"--timeout", "0.3", "--port", "sim:jig3,edid-silent-read=100", "edid", "read", "b.bin"},
         "EEPROM does not respond, check the connection !!!",
         "error: edid read: EEPROM read, 258 bytes: no answer from the programmer within 300 ms\n"},
        {{"--port", "sim:jig3", "edid", "write", "empty.bin"},
         "The file is empty, nothing written to the EEPROM.",
         "error: edid write: empty.bin: the file is empty\n"},
        {{"--port", "sim:jig3", "edid", "read", "no folder/b.bin"},
         "",
         "error: edid read: saving the dump: no folder/b.bin.part: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 3]);
        auto r = zjig(c.args);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        // An empty expected line skips the memo check for that case.
        if (*c.line) {
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
        }
        EXPECT_EQ(r.problems(), c.error);
        // No case may leave b.bin behind; the last case names b.bin.part, so the dump is saved
        // under a .part name first.
        EXPECT_FALSE(exists("b.bin"));
    }
}

TEST_F(EdidCli, NoJigOrFirmwareToUpdateIsExitThree) {
    struct Case {
        const char* port;
        const char* line;
    } cases[] = {
        {"sim:silent", "-->  The programmer is not found or does not respond"},
        {"sim:jig2=V42", "It is necessary to update the firmware programmer!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        auto r = zjig({"--port", c.port, "edid", "read", "b.bin"});
        // Exit 3 covers a JIG that does not answer and a JIG whose firmware is too old (V42); the
        // memo's last line says which.
        EXPECT_EQ(r.code, 3) << r.out << r.err;
        EXPECT_EQ(test::outputLines(r.out).back(), c.line);
        EXPECT_FALSE(exists("b.bin"));
    }
}

TEST_F(EdidCli, UsageErrorsAreExitTwoAndTouchNoJig) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"edid", "write", "missing.bin"}, {"edid", "read"}, {"edid"}}) {
        // The port is valid and listed first, so the exit 2 comes from the edid arguments alone: a
        // missing input file, read without a file, or no subcommand.
        args.insert(args.begin(), {"--port", "sim:jig3"});
        SCOPED_TRACE(args.back());
        auto r = zjig(args);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        // rfind with position 0 checks only that standard error starts with "error: ".
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace zjig
