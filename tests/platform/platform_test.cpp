// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on the system it was built for: the same expectations
// hold on Linux and on Windows (under wine in CI).
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "support/platform_skips.h"
#include "support/temp_dir.h"

namespace zjig::platform {
namespace {

// A UTF-8 path as the standard library takes it on both systems.
std::filesystem::path utf8Path(const std::string& path) {
    // Copies the bytes into a u8string so the path is taken as UTF-8, not in the narrow encoding
    // the system would otherwise assume; on Windows a plain std::string would go through the
    // active code page and the Cyrillic name could reach a different file.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Names the variable that userDataFolder reads on each system, so the folder test can save it and
// put it back around its changes.
constexpr const char* kDataVariable() {
#ifdef _WIN32
    return "LOCALAPPDATA";
#else
    return "XDG_DATA_HOME";
#endif
}

using test::readFile;
using test::TempDir;
using test::writeFile;

// Every byte value, and the ones a text mode would change: CR LF, a lone LF
// (made CR LF on writing), 1Ah (the end of a text file on reading).
std::string trickyImage() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Added after all 256 values so that CR LF pairs, a lone LF and 1Ah also come in runs a
    // text-mode stream would change; the 1000 trailing 1Ah bytes make a read that stops at the
    // first 1Ah come up far short. The image is 256 + 8 + 1000 = 1264 bytes.
    bytes += "\r\n\n\x1A\x1A\r\r\n";
    bytes += std::string(1000, '\x1A');
    return bytes;
}

TEST(PlatformFiles, BytesGoThroughUnchangedBothWays) {
    TempDir dir;
    const std::string image = trickyImage();
    struct Case {
        const char* name;
        std::string path;
    };
    // A non-ASCII name must reach the same file on both systems.
    const Case cases[] = {
        {"plain name", dir.file("image.bin")},
        {"Cyrillic name",
         dir.path().string() + "/\xD0\xB4\xD0\xB0\xD0\xBC\xD0\xBF.bin"},  // дамп.bin
    };
    // Each name makes the whole round trip: written through DumpFile, committed, read back byte
    // for byte, then checked for any leftover ".part" file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DumpFile dump;
        ASSERT_EQ(dump.open(c.path), "");
        ASSERT_TRUE(dump.write(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
        ASSERT_EQ(dump.commit(), "");
        LoadedFile loaded;
        // 1 << 20 is the largest size readRegularFile may load here, and the 1264-byte image is
        // well under it.
        ASSERT_EQ(readRegularFile(c.path, 1 << 20, loaded), "");
        EXPECT_EQ(loaded.size, image.size());
        EXPECT_EQ(std::string(loaded.bytes.begin(), loaded.bytes.end()), image);
        EXPECT_FALSE(std::filesystem::exists(utf8Path(c.path + ".part")));
    }
}

TEST(PlatformFiles, ReplaceTakesThePlaceOfAnExistingFile) {
    TempDir dir;
    const std::string from = dir.file("new.bin");
    const std::string to = dir.file("old.bin");
    writeFile(from, "new dump");
    writeFile(to, "old dump, longer than the new one");
    int error = 0;
    // errorText turns the error number that replaceFile set into readable text for the failure
    // message.
    ASSERT_TRUE(replaceFile(from, to, error)) << errorText(error);
    EXPECT_EQ(readFile(to), "new dump");
    EXPECT_FALSE(std::filesystem::exists(from));
    // A source that is gone says why and leaves the target alone.
    EXPECT_FALSE(replaceFile(from, to, error));
    // The same text is expected on both systems.
    EXPECT_EQ(errorText(error), "No such file or directory");
    EXPECT_EQ(readFile(to), "new dump");
}

TEST(PlatformFiles, OnlyARegularFileOpens) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    writeFile(dir.file("file.bin"), "x");
    std::string reason;
    EXPECT_EQ(openRegularForReading(dir.file("folder"), reason), -1);
    EXPECT_EQ(reason, "is a directory, not a file");
    // Writing onto a directory is refused as well; the reason is not checked here.
    EXPECT_EQ(createRegularForWriting(dir.file("folder"), reason), -1);
    EXPECT_EQ(openRegularForReading(dir.file("missing"), reason), -1);
    EXPECT_EQ(reason, "No such file or directory");
    const int fd = openRegularForReading(dir.file("file.bin"), reason);
    ASSERT_GE(fd, 0) << reason;
    FileStatus status;
    int error = 0;
    // fileStatus on the open descriptor reports the kind and the one byte written above.
    ASSERT_TRUE(fileStatus(fd, status, error));
    EXPECT_EQ(status.kind, FileKind::Regular);
    EXPECT_EQ(status.size, 1u);
    EXPECT_TRUE(closeFile(fd, error));
}

TEST(PlatformFiles, AppendKeepsWhatWasThere) {
    TempDir dir;
    const std::string log = dir.file("Start_log.txt");
    ASSERT_TRUE(appendToFile(log, "one\r\n"));
    ASSERT_TRUE(appendToFile(log, "two\r\n"));
    EXPECT_EQ(readFile(log), "one\r\ntwo\r\n");
    // A missing folder is not created, so the append fails.
    EXPECT_FALSE(appendToFile(dir.file("no/such/folder/log.txt"), "x"));
}

TEST(PlatformFiles, TemporaryFilesAreNewAndEmpty) {
    const std::string a = makeTemporaryFile("zjig-test-");
    const std::string b = makeTemporaryFile("zjig-test-");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(readFile(a), "");
    EXPECT_TRUE(removeFile(a));
    EXPECT_TRUE(removeFile(b));
    // Removing the same path a second time reports false.
    EXPECT_FALSE(removeFile(a));
}

TEST(PlatformFolders, ProgramAndDataFolders) {
    const std::string program = programFolder();
    ASSERT_FALSE(program.empty());
    // withSeparator leaves the folder as it is, so programFolder already ends in a separator.
    EXPECT_EQ(withSeparator(program), program);
    // The test program itself lies in its folder.
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(utf8Path(program)))
        found = found || entry.path().filename().string().rfind("zjig_platform_tests", 0) == 0;
    EXPECT_TRUE(found) << program;

