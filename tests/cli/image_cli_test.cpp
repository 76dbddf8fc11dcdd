// SPDX-License-Identifier: GPL-3.0-or-later
// What a file is, from the command line: `zjig inspect` names the family,
// its fields and each check (as text and as JSON), warns on a check that
// fails or on another chip's content and, with --fail-on-warning, exits 1
// on it; `zjig edid fix` mends a copy of an EDID; `zjig extract` cuts the EC
// image out of a vendor update file. Neither ever writes its input.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/hex_text.h"
#include "cli_harness.h"
#include "support/sample_images.h"

namespace zjig::test {
namespace {

// Copies every byte of the Image into a std::string, so images can be written with writeFile and
// compared with readFile byte for byte.
std::string text(const Image& image) { return std::string(image.begin(), image.end()); }

// Adds nothing to CliFixture. It only groups these tests under one suite, which uses the fixture's
// zjig, writeFile, readFile, outputLines and hasLine.
class ImageCli : public CliFixture {};

TEST_F(ImageCli, InspectNamesTheFamilyItsFieldsAndEachCheck) {
    writeFile("ite.bin", text(iteImage()));
    const auto r = zjig({"inspect", "ite.bin", "--mode", "ite"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The dump check's line stays as it was, and nothing else is said there.
    EXPECT_EQ(outputLines(r.err).size(), 1u) << r.err;
    // rfind(prefix, 0) == 0 is a starts-with test, because the search can only match at position
    // 0. The 131072 is the ITE sample's size; the digest after it is left unchecked.
    EXPECT_EQ(r.err.rfind("info: ite.bin: 131072 bytes, SHA-256 ", 0), 0u) << r.err;
    const std::vector<std::string> expected = {
        "family: ITE",
        "where: e-flash signature at 0x00080",
        "field: host bus: eSPI (A4h)",
        "field: flag byte: 95h",
        "field: project (PRJ): N850HP6",
        "field: version (VER): 1.07.04",
        "field: date (DATE): 2019/03/14",
        "field: ITE string at 0x02000: ITE EC-V14.6",
        "check: pass: e-flash signature bytes A5x6 .. .. 85 12 5A 5A AA .. 55 55 at "
        "0x00080-0x0008F",
        "check: pass: host-bus byte at 0x00086 is A4h (eSPI) or A5h (LPC) (A4h)",
        "verdict: ITE, e-flash signature at 0x00080, project N850HP6, version 1.07.04: every "
        "check made passes (2)",
    };
    // Compares the whole of stdout line for line, so a missing, extra or reordered line fails. The
    // "(2)" in the verdict counts the two check lines above it.
    EXPECT_EQ(outputLines(r.out), expected);

    // An unrelated file: "unknown", and no warning for it.
    std::string notes;
    while (notes.size() < 2000) notes += "Board ZTI-100: keyboard replaced, EC read twice.\n";
    writeFile("notes.txt", notes);
    // With --fail-on-warning any warning would give exit 1, so exit 0 here shows that an unknown
    // file raises none.
    const auto unknown = zjig({"inspect", "notes.txt", "--fail-on-warning"});
    EXPECT_EQ(unknown.code, 0) << unknown.err;
    EXPECT_EQ(outputLines(unknown.out).front(), "family: unknown");
}

TEST_F(ImageCli, InspectOnAnEdidNamesTheMakerAndWhetherEachChecksumHolds) {
    writeFile("panel.bin", text(edidImage()));
    const auto good = zjig({"inspect", "panel.bin", "--mode", "edid"});
    EXPECT_EQ(good.code, 0);
    EXPECT_TRUE(hasLine(good.out, "field: manufacturer: AUO")) << good.out;
    EXPECT_TRUE(hasLine(good.out, "field: monitor name: B140HAN01.3")) << good.out;
    // The expected byte is taken from the sample's own byte 127 in two uppercase hex digits, so
    // the test does not pin a checksum value.
    EXPECT_TRUE(hasLine(good.out,
                        "check: pass: block 0 checksum (bytes 0x00000-0x0007F sum to 00h) (byte "
                        "127 is " +
                            upperHex(edidImage()[127], 2) + "h)"))
        << good.out;
    EXPECT_NE(good.out.find("check: pass: block 1 checksum"), std::string::npos) << good.out;

    Image spoilt = edidImage();
    spoilt[10] ^= 1;  // the product code, without its checksum
    writeFile("spoilt.bin", text(spoilt));
    // No --mode is given, and the checksum lines below still appear. The exit stays 0 because
    // --fail-on-warning is absent, even though a warning is printed.
    const auto bad = zjig({"inspect", "spoilt.bin"});
    EXPECT_EQ(bad.code, 0);
    EXPECT_NE(bad.out.find("check: fail: block 0 checksum"), std::string::npos) << bad.out;
    // The test expects a sum of FFh, so the flip lowered byte 10 by one. Byte 127 must then rise
    // by one to bring the sum back to 00h, which is spoilt[127] + 1 wrapped to 8 bits (FFh becomes
    // 00h).
    EXPECT_TRUE(hasLine(bad.err,
                        "warning: EDID: block 0 checksum (bytes 0x00000-0x0007F sum to "
                        "00h) fails (sum FFh; byte 127 is " +
                            upperHex(spoilt[127], 2) + "h, should be " +
                            upperHex(uint8_t(spoilt[127] + 1), 2) + "h)"))
        << bad.err;
    // The last stdout line is the verdict, and it must name the check that failed.
    EXPECT_NE(outputLines(bad.out).back().find("FAILED block 0 checksum"), std::string::npos);
}

TEST_F(ImageCli, InspectJsonCarriesTheSameFacts) {
    writeFile("u.bin", text(containerImage()));
    const auto r = zjig({"inspect", "u.bin", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto lines = outputLines(r.out);
    // With --json the whole report is one line, so each expected fact below is looked for as a
    // substring of it.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const std::string& json = lines[0];
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');
    // 131224 is a 0x98-byte (152-byte) lead plus the 131072-byte EC image. The part at 0x80
    // therefore spans 0x98 through 0x98 + 0x20000 - 1 = 0x20097.
    for (const char* part : {
             "\"file\":\"u.bin\"",
             "\"size\":131224",
             "\"warnings\":[]",
             "\"content\":{\"family\":\"update-container\"",
             "{\"name\":\"$_IFLASH_EC_IMG_ at 0x00080\",\"value\":\"0x00098-0x20097 (131072 "
             "bytes used of 131072)\"}",
             "\"contained\":[{\"family\":\"ite\"",
             "{\"name\":\"project (PRJ)\",\"value\":\"N850HP6\"}",
             "{\"check\":\"host-bus byte at 0x00086 is A4h (eSPI) or A5h (LPC)\","
             "\"result\":\"pass\",\"detail\":\"A4h\"}",
         })
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST_F(ImageCli, FailOnWarningTurnsAnyWarningIntoOneErrorLine) {
    writeFile("blank.bin", std::string(131072, '\xFF'));
    writeFile("npcx.bin", text(npcxImage()));
    writeFile("ite.bin", text(iteImage()));
    // One row per run. warning is nullptr when no warning may appear, and code 1 is expected only
    // together with --fail-on-warning.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* warning;  // the one warning, or nothing
    } cases[] = {
        {"blank", {"inspect", "blank.bin"}, 0, "warning: the file is blank (every byte FFh)"},
        {"blank, failing",
         {"inspect", "blank.bin", "--fail-on-warning"},
         1,
         "warning: the file is blank (every byte FFh)"},
        {"another chip's image",
         {"inspect", "npcx.bin", "--mode", "ite", "--fail-on-warning"},
         1,
         "warning: the file holds Nuvoton NPCX content (firmware header at 0x00100), not an "
         "image for ite"},
        {"the right chip's image",
         {"inspect", "ite.bin", "--mode", "ite", "--fail-on-warning"},
         0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = zjig(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        size_t warnings = 0, errors = 0;
        for (const std::string& line : outputLines(r.err)) {
            // Each bool adds 0 or 1, counting the stderr lines that start with each prefix.
            warnings += line.rfind("warning: ", 0) == 0;
            errors += line.rfind("error: ", 0) == 0;
        }
        EXPECT_EQ(warnings, c.warning ? 1u : 0u) << r.err;
        if (c.warning) {
            EXPECT_TRUE(hasLine(r.err, c.warning)) << r.err;
        }
        // Exit 1 must come with exactly one error line. substr(9) drops the nine characters of
        // "warning: ", so that error line has to repeat the warning's text.
        EXPECT_EQ(errors, c.code == 1 ? 1u : 0u) << r.err;
        if (c.code == 1) {
            EXPECT_NE(r.err.find("error: inspect: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(std::string(c.warning).substr(9)), std::string::npos) << r.err;
        }
    }
}

TEST_F(ImageCli, EdidFixMendsACopyAndNeverTheFile) {
    Image spoilt = edidImage();
    // Only the checksum bytes of block 0 (byte 127) and block 1 (byte 255) are spoilt. Mending
    // both checksums must therefore give back the sample exactly.
    spoilt[127] ^= 0x5A;
    spoilt[255] ^= 0x01;
    writeFile("panel.bin", text(spoilt));
    const auto r = zjig({"edid", "fix", "panel.bin", "fixed.bin"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Equal to the untouched sample shows that no byte other than the two checksums was changed.
    EXPECT_EQ(readFile("fixed.bin"), text(edidImage()));
    EXPECT_EQ(readFile("panel.bin"), text(spoilt));
    EXPECT_TRUE(hasLine(r.err, "info: edid fix: block 0 checksum " + upperHex(spoilt[127], 2) +
                                   "h -> " + upperHex(edidImage()[127], 2) + "h"))
        << r.err;
    EXPECT_TRUE(hasLine(r.err,
                        "info: edid fix: wrote fixed.bin (256 bytes; every other byte as "
                        "in panel.bin)"))
        << r.err;
    // The copy passes the check inspect makes.
    EXPECT_EQ(zjig({"inspect", "fixed.bin", "--fail-on-warning"}).code, 0);

    const struct {
        const char* name;
        std::vector<std::string> args;
    } refused[] = {
        {"in place", {"edid", "fix", "panel.bin", "panel.bin"}},
        {"in place by another name", {"edid", "fix", "panel.bin", "./panel.bin"}},
        {"no EDID", {"edid", "fix", "blank.bin", "out.bin"}},
    };
    // Written after the table and before the loop: 256 bytes of FFh, so it has the EDID size but
    // no EDID in it.
    writeFile("blank.bin", std::string(256, '\xFF'));
    // Each refusal must exit 1 with a single error line. panel.bin must keep its spoilt bytes, and
    // out.bin must never be created. "./panel.bin" reaches the same file by another path.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto no = zjig(c.args);
        EXPECT_EQ(no.code, 1);
        ASSERT_EQ(outputLines(no.err).size(), 1u) << no.err;
        EXPECT_EQ(no.err.rfind("error: edid fix: ", 0), 0u) << no.err;
        EXPECT_EQ(readFile("panel.bin"), text(spoilt));
        EXPECT_FALSE(std::filesystem::exists("out.bin"));
    }
}

TEST_F(ImageCli, ExtractCutsTheEcImageOutAndPadsItToTheChip) {
    writeFile("update.bin", text(containerImage()));
    const auto r = zjig({"extract", "update.bin", "--mode", "ite", "ec.bin"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The container holds the ITE sample whole, so the extracted file must equal it.
    EXPECT_EQ(readFile("ec.bin"), text(iteImage()));
    EXPECT_TRUE(hasLine(r.err,
                        "info: extract: took 131072 bytes at 0x00098-0x20097 of "
                        "update.bin (the $_IFLASH_EC_IMG_ part at 0x00080, 131072 bytes "
                        "used of 131072)"))
        << r.err;
    EXPECT_TRUE(hasLine(r.err,
                        "info: extract: no padding: the EC image is the ite chip's "
                        "131072 bytes"))
        << r.err;
    EXPECT_NE(r.err.find("info: extract: ec.bin: Content: ITE, e-flash signature at 0x00080"),
              std::string::npos)
        << r.err;

    // A smaller EC image is padded with FFh, and says where.
    Image small = containerImage();
    // Sets the 32-bit value at 0x94, just ahead of the data at 0x98, to 100000. resize then ends
    // the file right after those bytes, so the part stays complete.
    put32(small, 0x94, 100000);
    small.resize(0x98 + 100000);
    writeFile("small.bin", text(small));
    const auto padded = zjig({"extract", "small.bin", "--mode", "npce", "npce.bin"});
    ASSERT_EQ(padded.code, 0) << padded.err;
    // The npce chip takes 131072 bytes, so 131072 - 100000 = 31072 bytes of FFh follow. They run
    // from 100000 = 0x186A0 to 0x1FFFF.
    std::string expected = text(iteImage()).substr(0, 100000) + std::string(31072, '\xFF');
    EXPECT_EQ(readFile("npce.bin"), expected);
    EXPECT_TRUE(hasLine(padded.err,
                        "info: extract: padded 31072 bytes with FFh at "
                        "0x186A0-0x1FFFF to the npce chip's 131072 bytes"))
        << padded.err;
    // ... and an ITE image for the Nuvoton mode is warned about.
    EXPECT_NE(padded.err.find("warning: extract: the file holds ITE content"), std::string::npos)
        << padded.err;

    Image cut = containerImage();
    // Dropping 10 bytes leaves 131062 after 0x98, while the part still names 131072. That gives
    // the "cut short" reason below.
    cut.resize(cut.size() - 10);
    writeFile("cut.bin", text(cut));
    writeFile("plain.bin", text(iteImage()));
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* reason;
    } refused[] = {
        {"no container",
         {"extract", "plain.bin", "--mode", "ite", "out.bin"},
         "no $_IFLASH_EC_IMG_ part in it"},
        {"cut short",
         {"extract", "cut.bin", "--mode", "ite", "out.bin"},
         "names 131072 bytes from 0x00098, but 131062 follow"},
        {"larger than the chip",
         {"extract", "update.bin", "--mode", "edid", "out.bin"},
         "the EC image is 131072 bytes, more than the 256 of the edid chip"},
        {"in place", {"extract", "update.bin", "--mode", "ite", "update.bin"}, "OUT is FILE"},
    };
    // Each refusal exits 1 with one line carrying its reason. out.bin is never created, and
    // update.bin stays whole even when it is named as OUT.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto no = zjig(c.args);
        EXPECT_EQ(no.code, 1);
        ASSERT_EQ(outputLines(no.err).size(), 1u) << no.err;
        EXPECT_NE(no.err.find(c.reason), std::string::npos) << no.err;
        EXPECT_FALSE(std::filesystem::exists("out.bin"));
        EXPECT_EQ(readFile("update.bin"), text(containerImage()));
    }
}

}  // namespace
}  // namespace zjig::test
