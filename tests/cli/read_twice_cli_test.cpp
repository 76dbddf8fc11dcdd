// SPDX-License-Identifier: GPL-3.0-or-later
// A read confirmed by a second read, and a verify of the chip against a
// file, in every mode that reads, end to end against the simulated JIG. A
// link that flips one bit in one read (flaky=2) must never leave a FILE
// that looks like a backup, nor cost the FILE that was there.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_harness.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

const std::string kFirmwareDir = std::string(ZJIG_SOURCE_DIR) + "/sim-firmware";

struct ReadMode {
    const char* name;
    size_t size;
    std::vector<std::string> before;  // options ahead of the mode's words
    std::vector<std::string> after;   // options after FILE
    const char* flippedBlock;         // where flaky=2 flips its bit
};

const ReadMode kModes[] = {
    {"edid", 256, {}, {}, "at 0x00085 in 1 byte from the first, in 0x00080-0x0008F (1 block)"},
    {"ene", 131072, {}, {}, "at 0x10005 in 1 byte from the first, in 0x10000-0x10FFF (1 block)"},
    {"mec", 196608, {}, {}, "at 0x18005 in 1 byte from the first, in 0x18000-0x18FFF (1 block)"},
    {"ite",
     131072,
     {},
     {"--mb", "ZTI-100"},
     "at 0x10005 in 1 byte from the first, in 0x10000-0x10FFF (1 block)"},
    {"npce", 131072, {}, {}, "at 0x10005 in 1 byte from the first, in 0x10000-0x10FFF (1 block)"},
    {"nuvjtag",
     131072,
     {"--firmware-dir", kFirmwareDir},
     {},
     "at 0x10005 in 1 byte from the first, in 0x10000-0x10FFF (1 block)"},
};

class ReadTwiceCli : public CliFixture {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        fs::copy_file(std::string(ZJIG_SOURCE_DIR) + "/sim-data/MB connection ITE.txt",
                      "MB connection ITE.txt");
    }
    CliResult run(const ReadMode& m, const std::string& port, const std::string& operation,
                  const std::string& file, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--port", port};
        args.insert(args.end(), m.before.begin(), m.before.end());
        args.insert(args.end(), {m.name, operation, file});
        args.insert(args.end(), m.after.begin(), m.after.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return zjig(args);
    }
};

TEST_F(ReadTwiceCli, TwoEqualReadsMakeFileTwoThatDifferKeepBothAndTheEarlierFile) {
    for (const ReadMode& m : kModes) {
        SCOPED_TRACE(m.name);
        const auto sound = run(m, "sim:jig3", "read", "d.bin", {"--twice"});
        ASSERT_EQ(sound.code, 0) << sound.out << sound.err;
        EXPECT_EQ(readFile("d.bin").size(), m.size);
        EXPECT_NE(sound.err.find("info: the two reads are equal ("), std::string::npos)
            << sound.err;
        EXPECT_FALSE(fs::exists("d.bin.second")) << "the second read is not left behind";
        EXPECT_FALSE(fs::exists("d.bin.part"));

        // An earlier backup under the name stays whole when the reads differ.
        writeFile("e.bin", "the earlier backup");
        const auto flaky = run(m, "sim:jig3,flaky=2", "read", "e.bin", {"--twice"});
        EXPECT_EQ(flaky.code, 1) << flaky.out << flaky.err;
        // The mode's own warnings may come first; the error line is the last.
        const auto problems = outputLines(flaky.problems());
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.back(),
                  std::string("error: ") + m.name + " read: the second read differs " +
                      m.flippedBlock +
                      ": check the cable and the clip; both reads are kept in e.bin.part and "
                      "e.bin.second.part");
        EXPECT_EQ(readFile("e.bin"), "the earlier backup");
        EXPECT_EQ(readFile("e.bin.part"), readFile("d.bin"));
        EXPECT_EQ(readFile("e.bin.second.part").size(), m.size);
        EXPECT_NE(readFile("e.bin.second.part"), readFile("d.bin"));

        // Without an earlier file none is made.
        const auto fresh = run(m, "sim:jig3,flaky=2", "read", "f.bin", {"--twice"});
        EXPECT_EQ(fresh.code, 1);
        EXPECT_FALSE(fs::exists("f.bin"));
        EXPECT_TRUE(fs::exists("f.bin.part") && fs::exists("f.bin.second.part"));
        for (const char* name : {"d.bin", "e.bin", "e.bin.part", "e.bin.second.part", "f.bin.part",
                                 "f.bin.second.part"})
            fs::remove(name);
    }
}

