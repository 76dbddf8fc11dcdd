// SPDX-License-Identifier: GPL-3.0-or-later
// A read's dump file: FILE only from a read that finished; what a read that
// did not finish got stays under a name nobody takes for a backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "support/temp_dir.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so bytes such as \1 or a CR come back unchanged.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes in binary mode and replaces any earlier content. The temporary stream closes at the end
// of the statement, so the file is complete before the next line runs.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Runs once with no earlier FILE and once with an old one, because abandon must neither create
// FILE nor overwrite a backup that is already there.
TEST(DumpFile, AReadThatDidNotFinishNeverMakesOrChangesFile) {
    const uint8_t block[4] = {1, 2, 3, 4};
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "FILE existed" : "new FILE");
        TempDir dir;
        const fs::path file = dir.file("dump.bin");
        if (existed) put(file, "old backup");
        DumpFile dump;
        // An empty string from open means success. Any other value is the error text, as the
        // empty-name test shows.
        ASSERT_EQ(dump.open(file.string()), "");
        ASSERT_TRUE(dump.write(block, sizeof block));
        // abandon returns the warning for the user, naming FILE, what became of it, and the .part
        // file with the byte count written.
        const std::string warning = dump.abandon();
        // FILE exists afterwards only if it existed before.
        EXPECT_EQ(fs::exists(file), existed);
        if (existed) {
            EXPECT_EQ(contents(file), "old backup");
        }
        // What was read goes under FILE plus ".part". With 4 bytes written, that file holds
        // exactly 1, 2, 3, 4.
        EXPECT_EQ(contents(file.string() + ".part"), std::string("\1\2\3\4"));
        EXPECT_EQ(warning, "The read did not finish; " + file.string() +
                               (existed ? " is left as it was" : " was not created") +
                               ". What was read (4 bytes) is in " + file.string() + ".part.");
    }
}

// With nothing written, abandon makes no .part file at all, and its warning says nothing was read.
TEST(DumpFile, NothingReadLeavesNoPartFile) {
    TempDir dir;
    const fs::path file = dir.file("dump.bin");
    DumpFile dump;
    ASSERT_EQ(dump.open(file.string()), "");
    EXPECT_EQ(dump.abandon(),
              "The read did not finish; " + file.string() + " was not created. Nothing was read.");
    // An empty folder proves that neither FILE nor any temporary name was left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A legal name with no room for ".part" still gets its dump.
TEST(DumpFile, ALongNameReadsThroughATemporaryNameInItsFolder) {
    TempDir dir;
    // 253 'd' plus ".b" gives a 255-character name, which leaves no room to append ".part".
    const fs::path file = dir.file(std::string(253, 'd') + ".b");
    const uint8_t block[2] = {0xAA, 0x55};
    DumpFile dump;
    ASSERT_EQ(dump.open(file.string()), "");
    // The temporary name open chose must lie in FILE's own folder.
    EXPECT_EQ(fs::path(dump.partPath()).parent_path(), file.parent_path());
    ASSERT_TRUE(dump.write(block, sizeof block));
    // commit also returns an empty string on success, and afterwards FILE holds the two bytes
    // written.
    ASSERT_EQ(dump.commit(), "");
    EXPECT_EQ(contents(file), std::string("\xAA\x55"));
    size_t entries = 0;
    // Counting the folder's entries shows that commit left only FILE behind.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary name is gone";
}

TEST(DumpFile, AnEmptyNameIsRefused) {
    DumpFile dump;
    // open refuses an empty name with this message, and the dump stays closed.
    EXPECT_EQ(dump.open(""), "no file name given");
    EXPECT_FALSE(dump.isOpen());
}

}  // namespace
}  // namespace zjig::test
