// SPDX-License-Identifier: GPL-3.0-or-later
// The check of every dump, end to end: each read mode on an erased chip
// saves the dump, warns that the chip reads blank and prints the dump's
// SHA-256 as sha256sum computes it; `zjig inspect` gives the same check for
// a file on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/sha256.h"
#include "cli_harness.h"

namespace zjig::test {
namespace {

// Only the nuvjtag case passes this folder, through --firmware-dir, ahead of its mode.
const std::string kFirmwareDir = std::string(ZJIG_SOURCE_DIR) + "/sim-firmware";
const std::string kBlankWarning =
    "warning: the chip reads blank (every byte FFh): check the cable, the routing and the "
    "board's power";

// What sha256sum prints for the file, or nothing where it is not installed.
std::string sha256sum(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return {};
#else
    // The path is wrapped in single quotes so spaces in it survive the shell; the tool's error
    // text is discarded, so a missing tool yields no output and an empty result.
    std::FILE* p = ::popen(("sha256sum '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return {};
    char digest[65] = {};
    // A digest is 64 hex characters. Reading exactly 64 takes the digest and leaves the file name
    // that follows it on the line unread.
    const size_t got = std::fread(digest, 1, 64, p);
    ::pclose(p);
    // Anything shorter than 64 characters means the tool did not run, so the caller skips the
    // cross-check.
    return got == 64 ? std::string(digest, 64) : std::string();
#endif
}

std::string shaOf(const std::string& bytes) {
    return sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class DumpCheckCli : public CliFixture {};

TEST_F(DumpCheckCli, AReadOfAnErasedChipWarnsBlankAndPrintsTheDumpsSha256) {
    // The ite case passes --mb ZTI-100, so the ITE motherboard database must be in the current
    // folder for that case to get past usage checks.
    std::filesystem::copy_file(std::string(ZJIG_SOURCE_DIR) + "/sim-data/MB connection ITE.txt",
                               "MB connection ITE.txt");
    struct Case {
        const char* mode;
        size_t size;
        std::vector<std::string> args;  // after --port
    };
    const Case cases[] = {
        {"edid", 256, {"edid", "read", "d.bin"}},
        {"ene", 131072, {"ene", "read", "d.bin"}},
        {"mec", 196608, {"mec", "read", "d.bin"}},
        {"ite", 131072, {"ite", "read", "d.bin", "--mb", "ZTI-100"}},
        {"npce", 131072, {"npce", "read", "d.bin"}},
        {"nuvjtag", 131072, {"--firmware-dir", kFirmwareDir, "nuvjtag", "read", "d.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The blank option makes the simulated chip read erased, so every mode must save c.size
        // bytes of FFh.
        std::vector<std::string> args{"--port", "sim:jig3,blank"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = zjig(args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string dump = readFile("d.bin");
        ASSERT_EQ(dump, std::string(c.size, '\xFF'));
        EXPECT_TRUE(hasLine(r.err, kBlankWarning)) << r.err;
        // and what the content is, in one line after the check
        EXPECT_TRUE(hasLine(r.err, "info: Content: blank (every byte FFh): nothing to recognise"))
            << r.err;
        // The info line repeats the case's size and a digest computed here, so both the byte count
        // and the hash are checked against the saved file.
        EXPECT_TRUE(hasLine(r.err, "info: Dump d.bin: " + std::to_string(c.size) +
                                       " bytes, SHA-256 " + shaOf(dump)))
            << r.err;
        // The trailing newline makes sure the tool's digest ends the line, not just appears inside
        // it.
        if (const std::string expected = sha256sum("d.bin"); !expected.empty()) {
            EXPECT_NE(r.err.find("SHA-256 " + expected + "\n"), std::string::npos) << r.err;
        }
        // The check is no memo line: standard output stays the window's memo.
        EXPECT_EQ(r.out.find("SHA-256"), std::string::npos);
        // Removing the dump keeps a later mode that fails to write from passing on the previous
        // mode's file.
        std::filesystem::remove("d.bin");
    }
}

TEST_F(DumpCheckCli, InspectChecksAFileOnDisk) {
    std::string firmware(131072, '\0');
    // The (i >> 16) * 5 term makes the two 64 KiB halves differ: byte 0 is 00h but byte 65536 is
    // (458752 + 1664 + 5) & FFh = 85h, so this image draws no halves warning.
    for (size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<char>((i * 7 + (i >> 9) * 13 + (i >> 16) * 5) & 0xFF);
    const std::string half = firmware.substr(0, 65536);
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        std::string warning;  // empty: none
    };
    const Case cases[] = {
        {"firmware", firmware, {"--mode", "ene"}, ""},
        {"blank", std::string(131072, '\xFF'), {}, "warning: the file is blank (every byte FFh)"},
        {"zeros",
         std::string(4096, '\0'),
         {},
         "warning: the file holds one byte repeated (every byte 00h)"},
        {"pattern",
         std::string(65536, '\0'),  // AA 55 ... filled in below
         {},
         "warning: the file repeats one 2-byte pattern (AA 55) from start to end: a data line is "
         "probably open or shorted"},
        {"halves",
         half + half,
         {},
         "warning: the two halves of the file are identical: the top address line is probably not "
         "reached (a wrong chip size or address width)"},
        {"short",
         half,
         {"--mode", "ene"},
         "warning: the file holds 65536 bytes, not the chip's 131072"},
        {"mec size",
         firmware,
         {"--mode", "mec"},
         "warning: the file holds 131072 bytes, not the chip's 196608"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = c.content;
        // The AA 55 pattern is written here because the case table cannot hold it directly: odd
        // offsets get 55h and even ones AAh.
        if (std::string(c.name) == "pattern")
            for (size_t i = 0; i < content.size(); ++i) content[i] = i % 2 ? '\x55' : '\xAA';
        writeFile("f.bin", content);
        std::vector<std::string> args{"inspect", "f.bin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = zjig(args);
        EXPECT_EQ(r.code, 0) << r.err;
        // What the content is goes to standard output and ends with the verdict.
        ASSERT_FALSE(outputLines(r.out).empty());
        // rfind with position 0 is a starts-with test on the last line of standard output.
        EXPECT_EQ(outputLines(r.out).back().rfind("verdict: ", 0), 0u) << r.out;
        const auto lines = outputLines(r.err);
        // Standard error holds exactly the info line, plus one warning line when the case expects
        // one.
        ASSERT_EQ(lines.size(), c.warning.empty() ? 1u : 2u) << r.err;
        EXPECT_EQ(lines[0], "info: f.bin: " + std::to_string(content.size()) + " bytes, SHA-256 " +
                                shaOf(content));
        if (!c.warning.empty()) {
            EXPECT_EQ(lines[1], c.warning);
        }
    }

    // A file that cannot be opened exits 1 with a single error line, not a usage error.
    const auto missing = zjig({"inspect", "missing.bin"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(outputLines(missing.err).size(), 1u);
    EXPECT_EQ(missing.err.rfind("error: inspect: missing.bin: ", 0), 0u) << missing.err;
    // An unknown --mode value is a usage error, exit 2, before any file is examined.
    const auto badMode = zjig({"inspect", "f.bin", "--mode", "keyboard"});
    EXPECT_EQ(badMode.code, 2) << badMode.err;
}

}  // namespace
}  // namespace zjig::test
