// SPDX-License-Identifier: GPL-3.0-or-later
// zjig start and zjig update-jig3 against JIG firmware that uploads cleanly
// but does not start: the update fails with one error line that says why,
// and a third-generation JIG whose firmware is silent can be flashed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "cli/cli_harness.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;
const std::string kSamples = std::string(ZJIG_SOURCE_DIR) + "/sim-firmware";

std::string randomBytes(size_t n) {
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

class UpdateCli : public CliFixture {};

// A firmware file that is no firmware: the upload is taken, the JIG is
// silent after it, and zjig says so instead of "UPDATE completed".
TEST_F(UpdateCli, AGarbageThirdGenerationFileFailsTheUpdate) {
    for (const size_t size : {size_t{1}, size_t{1000}}) {
        SCOPED_TRACE(size);
        fs::create_directories("fw");
        writeFile("fw/JFW_JIG3.vss", randomBytes(size));
        const auto r =
            zjig({"--port", "sim:jig3-old", "--firmware-dir", "fw", "start", "ENE KB90XX"});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_TRUE(hasLine(r.out, "UPDATE completed successfully."));
        // The reminder to press the reset button may come first; then the one error line.
        const auto err = outputLines(r.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(),
                  "error: start: The JIG does not answer after the update: its firmware did not "
                  "start.");
        EXPECT_EQ(std::count_if(err.begin(), err.end(),
                                [](const std::string& l) { return l.rfind("error:", 0) == 0; }),
                  1);
    }
}

TEST_F(UpdateCli, ASecondGenerationFileCutAtARecordBoundaryFailsTheUpdate) {
    // The first records only: no identity marker, no end-of-file record.
    const std::string whole = readFile(kSamples + "/JFW_MECJTAG.hex");
    std::string cut;
    for (size_t at = 0, lines = 0; lines < 4; ++lines) {
        const size_t end = whole.find('\n', at);
        cut += whole.substr(at, end + 1 - at);
        at = end + 1;
    }
    fs::create_directories("fw");
    writeFile("fw/JFW_MECJTAG.hex", cut);
    const auto r = zjig({"--port", "sim:jig2=V41", "--firmware-dir", "fw", "start", "MEC jtag"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(r.err,
              "error: start: The JIG does not answer after the update: its firmware did not "
              "start.\n");
}

// A JIG whose firmware answers nothing is not seen as a third-generation
// JIG by Start; update-jig3 writes the firmware to it all the same.
TEST_F(UpdateCli, UpdateJig3BringsASilentJigBack) {
    const auto r = zjig({"--port", "sim:jig3,id=", "--firmware-dir", kSamples, "update-jig3"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(hasLine(r.out, "UPDATE completed successfully.")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "JIG firmware now: M328_EPM240_v16  ")) << r.out;
    EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;

    const auto none = zjig({"--port", "sim:noopen", "--firmware-dir", kSamples, "update-jig3"});
    EXPECT_EQ(none.code, 3) << none.out << none.err;
    EXPECT_EQ(none.err, "error: sim:noopen: cannot be opened (FT_DEVICE_NOT_OPENED)\n");
}

}  // namespace
}  // namespace zjig::test
