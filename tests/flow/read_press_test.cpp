// SPDX-License-Identifier: GPL-3.0-or-later
// The one read press every mode runs for both front ends (a read, a read
// twice, a verify) and the write, as their job records tell them: what was
// read or written with its SHA-256, how a comparison ended, and how the
// press ended, against the simulated JIG.
#include "flow/read_press.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/sha256.h"
#include "edid/edid_session.h"
#include "jiglink/backends/backends.h"
#include "npce/npce_session.h"
#include "sim/sim_jig.h"
#include "support/mode_context.h"
#include "support/recorder_port.h"
#include "support/temp_dir.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

class RecordedJobs : public JobObserver {
  public:
    void jobEnded(const JobRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(record);
    }
    JobRecord last() {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_FALSE(records_.empty());
        return records_.empty() ? JobRecord{} : records_.back();
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }

  private:
    std::mutex mutex_;
    std::vector<JobRecord> records_;
};

std::string sha256Of(const std::string& bytes) {
    return sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One mode on the simulated JIG with its records kept.
class ReadPressTest : public ::testing::Test {
  protected:
    template <typename Session>
    void open(const std::string& options) {
        session.reset();
        std::string error;
        sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        ASSERT_TRUE(sim) << error;
        devices = std::make_unique<DeviceList>();
        devices->addPort(makeSimPort(sim, options));
        ModeContext context = modeContext(LinkEnv{devices.get(), std::nullopt, nullptr}, ui);
        context.jobs = &jobs;
        session = std::make_unique<Session>(context);
        session->FormCreate();
    }
    JobRecord read(ReadKind kind, const std::string& file) {
        pressAndWait(*session,
                     [&] { EXPECT_TRUE(session->startRead(kind, FileChoice::given(file))); });
        return jobs.last();
    }
    JobRecord write(const std::string& file) {
        pressAndWait(*session, [&] { EXPECT_TRUE(session->startWrite(FileChoice::given(file))); });
        return jobs.last();
    }
    std::string file(const std::string& name) const { return dir.file(name); }

    TempDir dir;
    RecorderPort ui;
    RecordedJobs jobs;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<ModeSession> session;
};

TEST_F(ReadPressTest, EveryPressEndsWithItsRecord) {
    open<EdidSession>("jig3");
    const std::string dump = file("panel.bin");
    const JobRecord read = this->read(ReadKind::Once, dump);
    EXPECT_EQ(read.operation, "read");
    EXPECT_EQ(read.mode, "edid");
    EXPECT_EQ(read.file, dump);
    EXPECT_TRUE(read.outcome.succeeded()) << read.outcome.text();
    ASSERT_TRUE(read.content);
    EXPECT_EQ(read.content->size, 256u);
    EXPECT_EQ(read.content->sha256, sha256Of(readFile(dump)));
    EXPECT_EQ(read.comparison, ComparisonResult::NotMade);
    EXPECT_LE(read.started, read.ended);

    // A verify names the file it compared with, never its scratch read.
    std::string off = readFile(dump);
    off[0x12] = static_cast<char>(off[0x12] ^ 1);
    writeFile(file("off.bin"), off);
    const struct {
        std::string image;
        bool equal;
    } verifies[] = {{dump, true}, {file("off.bin"), false}};
    for (const auto& v : verifies) {
        SCOPED_TRACE(v.image);
        const JobRecord verify = this->read(ReadKind::Verify, v.image);
        EXPECT_EQ(verify.operation, "verify");
        EXPECT_EQ(verify.file, v.image);
        EXPECT_EQ(verify.comparison, v.equal ? ComparisonResult::Equal : ComparisonResult::Differs);
        EXPECT_EQ(verify.outcome.succeeded(), v.equal) << verify.outcome.text();
        if (!v.equal) {
            EXPECT_NE(verify.outcome.reason.find("0x00012"), std::string::npos);
        }
    }

    // A write records the image it wrote.
    const JobRecord written = write(file("off.bin"));
    EXPECT_EQ(written.operation, "write");
    EXPECT_TRUE(written.outcome.succeeded()) << written.outcome.text();
    ASSERT_TRUE(written.content);
    EXPECT_EQ(written.content->sha256, sha256Of(off));
    EXPECT_EQ(sim->jig().edidEeprom(), std::vector<uint8_t>(off.begin(), off.end()));

    // A read whose dump cannot be saved fails, and is still recorded, with
    // no content.
    const size_t before = jobs.count();
    const JobRecord unsaved = this->read(ReadKind::Once, file("no folder/d.bin"));
    EXPECT_EQ(jobs.count(), before + 1);
    EXPECT_EQ(unsaved.outcome.kind, OutcomeKind::Failed);
    EXPECT_FALSE(unsaved.content);
}

// Read twice as one press: equal reads leave FILE and say so; reads that
// differ keep both as part files, an earlier FILE as it was, and fail.
TEST_F(ReadPressTest, ReadTwiceRecordsWhatTheComparisonFound) {
    const struct {
        const char* options;
        bool equal;
    } cases[] = {{"jig3", true}, {"jig3,flaky=2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open<NpceSession>(c.options);
        const std::string dump = file(std::string("twice-") + (c.equal ? "a" : "b") + ".bin");
        writeFile(dump, "the earlier backup");
        ui.clear();
        const JobRecord twice = read(ReadKind::Twice, dump);
        EXPECT_EQ(twice.operation, "read");
        EXPECT_EQ(twice.mode, "npce");
        EXPECT_EQ(twice.file, dump);
        EXPECT_EQ(twice.comparison, c.equal ? ComparisonResult::Equal : ComparisonResult::Differs);
        EXPECT_EQ(twice.outcome.succeeded(), c.equal) << twice.outcome.text();
        EXPECT_FALSE(fs::exists(dump + ".second"));
        if (c.equal) {
            EXPECT_EQ(readFile(dump).size(), 131072u);
            EXPECT_NE(ui.notices().back().find("info: the two reads are equal ("),
                      std::string::npos);
        } else {
            EXPECT_EQ(readFile(dump), "the earlier backup");
            EXPECT_EQ(readFile(dump + ".part").size(), 131072u);
            EXPECT_EQ(readFile(dump + ".second.part").size(), 131072u);
            EXPECT_NE(twice.outcome.reason.find("the second read differs at 0x10005"),
                      std::string::npos)
                << twice.outcome.reason;
        }
    }
}

// A file the press's own check refuses (read twice: an earlier FILE that
// cannot be set aside) is never written: the press is refused with that
// reason, not the mode's "no file chosen", and nothing is read.
TEST_F(ReadPressTest, AFileTheChoiceRefusesIsNeverWritten) {
    open<NpceSession>("jig3");
    const std::string dump = file("d.bin");
    FileChoice choice = FileChoice::given(dump);
    choice.accept = [](const std::string& path) { return path + ": no room for its copy"; };
    pressAndWait(*session,
                 [&] { EXPECT_TRUE(session->startRead(ReadKind::Once, std::move(choice))); });
    const JobRecord refused = jobs.last();
    EXPECT_EQ(refused.outcome.kind, OutcomeKind::Refused);
    EXPECT_EQ(refused.outcome.reason, dump + ": no room for its copy");
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_FALSE(fs::exists(dump + ".part"));
    EXPECT_EQ(ui.messages().back(), "warning: " + dump + ": no room for its copy");
}

}  // namespace
}  // namespace zjig::test