    // Copied into keep because later setEnvironment calls may overwrite the storage that getenv's
    // pointer refers to.
    const char* saved = std::getenv(kDataVariable());
    const std::string keep = saved ? saved : "";
#ifdef _WIN32
    test::setEnvironment("LOCALAPPDATA", "C:\\Users\\tech\\AppData\\Local");
    EXPECT_EQ(userDataFolder(), "C:\\Users\\tech\\AppData\\Local\\zentravox-jig\\");
#else
    test::setEnvironment("XDG_DATA_HOME", "/data/tech");
    EXPECT_EQ(userDataFolder(), "/data/tech/zentravox-jig/");
    // A relative XDG_DATA_HOME is not used: the home's default is.
    test::setEnvironment("XDG_DATA_HOME", "relative");
    // A relative value falls back to HOME with .local/share appended.
    EXPECT_EQ(userDataFolder(), withSeparator(std::getenv("HOME")) + ".local/share/zentravox-jig/");
#endif
    // Puts back the saved value, or passes nullptr when the variable had been unset, so later
    // tests see the environment as it was.
    test::setEnvironment(kDataVariable(), saved ? keep.c_str() : nullptr);
}

TEST(PlatformFolders, SeparatorIsAddedOnce) {
    EXPECT_EQ(withSeparator("dir/"), "dir/");
#ifdef _WIN32
    EXPECT_EQ(withSeparator("C:\\dir"), "C:\\dir\\");
    EXPECT_EQ(withSeparator("C:\\dir\\"), "C:\\dir\\");
#else
    EXPECT_EQ(withSeparator("dir"), "dir/");
#endif
}

TEST(PlatformTime, LocalTimeIsTheCalendarsOwn) {
    const std::tm t = localTime(std::time(nullptr));
    // tm_year counts years since 1900; a bound of 120 rejects a zeroed or epoch-based result.
    EXPECT_GE(t.tm_year, 120);
    EXPECT_GE(t.tm_mday, 1);
    EXPECT_LE(t.tm_mday, 31);
}

TEST(PlatformLibraries, AMissingLibraryOrFunctionSaysWhich) {
    SharedLibrary missing;
    std::string error;
    // The error text must name the library that failed to load.
    EXPECT_FALSE(missing.load("zjig-no-such-library", error));
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(error.find("zjig-no-such-library"), std::string::npos) << error;
#ifdef _WIN32
    // A library that is present on each system, with a function it is known to export.
    const char* system = "kernel32.dll";
#else
    const char* system = "libc.so.6";
#endif
    SharedLibrary library;
    ASSERT_TRUE(library.load(system, error)) << error;
#ifdef _WIN32
    EXPECT_NE(library.symbol("lstrlenA", error), nullptr) << error;
#else
    EXPECT_NE(library.symbol("strlen", error), nullptr) << error;
#endif
    // Cleared first so the check below sees only the message from this failed lookup.
    error.clear();
    EXPECT_EQ(library.symbol("zjig_no_such_function", error), nullptr);
    EXPECT_NE(error.find("zjig_no_such_function"), std::string::npos) << error;
}

}  // namespace
}  // namespace zjig::platform
