// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/journal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "notebook_fixture.h"

namespace zjig::test {
namespace {

using notebook::NotebookJob;

// The board string carries a tab, a newline, a backslash, a carriage return, a NUL byte, quotes
// and SQL text. Its explicit length of 22 keeps the NUL and everything after it. The round trip
// therefore checks that journalLine escapes each of these and that parseJournalLine restores them
// exactly.
TEST(JournalLine, AJobComesBackAsItWent) {
    NotebookJob job = sampleJob(std::string("a\tb\nc\\d\re\0f 'x'; DROP", 22));
    job.file = "C:\\Дампы\\dump.bin";
    job.reason = "Block 200 of 512: no answer\n(second line)";
    job.chipBefore = ContentRecord{65536, std::string(64, '7')};
    const std::string line = notebook::journalLine(job);
    ASSERT_EQ(line.back(), '\n');
    // The newline that ends the record must be the only one in it. Without escaping, the board's
    // newline and the two-line reason would split the job across several lines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    std::string why;
    // parseJournalLine is given the line without its final newline, and it reports its reason
    // through why.
    const auto back = notebook::parseJournalLine(line.substr(0, line.size() - 1), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->board, job.board);
    EXPECT_EQ(back->file, job.file);
    EXPECT_EQ(back->reason, job.reason);
    EXPECT_EQ(back->uid, job.uid);
    // Both optional content records must come back; the read's hash and the chip-before size are
    // what get compared.
    ASSERT_TRUE(back->content && back->chipBefore);
    EXPECT_EQ(back->content->sha256, job.content->sha256);
    EXPECT_EQ(back->chipBefore->size, 65536u);
}

TEST(JournalLine, WhatIsNoJobIsRefusedWithAReason) {
    const std::string uid = "uid=0123456789abcdef0123456789abcdef";
    const std::string rest =
        "\toperation=read\tmode=ene\toutcome=failed\tstarted=2026-12-01T00:00:00Z\tended=2026-12-"
        "01T00:00:01Z";
    // This is the smallest line that is accepted: the "zjig-job 1" tag, a uid of 32 hex digits,
    // then operation, mode, outcome and the two times. Each bad line below changes one thing in
    // it, so each refusal tests one rule.
    const std::string good = "zjig-job 1\t" + uid + rest;
    std::string why;
    ASSERT_TRUE(notebook::parseJournalLine(good, why)) << why;
    const std::string bad[] = {
        "",
        "zjig-job 2\t" + uid + rest,                          // a later format
        "zjig-job 1" + rest,                                  // no uid
        "zjig-job 1\tuid=XYZ" + rest,                         // a bad uid
        good + "\tsize=12",                                   // a size without its hash
        good + "\tsize=12x\tsha256=" + std::string(64, 'a'),  // no count
        good + "\tsize=12\tsha256=" + std::string(63, 'a'),   // a short hash
        good + "\tboard=a\\qb",                               // an unknown escape
        good + "\tboard=a\\x4",                               // an escape cut short
        good + "\tboard=a\tboard=b",                          // a field twice
        good + "\tnovalue",                                   // no KEY=VALUE
    };
    for (const auto& line : bad) {
        // Clearing why on every pass keeps a reason left by an earlier line from satisfying the
        // non-empty check.
        why.clear();
        EXPECT_FALSE(notebook::parseJournalLine(line, why)) << line;
        EXPECT_FALSE(why.empty()) << line;
    }
}

class JournalImport : public NotebookFixture {};

TEST_F(JournalImport, TakesTheJobsInOnceAndSaysWhatItCouldNotRead) {
    // The journal lies beside the database inside nb, so the folder has to exist before anything
    // is appended.
    std::filesystem::create_directories(dir_.path() / "nb");
    const std::string journal = notebook::journalPath(path());
    const NotebookJob kept = sampleJob("JOURNALED");
    ASSERT_EQ(notebook::appendToJournal(journal, kept), "");
    // Both appends carry the same uid, so the import must store the job only once.
    ASSERT_EQ(notebook::appendToJournal(journal, kept), "");  // imported twice, kept once
    // A line a crash cut short.
    const std::string torn = notebook::journalLine(sampleJob("TORN"));
    // Half a line with no newline, left at the end of the file, stands for a write broken off.
    platform::appendToFile(journal, torn.substr(0, torn.size() / 2));

    auto store = open();
    const auto result = notebook::importJournal(*store, journal);
    // The two whole lines count as one import, and the torn half gives the only warning.
    EXPECT_EQ(result.imported, 1u);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("cut short"), std::string::npos) << result.warnings[0];
    const auto jobs = all(*store);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].board, "JOURNALED");
    // A successful import removes the journal and leaves no file in nb whose name starts with the
    // journal's name.
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(
        platform::entriesStartingWith((dir_.path() / "nb").string(), "notebook.sqlite.journal")
            .empty());
}

}  // namespace
}  // namespace zjig::test
