// SPDX-License-Identifier: GPL-3.0-or-later
// The bench notebook through zjig: every job recorded with its board, the
// dumps and images archived and given back, what was seen before, and the
// notebook read back as a listing, JSON, one job and a report page.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/sha256.h"
#include "cli/child_process.h"
#include "cli/cli_harness.h"

namespace zjig::test {
namespace {

// This is the simulated programmer each test uses unless it needs another sim behaviour.
constexpr const char* kSim = "--port=sim:jig3";

class NotebookCli : public CliFixture {
  protected:
    // Reads the whole flash into file, recording the job under the given board label.
    CliResult read(const std::string& file, const std::string& board) {
        return zjig({kSim, "--board", board, "npce", "read", file});
    }
    // The one job object of each line of `history --json` that holds one.
    // `before` goes ahead of the command (--notebook), `args` after it.
    std::vector<std::string> jsonJobs(const std::vector<std::string>& args = {},
                                      const std::vector<std::string>& before = {}) {
        // Options such as --notebook must come before the history command, so before starts the
        // argument list.
        std::vector<std::string> all = before;
        all.insert(all.end(), {"history", "--json"});
        all.insert(all.end(), args.begin(), args.end());
        const CliResult r = zjig(all);
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> jobs;
        // Only lines that begin with "{" are job objects; every other line of the listing is
        // skipped.
        for (const auto& line : outputLines(r.out))
            if (line.rfind("{", 0) == 0) jobs.push_back(line);
        return jobs;
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(NotebookCli, AReadIsRecordedWithItsBoardHashAndOutcome) {
    const CliResult r = read("a.bin", "LA-D802P");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.problems(), "");
    // The hash is taken of the file the read just wrote, so the recorded sha256 must be that
    // dump's own.
    const std::string sha = sha256Hex(reinterpret_cast<const uint8_t*>(readFile("a.bin").data()),
                                      readFile("a.bin").size());
    const auto jobs = jsonJobs();
    ASSERT_EQ(jobs.size(), 1u);
    // Each field is matched as a substring of the JSON object, so their order within it does not
    // matter.
    for (const std::string& part : std::vector<std::string>{
             "\"id\":1", "\"operation\":\"read\"", "\"mode\":\"npce\"", "\"board\":\"LA-D802P\"",
             "\"sha256\":\"" + sha + "\"", "\"outcome\":\"succeeded\"", "\"port_kind\":\"sim\""})
        EXPECT_TRUE(has(jobs[0], part)) << part << " in " << jobs[0];
    // The default notebook is the user's data folder's, the user's alone.
    ASSERT_TRUE(std::filesystem::exists(defaultNotebook()));
#ifndef _WIN32
    namespace fs = std::filesystem;
    // Only permission bits are compared: the folder must be owner-only (0700) and the database
    // owner read-write (0600).
    EXPECT_EQ(fs::status(fs::path(defaultNotebook()).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(defaultNotebook()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(NotebookCli, ASecondReadOfTheSameChipIsSeenBefore) {
    ASSERT_EQ(read("a.bin", "LA-D802P").code, 0);
    const CliResult second = read("b.bin", "LA-D802P");
    ASSERT_EQ(second.code, 0) << second.err;
    // Both reads take the same simulated flash without a state file. So the second dump's hash
    // matches job 1, and the match is reported on standard error.
    EXPECT_TRUE(has(second.err, "info: this dump was read from board LA-D802P on "));
    EXPECT_TRUE(has(second.err, " (job 1)\n")) << second.err;
    // Written back, the image is known before the write starts.
    const CliResult write = zjig({kSim, "npce", "write", "b.bin"});
    ASSERT_EQ(write.code, 0) << write.err;
    EXPECT_TRUE(has(write.err, "info: this image was read from board LA-D802P on ")) << write.err;
    EXPECT_TRUE(has(write.err, " (job 2)\n")) << write.err;
}

TEST_F(NotebookCli, AKnownGoodImageIsNamedWhenItComesBack) {
    ASSERT_EQ(read("a.bin", "LA-D802P").code, 0);
    // The note holds angle brackets; the plain-text message must print it exactly as typed.
    const CliResult add = zjig(
        {"history", "good", "add", "a.bin", "--board", "LA-D802P", "--note", "BIOS 1.07 <ok>"});
    ASSERT_EQ(add.code, 0) << add.err;
    const CliResult again = read("b.bin", "LA-D802P");
    EXPECT_TRUE(has(again.err, "info: matches known-good: BIOS 1.07 <ok> (board LA-D802P)\n"))
        << again.err;
}

TEST_F(NotebookCli, AHostileBoardLabelSurvivesEveryOutput) {
    // The label mixes quotes, a semicolon, SQL text, an HTML tag and an ampersand. Each output
    // format must keep or escape it in its own way.
    const std::string label = "it's \"x\"; '); DROP TABLE jobs;-- <b>&";
    ASSERT_EQ(read("a.bin", label).code, 0);
    ASSERT_EQ(read("b.bin", "other").code, 0);
    // Filtering on the exact label must find only that job, while the unfiltered listing holds
    // both.
    const auto jobs = jsonJobs({"--board", label});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(has(jobs[0], R"("board":"it's \"x\"; '); DROP TABLE jobs;-- <b>&")")) << jobs[0];
    EXPECT_EQ(jsonJobs().size(), 2u);

    const CliResult csv = zjig({"history", "--csv", "--board", label});
    // In CSV each inner double quote is doubled and the whole field is wrapped in double quotes.
    EXPECT_TRUE(has(csv.out, R"(,"it's ""x""; '); DROP TABLE jobs;-- <b>&",)")) << csv.out;

    ASSERT_EQ(zjig({"history", "report", "1", "--html", "report.html"}).code, 0);
    const std::string page = readFile("report.html");
    // The HTML report turns every special character into an entity, so the raw tag text must not
    // appear.
    EXPECT_TRUE(has(page, "it&#39;s &quot;x&quot;; &#39;); DROP TABLE jobs;-- &lt;b&gt;&amp;"));
    EXPECT_FALSE(has(page, "<b>&"));
    EXPECT_TRUE(has(page, "succeeded"));
}

TEST_F(NotebookCli, AnArchivedDumpIsGivenBackByteForByte) {
    ASSERT_EQ(read("a.bin", "LA-D802P").code, 0);
    const std::string dump = readFile("a.bin");
    // Removing the original means restore can only take the bytes from the archive.
    std::filesystem::remove("a.bin");
    const CliResult restore = zjig({"history", "restore", "1", "back.bin"});
    ASSERT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(readFile("back.bin"), dump);

    // An archive file whose bytes changed is no copy of the job's dump.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(defaultNotebook()).parent_path() / "archive"))
        if (entry.is_regular_file()) writeFile(entry.path().string(), "changed");
    const CliResult damaged = zjig({"history", "restore", "1", "again.bin"});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_TRUE(has(damaged.err, "no longer have their SHA-256")) << damaged.err;
    EXPECT_FALSE(std::filesystem::exists("again.bin"));
}

TEST_F(NotebookCli, ForgettingABoardDeletesItsJobsAndTheImagesOnlyTheyUsed) {
    ASSERT_EQ(read("a.bin", "GONE").code, 0);
    ASSERT_EQ(zjig({"history", "forget", "--board", "GONE"}).code, 0);
    EXPECT_TRUE(jsonJobs().empty());
    const auto archive = std::filesystem::path(defaultNotebook()).parent_path() / "archive";
    // The board's only job was the only user of its image. After forget, the archive may keep
    // folders but must hold no file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(archive))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(NotebookCli, AFailedReadIsRecordedAndFoundByFailed) {
    // The silent sim never answers, and the short timeout keeps the failure quick. The failed job
    // must still be recorded.
    const CliResult r =
        zjig({"--port=sim:silent", "--timeout", "0.3", "--board", "DEAD", "npce", "read", "a.bin"});
    ASSERT_NE(r.code, 0);
    ASSERT_EQ(read("b.bin", "ALIVE").code, 0);
    // --failed must return only the DEAD job and not the ALIVE read that succeeded.
    const auto failed = jsonJobs({"--failed"});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(has(failed[0], "\"board\":\"DEAD\"")) << failed[0];
    EXPECT_FALSE(has(failed[0], "\"outcome\":\"succeeded\""));
}

// The database cannot be written (here a folder stands in its place): the
// job runs as ever, its record waits in the journal beside it, and the next
// start takes it in.
TEST_F(NotebookCli, AnUnwritableDatabaseSendsTheJobToTheJournal) {
    // With a folder at the database path, the database cannot be written, yet a journal file
    // beside it can still be made.
    std::filesystem::create_directories("nb/notebook.sqlite");
    const CliResult r = zjig(
        {kSim, "--notebook", "nb/notebook.sqlite", "--board", "LATER", "npce", "read", "a.bin"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The full 131072-byte dump was written, so the read itself succeeded despite the notebook.
    EXPECT_TRUE(readFile("a.bin").size() == 131072);
    EXPECT_TRUE(has(r.err, "warning: the notebook cannot take the job")) << r.err;
    EXPECT_TRUE(std::filesystem::exists("nb/notebook.sqlite.journal"));

    // Once the folder is gone, the next start can create the database and take in the journal.
    std::filesystem::remove("nb/notebook.sqlite");
    const auto jobs = jsonJobs({}, {"--notebook", "nb/notebook.sqlite"});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(has(jobs[0], "\"board\":\"LATER\""));
    EXPECT_FALSE(std::filesystem::exists("nb/notebook.sqlite.journal"));
}

TEST_F(NotebookCli, ARecordKeptNowhereIsAWarning) {
    // The notebook's parent is a plain file, so neither a database nor a journal can be made. The
    // read still exits 0, with a warning.
    writeFile("plain", "a file, not a folder");
    const CliResult r =
        zjig({kSim, "--notebook", "plain/notebook.sqlite", "npce", "read", "a.bin"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "warning: the job was not recorded in the notebook")) << r.err;
}

TEST_F(NotebookCli, NoNotebookRecordsNothing) {
    ASSERT_EQ(zjig({kSim, "--no-notebook", "npce", "read", "a.bin"}).code, 0);
    // With --no-notebook, not even the default notebook file is created.
    EXPECT_FALSE(std::filesystem::exists(defaultNotebook()));
}

#ifndef _WIN32
TEST_F(NotebookCli, TwoProgramsRecordingAtOnceLoseNothing) {
    // Each child runs in its own folder, so their a.bin files stay apart while all write to one
    // shared notebook.
    constexpr int kRuns = 4;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < kRuns; ++i) {
        const std::string folder = (dir_.path() / ("run" + std::to_string(i))).string();
        std::filesystem::create_directories(folder);
        children.push_back(std::make_unique<ChildProcess>(
            ZJIG_BINARY,
            std::vector<std::string>{kSim, "--notebook", defaultNotebook(), "--board",
                                     "run " + std::to_string(i), "npce", "read", "a.bin"},
            folder));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->started());
        // A child that has not ended within 60 seconds fails the test. No child may print any
        // warning, such as the journal fallback seen above.
        const auto code = child->waitForEnd(std::chrono::seconds(60));
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0) << child->err();
        EXPECT_FALSE(has(child->err(), "warning:")) << child->err();
    }
    // Every run's job reaches the shared notebook, none lost to a busy database.
    EXPECT_EQ(jsonJobs().size(), static_cast<size_t>(kRuns));
}
#endif

}  // namespace
}  // namespace zjig::test
