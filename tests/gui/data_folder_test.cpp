// SPDX-License-Identifier: GPL-3.0-or-later
// The folder the desktop program works in when the menu starts it: made when
// missing, given the sample motherboard databases only when it has none, and
// where the run log goes instead of the current folder.
#include "gui/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/child_process.h"
#include "support/temp_dir.h"

namespace zjig::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& path) { return test::ChildProcess::fileText(path); }
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two databases and a file that is none of them.
        writeText(samples / "MB connection ENE.txt", "ZTB-100 KSO3=12\n");
        writeText(samples / "MB connection ITE.txt", "ZTI-100 PD0=1\n");
        writeText(samples / "edid_sample_256.bin", "not a database");
    }
    test::TempDir dir;
    fs::path samples = dir.path() / "share" / "sim-data";
    fs::path folder = dir.path() / "xdg" / "zentravox-jig";
};

TEST_F(DataFolderTest, AFirstRunMakesTheFolderAndPutsTheSampleDatabasesThere) {
    const DataFolder made = prepareDataFolder(folder.string(), samples.string());
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(made.path, folder.string() + "/");
    EXPECT_EQ(made.copied, (std::vector<std::string>{(folder / "MB connection ENE.txt").string(),
                                                     (folder / "MB connection ITE.txt").string()}));
    // The databases only, whole, and no .part left behind.
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"MB connection ENE.txt", "MB connection ITE.txt"}));
    EXPECT_EQ(readText(folder / "MB connection ENE.txt"), "ZTB-100 KSO3=12\n");

    // The next run finds them and copies nothing, also after the user has
    // edited one and deleted the other.
    writeText(folder / "MB connection ENE.txt", "MY-BOARD KSO3=1\n");
    fs::remove(folder / "MB connection ITE.txt");
    const DataFolder again = prepareDataFolder(folder.string() + "/", samples.string());
    EXPECT_EQ(again.error, "");
    EXPECT_TRUE(again.copied.empty());
    EXPECT_EQ(readText(folder / "MB connection ENE.txt"), "MY-BOARD KSO3=1\n");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"MB connection ENE.txt"}));
}

TEST_F(DataFolderTest, AFolderThatCannotBeUsedIsAnErrorThatSaysWhy) {
    writeText(dir.path() / "plain-file", "x");
    const struct {
        std::string folder;
        std::string error;
    } cases[] = {
        {(dir.path() / "plain-file").string(),
         "cannot make the folder " + (dir.path() / "plain-file").string() + "/: "},
        {(dir.path() / "plain-file" / "below").string(),
         "cannot make the folder " + (dir.path() / "plain-file" / "below").string() + "/: "},
        // No home at all: never the root folder or the current one.
        {"", "no data folder: neither XDG_DATA_HOME nor HOME names one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const DataFolder made = prepareDataFolder(c.folder, samples.string());
        EXPECT_EQ(made.error.substr(0, c.error.size()), c.error) << made.error;
        EXPECT_TRUE(made.copied.empty());
    }
}

TEST_F(DataFolderTest, MissingSamplesLeaveAnEmptyFolder) {
    const DataFolder made = prepareDataFolder(folder.string(), (dir.path() / "none").string());
    EXPECT_EQ(made.error, "");
    EXPECT_TRUE(made.copied.empty());
    EXPECT_TRUE(fs::is_directory(folder));
}

// The program as the desktop menu starts it: its run log goes to the data
// folder, the current folder stays untouched.
TEST(MenuStart, TheRunLogGoesToTheDataFolder) {
    test::TempDir dir;
    const fs::path cwd = dir.path() / "home";
    fs::create_directories(cwd);
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
    test::ChildProcess program(
        ZJIG_GUI_BINARY,
        {"--menu", "--port", "sim", "--screenshot", (dir.path() / "pictures").string()},
        cwd.string());
    if (saved)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(program.started());
    const auto status = program.waitForEnd(120s);
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << program.err();

    const fs::path log = dir.path() / "xdg" / "zentravox-jig" / "Start_log.txt";
    EXPECT_NE(readText(log).find("M328_EPM240_v16"), std::string::npos) << readText(log);
    // Only what the test harness itself put there.
    EXPECT_EQ(namesIn(cwd), (std::vector<std::string>{"err.txt", "out.txt"}));
}

}  // namespace
}  // namespace zjig::gui
