// SPDX-License-Identifier: GPL-3.0-or-later
// The motherboard databases read from disk: any line ends, and a wrong file
// of any size read in bounded memory.
#include "base/mb_database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace zjig::test {
namespace {

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(MbDatabaseFile, EveryKindOfLineEndReadsAlike) {
    TempDir dir;
    const std::vector<std::string> records = {"ZTB-200 KSO0=1", "ZTB-300 KSO0=2"};
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
        const std::string path = dir.file("db.txt");
        put(path, records[0] + end + records[1] + end);
        MbDatabase db;
        ASSERT_EQ(readMbDatabase(path, db), "");
        EXPECT_EQ(db.records, records);
        EXPECT_FALSE(db.tooManyRecords || db.recordsCut);
    }
}

// A CR at the end of one piece and its LF at the start of the next are one
// line end, wherever the reads split the file.
TEST(MbDatabaseFile, ACrLfAcrossTheReadsIsOneLineEnd) {
    TempDir dir;
    const std::string path = dir.file("db.txt");
    std::string text(64 * 1024 - 1, 'a');
    text += "\r\nB\r\n";
    put(path, text);
    MbDatabase db;
    ASSERT_EQ(readMbDatabase(path, db), "");
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(db.records[1], "B");
}

TEST(MbDatabaseFile, AHugeFileIsReadWithinItsBounds) {
    TempDir dir;
    const std::string path = dir.file("huge.txt");
    {
        std::ofstream out(path, std::ios::binary);
        const std::string longLine(kMaxMbRecordBytes * 3, 'x');
        out << longLine << '\n';
        for (size_t i = 0; i < kMaxMbRecords + 10; ++i) out << "R" << i << '\n';
    }
    MbDatabase db;
    ASSERT_EQ(readMbDatabase(path, db), "");
    EXPECT_EQ(db.records.size(), kMaxMbRecords);
    EXPECT_EQ(db.records[0].size(), kMaxMbRecordBytes);
    EXPECT_TRUE(db.recordsCut);
    EXPECT_TRUE(db.tooManyRecords);
}

TEST(MbDatabaseFile, AFileThatIsNoFileSaysWhy) {
    TempDir dir;
    MbDatabase db;
    EXPECT_NE(readMbDatabase(dir.file("missing.txt"), db), "");
    EXPECT_EQ(readMbDatabase(dir.path().string(), db), "is a directory, not a file");
}

}  // namespace
}  // namespace zjig::test
