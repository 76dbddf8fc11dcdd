// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "notebook_fixture.h"
#include "support/platform_skips.h"

namespace zjig::test {
namespace {

using notebook::JobFilter;
using notebook::NotebookJob;

class Store : public NotebookFixture {};

// Text a technician may type as a board label, none of it SQL to run.
TEST_F(Store, BoardLabelsAreKeptAsTyped) {
    // The NUL label needs its explicit length of 29 to keep the byte and the text after it. The
    // percent and underscore characters are LIKE wildcards, so an exact board filter must treat
    // them as plain text.
    const std::string labels[] = {
        "LA-D802P",
        "it's \"the\" board; rev 2",
        "x'); DROP TABLE jobs;--",
        "100% _like_ %",
        std::string("tab\there, line\nend, NUL\0byte", 29),
        "Плата ноутбука №7",
    };
    auto store = open();
    for (const auto& label : labels) {
        int64_t id = 0;
        ASSERT_EQ(store->add(sampleJob(label), id), "");
    }
    // Each label must find exactly one job, its own, so no label matches another by pattern or by
    // being cut at the NUL.
    for (const auto& label : labels) {
        JobFilter filter;
        filter.board = label;
        const auto jobs = all(*store, filter);
        ASSERT_EQ(jobs.size(), 1u) << label;
        EXPECT_EQ(jobs[0].board, label);
    }
    EXPECT_EQ(all(*store).size(), std::size(labels));
}

TEST_F(Store, FiltersByHashFailureAndDate) {
    auto store = open();
    NotebookJob failed = sampleJob("B", 'b');
    failed.outcome = "failed";
    failed.started = "2026-11-30T23:59:59Z";
    NotebookJob write = sampleJob("C", 'c', "write");
    // The write's chip-before hash equals the first read's content hash, so a hash filter has to
    // look at both columns.
    write.chipBefore = ContentRecord{131072, std::string(64, 'a')};
    int64_t id = 0;
    for (const auto& job : {sampleJob("A", 'a'), failed, write}) ASSERT_EQ(store->add(job, id), "");

    JobFilter bySha;
    bySha.sha256 = std::string(64, 'a');  // the read's content and the write's chip before
    EXPECT_EQ(all(*store, bySha).size(), 2u);
    JobFilter onlyFailed;
    onlyFailed.failedOnly = true;
    ASSERT_EQ(all(*store, onlyFailed).size(), 1u);
    EXPECT_EQ(all(*store, onlyFailed)[0].board, "B");
    JobFilter since;
    // The failed job started before this date, which leaves the other two.
    since.since = "2026-12-01";
    EXPECT_EQ(all(*store, since).size(), 2u);
    // Newest first.
    EXPECT_EQ(all(*store).front().board, "C");
}

TEST_F(Store, AJobWithAUidAlreadyThereIsKeptOnce) {
    auto store = open();
    const NotebookJob job = sampleJob("A");
    int64_t first = 0, second = 0;
    ASSERT_EQ(store->add(job, first), "");
    ASSERT_EQ(store->add(job, second), "");
    // A second add with the same uid inserts nothing and hands back the id of the row already
    // there.
    EXPECT_EQ(first, second);
    EXPECT_EQ(all(*store).size(), 1u);
}

// Two programs recording at the same moment, each with its connection.
TEST_F(Store, TwoWritersAtOnceLoseNothing) {
    // Opening once creates the file and schema before the threads start, so neither has to create
    // them.
    open();  // made once, so that both find the schema
    constexpr int kEach = 200;
    std::vector<std::string> problems(2);
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            std::vector<std::string> warnings;
            auto store = notebook::Store::open(path(), warnings, problems[w]);
            if (!store) return;
            // Each thread stops at its first problem and keeps that text for the checks made after
            // join.
            for (int i = 0; i < kEach && problems[w].empty(); ++i) {
                int64_t id = 0;
                // Each thread writes only its own slot of problems, so the two threads share no
                // element.
                problems[w] = store->add(sampleJob("writer " + std::to_string(w)), id);
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(problems[0], "");
    EXPECT_EQ(problems[1], "");
    // The two writers add 200 jobs each, 400 in all: a busy database must make them wait, not fail
    // or lose rows.
    EXPECT_EQ(all(*open()).size(), 2u * kEach);
}

// What the first released program made: the jobs alone, user_version 1.
TEST_F(Store, AnOlderSchemaIsBroughtUpToDateWithItsJobs) {
    // The test only means something if the program's schema is newer than the version 1 written
    // here by hand.
    ASSERT_GE(notebook::schemaVersion(), 2);
    std::filesystem::create_directories(dir_.path() / "nb");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // Builds a version 1 database by hand: the jobs table with its three indexes, one job, and
    // user_version set to 1.
    const std::string v1 =
        "CREATE TABLE jobs (id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, operation TEXT NOT "
        "NULL, mode TEXT NOT NULL, board TEXT NOT NULL DEFAULT '', chip_id TEXT NOT NULL DEFAULT "
        "'', file TEXT NOT NULL DEFAULT '', content_size INTEGER, content_sha256 TEXT, before_size "
        "INTEGER, before_sha256 TEXT, comparison TEXT NOT NULL DEFAULT 'none', outcome TEXT NOT "
        "NULL, step TEXT NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT '', started TEXT NOT "
        "NULL, ended TEXT NOT NULL, version TEXT NOT NULL DEFAULT '', port_kind TEXT NOT NULL "
        "DEFAULT '');"
        "CREATE INDEX jobs_board ON jobs(board);"
        "CREATE INDEX jobs_content ON jobs(content_sha256);"
        "CREATE INDEX jobs_started ON jobs(started);"
        "INSERT INTO jobs (uid, operation, mode, board, content_size, content_sha256, outcome, "
        "started, ended) VALUES ('0123456789abcdef0123456789abcdef', 'read', 'ene', 'OLD-1', "
        "65536, "
        "'" +
        std::string(64, 'e') +
        "', 'succeeded', '2026-01-02T03:04:05Z', "
        "'2026-01-02T03:04:09Z');"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, v1.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Opening must bring the file up to date while keeping its job.
    auto store = open();
    const auto jobs = all(*store);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].board, "OLD-1");
    // The known-good catalogue of the next step is there.
    notebook::KnownGood good;
    good.sha256 = std::string(64, 'e');
    good.size = 65536;
    good.note = "BIOS 1.07";
    good.added = "2026-12-01T00:00:00Z";
    // The known-good catalogue is absent from the version 1 file, so a successful add shows the
    // upgrade created it.
    EXPECT_EQ(store->addKnownGood(good), "");
    // The upgrade must happen without any warning.
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(Store, ANewerSchemaIsLeftAsItIs) {
    {
        // The inner scope closes the store before its file is changed directly.
        auto store = open();
        ASSERT_TRUE(store);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // This version is one above what the program knows.
    const std::string newer =
        "PRAGMA user_version=" + std::to_string(notebook::schemaVersion() + 1);
    ASSERT_EQ(sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    std::vector<std::string> warnings;
    std::string problem;
    EXPECT_FALSE(notebook::Store::open(path(), warnings, problem));
    // The store refuses the file and explains why in problem.
    EXPECT_NE(problem.find("newer program"), std::string::npos) << problem;
    // Not taken for damage: nothing set aside.
    EXPECT_TRUE(warnings.empty());
    // The file is not taken for damage: it stays in place and no warning is given.
    EXPECT_TRUE(std::filesystem::exists(path()));
}

TEST_F(Store, ADamagedFileIsSetAsideAndANewOneMade) {
    // There are two kinds of unreadable file: bytes with no database header at all, and the header
    // text followed by junk.
    const std::string cases[] = {
        std::string(4096, '\xA5'),  // no database at all
        std::string("SQLite format 3") + std::string(1, '\0') +
            std::string(200, '\x7F'),  // a torn header
    };
    for (const auto& bytes : cases) {
        // Starting each case from an empty nb keeps the copy set aside by the previous case from
        // being found.
        std::filesystem::remove_all(dir_.path() / "nb");
        std::filesystem::create_directories(dir_.path() / "nb");
        writeFile(path(), bytes);
        auto store = open();
        ASSERT_TRUE(store);
        // There must be exactly one warning, naming the damage, and the fresh store must then
        // accept a job.
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_NE(warnings_[0].find("is damaged"), std::string::npos) << warnings_[0];
        int64_t id = 0;
        EXPECT_EQ(store->add(sampleJob("A"), id), "");
        // The damaged bytes are kept under a dated name beside it.
        bool keptAside = false;
        // The set-aside copy is found by its name prefix and must hold the original bytes.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "nb"))
            if (entry.path().filename().string().rfind("notebook.sqlite.damaged-", 0) == 0)
                keptAside = readFile(entry.path().string()) == bytes;
        EXPECT_TRUE(keptAside);
    }
}

TEST_F(Store, ForgettingABoardReleasesOnlyTheImagesNoOtherJobUses) {
    auto store = open();
    int64_t id = 0;
    // Image 'a' is used only by GONE, while image 'b' is used by both GONE and KEPT.
    ASSERT_EQ(store->add(sampleJob("GONE", 'a'), id), "");
    ASSERT_EQ(store->add(sampleJob("GONE", 'b'), id), "");
    ASSERT_EQ(store->add(sampleJob("KEPT", 'b'), id), "");
    size_t deleted = 0;
    std::vector<std::string> released;
    ASSERT_EQ(store->forgetBoard("GONE", deleted, released), "");
    EXPECT_EQ(deleted, 2u);
    // Both GONE jobs are deleted, but only image 'a' is released, because KEPT still uses 'b'.
    EXPECT_EQ(released, std::vector<std::string>{std::string(64, 'a')});
    ASSERT_EQ(all(*store).size(), 1u);
    EXPECT_EQ(all(*store)[0].board, "KEPT");
}

#ifndef _WIN32
TEST_F(Store, TheFileAndItsFolderAreTheUsersAlone) {
    open();
    namespace fs = std::filesystem;
    // The folder must be owner-only. The database and its WAL file, each checked only if it exists
    // at this point, must be owner read-write.
    EXPECT_EQ(fs::status(dir_.path() / "nb").permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* name : {"notebook.sqlite", "notebook.sqlite-wal"}) {
        const auto file = dir_.path() / "nb" / name;
        if (!fs::exists(file)) continue;
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}
#endif

}  // namespace
}  // namespace zjig::test