#ifndef _WIN32
// FILE a link to the backup: two reads that differ leave the backup it names
// as it was, and the link in place.
TEST_F(ReadTwiceCli, ALinkedBackupSurvivesTwoReadsThatDiffer) {
    writeFile("backup.bin", "the backup the link names");
    fs::create_symlink("backup.bin", "link.bin");
    const auto r = run(kModes[1], "sim:jig3,flaky=2", "read", "link.bin", {"--twice"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(fs::is_symlink("link.bin"));
    EXPECT_EQ(readFile("link.bin"), "the backup the link names");
    EXPECT_EQ(readFile("backup.bin.part").size(), 131072u);
    EXPECT_EQ(readFile("link.bin.second.part").size(), 131072u);
    EXPECT_FALSE(fs::exists("backup.bin.earlier"));
}
#endif

TEST_F(ReadTwiceCli, VerifyPassesOnTheChipsOwnDumpAndNamesTheByteThatDiffers) {
    for (const ReadMode& m : kModes) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(run(m, "sim:jig3", "read", "chip.bin").code, 0);
        const auto same = run(m, "sim:jig3", "verify", "chip.bin");
        EXPECT_EQ(same.code, 0) << same.out << same.err;

        std::string off = readFile("chip.bin");
        const size_t at = m.size > 4096 ? 0x1234 : 0x12;
        off[at] = static_cast<char>(off[at] ^ 0x01);
        writeFile("off.bin", off);
        const auto differs = run(m, "sim:jig3", "verify", "off.bin");
        EXPECT_EQ(differs.code, 1) << differs.out << differs.err;
        const std::string where = m.size > 4096 ? "0x01234" : "0x00012";
        // One error line that names the first differing address.
        const auto lines = outputLines(differs.problems());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(std::string("error: ") + m.name + " verify: ", 0), 0u)
            << lines.back();
        EXPECT_NE(lines.back().find(where), std::string::npos) << lines.back();
        // A verify writes nothing of the user's.
        EXPECT_EQ(readFile("off.bin"), off);
        EXPECT_FALSE(fs::exists("off.bin.part"));
    }
}

// A write's dry run in every mode: what a write of FILE would change is
// said, and nothing is written (the chip, kept in a state folder, still
// holds its dump afterwards).
TEST_F(ReadTwiceCli, AWritesDryRunSaysWhatWouldChangeAndWritesNothing) {
    for (const ReadMode& m : kModes) {
        SCOPED_TRACE(m.name);
        const std::string port = std::string("sim:jig3,state=") +
                                 (fs::current_path() / (std::string("st-") + m.name)).string();
        ASSERT_EQ(run(m, port, "read", "chip.bin").code, 0);
        const auto same = run(m, port, "write", "chip.bin", {"--dry-run"});
        EXPECT_EQ(same.code, 0) << same.out << same.err;
        EXPECT_NE(same.err.find(
                      "info: a write of chip.bin would change nothing: the chip holds it already"),
                  std::string::npos)
            << same.err;

        std::string off = readFile("chip.bin");
        const size_t at = m.size > 4096 ? 0x1234 : 0x12;
        off[at] = static_cast<char>(off[at] ^ 0x01);
        writeFile("off.bin", off);
        const auto differs = run(m, port, "write", "off.bin", {"--dry-run"});
        EXPECT_EQ(differs.code, 0) << differs.out << differs.err;
        const std::string where = m.size > 4096 ? "0x01234-0x01234" : "0x00012-0x00012";
        EXPECT_NE(
            differs.err.find("info: a write of off.bin would change the chip: differs in " + where),
            std::string::npos)
            << differs.err;
        // Nothing was written: the chip is still its dump.
        const auto verify = run(m, port, "verify", "chip.bin");
        EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
        fs::remove("chip.bin");
        fs::remove("off.bin");
    }
}

}  // namespace
}  // namespace zjig::test
