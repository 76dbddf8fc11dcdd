// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP stop zjig in every phase of an operation: the
// waits of a handler, of the worker's read and write, and of a firmware
// update's reset-button wait and upload. Each case runs zjig as a child
// process against a simulated JIG that stalls in that phase, with a user
// limit of 20 s: a wait that ignored the signal would hold the process that
// long. The JIG's closing bytes are checked in the simulated JIG's wire log.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "cli/child_process.h"
#include "support/temp_dir.h"

namespace zjig {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::TempDir;

// ThreadSanitizer runs a signal's handler only once the thread the signal
// landed on leaves its blocking call; a stalled simulated JIG's thread never
// does, so there the stop would depend on which thread the kernel picked.
#if defined(__SANITIZE_THREAD__)
#define ZJIG_SKIP_UNDER_TSAN() GTEST_SKIP() << "signal handlers are deferred under ThreadSanitizer"
#else
#define ZJIG_SKIP_UNDER_TSAN() (void)0
#endif

// Long enough for a loaded machine; far below the 20 s a stuck wait takes.
constexpr auto kPrompt = 5s;
const std::string kFirmwareDir = std::string(ZJIG_SOURCE_DIR) + "/sim-firmware";

bool hasLineStartingWith(const std::string& text, const std::string& start) {
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) return true;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// No 128-byte piece of the first 64 KB comes twice, so that the wire log
// tells which chunk of a write is out.
std::string flashImage(uint8_t seed) {
    std::string image(131072, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 256 + seed);
    return image;
}

struct Phase {
    const char* name;
    int signo;
    std::string sim;                // options of the simulated JIG
    std::vector<std::string> args;  // after --port
    std::string reached;            // a memo line printed once the phase has begun
    std::string stoppedLine;        // the memo line that tells the wait was stopped
    std::string closingBytes;       // the last bytes the JIG got
    // Bytes the JIG must have got as well before the signal goes, where no memo
    // line marks the phase's start (a slow machine could otherwise stop the
    // wait before it).
    std::string reachedOnWire = {};
    // Files of the source tree the command needs in its folder.
    std::vector<std::string> sourceFiles = {};
};

void PrintTo(const Phase& phase, std::ostream* os) { *os << phase.name; }

class StopSignal : public ::testing::TestWithParam<Phase> {
  protected:
    TempDir dir_;
};

TEST_P(StopSignal, EndsTheOperationPromptlyWithItsClosingBytes) {
    ZJIG_SKIP_UNDER_TSAN();
    const Phase& p = GetParam();
    const std::string old = flashImage(1);
    test::writeFile(dir_.file("old.bin"), old);
    test::writeFile(dir_.file("image.bin"), flashImage(2));
    for (const auto& name : p.sourceFiles)
        std::filesystem::copy_file(std::string(ZJIG_SOURCE_DIR) + "/" + name,
                                   dir_.path() / std::filesystem::path(name).filename());
    std::vector<std::string> args = {"--timeout",  "20",     "--firmware-dir",
                                     kFirmwareDir, "--port", "sim:" + p.sim + ",wirelog=wire.bin"};
    args.insert(args.end(), p.args.begin(), p.args.end());
    ChildProcess zjig(ZJIG_BINARY, args, dir_.path().string());
    ASSERT_TRUE(zjig.started());
    const std::string wireLog = dir_.file("wire.bin");
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return zjig.out().find(p.reached) != std::string::npos &&
                   ChildProcess::fileText(wireLog).find(p.reachedOnWire) != std::string::npos;
        },
        kPrompt))
        << zjig.out() << zjig.err();
    zjig.signal(p.signo);
    const auto status = zjig.waitForEnd(kPrompt);
    ASSERT_TRUE(status) << "the signal was not heeded\n" << zjig.out();
    ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1) << zjig.out() << zjig.err();
    EXPECT_TRUE(hasLineStartingWith(zjig.out(), p.stoppedLine)) << zjig.out();
    const std::string wire = ChildProcess::fileText(wireLog);
    ASSERT_GE(wire.size(), p.closingBytes.size());
    EXPECT_EQ(wire.substr(wire.size() - p.closingBytes.size()), p.closingBytes);
    // A read stopped half way is a failed read: the old dump is untouched.
    EXPECT_EQ(test::readFile(dir_.file("old.bin")), old);
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, StopSignal,
                         ::testing::Values(
                             // The CPLD's answer, awaited inside the READ handler itself.
                             Phase{"HandlerWait",
                                   SIGINT,
                                   "jig3,cpld=silent",
                                   {"ene", "read", "old.bin"},
                                   "To work on a flexible cable (FFC) - select the MB and FFC!",
                                   "(RESET_ALTERA): stopped, the program is closing",
                                   "SR"},
                             // The worker waits for a block of a read: end 'X', failure 'O'.
                             Phase{"WorkerRead",
                                   SIGTERM,
                                   "jig3,ene-stall=3",
                                   {"ene", "read", "old.bin"},
                                   "Reading KB90XX ...",
                                   "Block ",
                                   "XO"},
                             // The worker waits for the answer to a written block.
                             Phase{"WorkerWrite",
                                   SIGHUP,
                                   "jig3,ene-stall-write=3",
                                   {"ene", "write", "image.bin"},
                                   "There is a writing KB90XX...",
                                   "Block ",
                                   "XO"},
                             // The third generation's update waits for the reset button.
                             Phase{"Jig3ResetButton",
                                   SIGINT,
                                   "jig3-old,reset=never",
                                   {"start", "ENE KB90XX"},
                                   "Founded FTDI device, wait answer. (RESET pushed?)",
                                   "Update stopped by the user.",
                                   "+"},
                             // The third generation's upload waits for a block's answer.
                             Phase{"Jig3Upload",
                                   SIGHUP,
                                   "jig3-old,boot-stall=3",
                                   {"start", "ENE KB90XX"},
                                   "Bootloader M328 ANSWER_OK",
                                   "No answer from Bootloader M328 (cancelled)",
                                   ""},
                             // The second generation's update sends 'U' until the reset button.
                             Phase{"Jig2ResetButton",
                                   SIGTERM,
                                   "jig2,id=,reset=never",
                                   {"start", "ENE KB90XX"},
                                   "*** PLEASE PUSH RESET BUTTON ! ***",
                                   "Update stopped by the user.",
                                   "U"},
                             // The second generation's upload waits for a line's answer; the
                             // bootloader is still told to start the application. The first
                             // data line on the wire means "pf" was answered.
                             Phase{"Jig2Upload",
                                   SIGINT,
                                   "jig2=V42,boot-stall=3",
                                   {"start", "ENE KB90XX"},
                                   "Update firmware ... ",
                                   "No answer from BOOT_loader after the line",
                                   "g\n",
                                   "pf\n:"},
                             // A block asked of a JIG that has fallen silent: the block
                             // is finished after a stop, but only for a short grace,
                             // however long --timeout is. Six blocks asked: the sixth
                             // never comes.
                             Phase{"IteReadSilentJig",
                                   SIGINT,
                                   "jig3,ite-silent-after-block=5",
                                   {"ite", "read", "old.bin", "--mb", "ZTI-100"},
                                   "READ, please wait ...",
                                   "Block 6: stopped, the program is closing",
                                   "O",
                                   "TrTrTrTrTrTr",
                                   {"sim-data/MB connection ITE.txt"}},
                             // The same for a written chunk's answer; the sixth chunk's
                             // bytes on the wire mean it is out.
                             Phase{"IteWriteSilentJig",
                                   SIGTERM,
                                   "jig3,ite-silent-after-chunk=5",
                                   {"ite", "write", "image.bin", "--mb", "ZTI-100"},
                                   "WRITE, please wait ...",
                                   "Chunk 6: stopped, the program is closing",
                                   "O",
                                   flashImage(2).substr(5 * 128, 128),
                                   {"sim-data/MB connection ITE.txt"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The closing bytes get their own short drain even after a stop; a second
// SIGINT during it ends the process at once.
TEST(StopSignalTwice, SecondInterruptEndsAtOnce) {
    ZJIG_SKIP_UNDER_TSAN();
    TempDir dir;
    const std::string old = flashImage(3);
    test::writeFile(dir.file("old.bin"), old);
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two SIGINTs" : "one SIGINT");
        ChildProcess zjig(
            ZJIG_BINARY,
            {"--timeout", "20", "--port", "sim:jig3,ene-stall=3,drain=never,wirelog=wire.bin",
             "ene", "read", "old.bin"},
            dir.path().string());
        ASSERT_TRUE(test::waitUntil(
            [&] { return zjig.out().find("Reading KB90XX ...") != std::string::npos; }, kPrompt))
            << zjig.out() << zjig.err();
        zjig.signal(SIGINT);
        // The stop line comes before the closing drain, which never ends here.
        ASSERT_TRUE(test::waitUntil(
            [&] { return zjig.out().find("stopped, the program is closing") != std::string::npos; },
            kPrompt))
            << zjig.out() << zjig.err();
        if (twice) zjig.signal(SIGINT);
        const auto status = zjig.waitForEnd(kPrompt);
        ASSERT_TRUE(status);
        if (twice) {
            ASSERT_TRUE(WIFSIGNALED(*status));
            EXPECT_EQ(WTERMSIG(*status), SIGINT);
        } else {
            ASSERT_TRUE(WIFEXITED(*status));
            EXPECT_EQ(WEXITSTATUS(*status), 1);
            const std::string wire = ChildProcess::fileText(dir.file("wire.bin"));
            EXPECT_EQ(wire.substr(wire.size() - 2), "XO");
        }
        EXPECT_EQ(test::readFile(dir.file("old.bin")), old);
    }
}

// A reader that goes away early (`| head -n 1`) never ends zjig in the middle
// of the JIG exchange: the read runs to its end, FILE is whole, the JIG gets
// its closing bytes and the exit status is the read's. The read runs at the
// link's real speed, so that it is still going when the reader has gone.
TEST(BrokenPipe, NeverInterruptsTheJig) {
    ZJIG_SKIP_UNDER_TSAN();
    TempDir dir;
    const std::string script =
        std::string("'") + ZJIG_BINARY +
        "' --port sim:jig3,speed=real,wirelog=wire.bin ene read out.bin | head -n 1 > head.txt; "
        "echo ${PIPESTATUS[0]} > status.txt";
    ChildProcess shell("/bin/bash", {"-c", script}, dir.path().string());
    const auto status = shell.waitForEnd(60s);
    ASSERT_TRUE(status) << shell.err();
    EXPECT_EQ(ChildProcess::fileText(dir.file("status.txt")), "0\n") << shell.err();
    EXPECT_EQ(ChildProcess::fileText(dir.file("head.txt")).find('\n'),
              ChildProcess::fileText(dir.file("head.txt")).size() - 1)
        << "head took one line";
    EXPECT_EQ(std::filesystem::file_size(dir.file("out.bin")), 131072u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bin.part")));
    const std::string wire = ChildProcess::fileText(dir.file("wire.bin"));
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire.substr(wire.size() - 2), "XI") << "the read's end and success bytes";
}

// A stop while the JIG is being looked for (its identity awaited) is a stop:
// exit 1 with its error line, not "the programmer is not found" with exit 3,
// and no read follows.
TEST(StopSignal, WhileTheJigIsLookedForIsAStop) {
    ZJIG_SKIP_UNDER_TSAN();
    TempDir dir;
    ChildProcess zjig(ZJIG_BINARY, {"--port", "sim:silent", "edid", "read", "out.bin", "--twice"},
                      dir.path().string());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return zjig.out().find("Number of VCOM ports found on the machine: 1") !=
                   std::string::npos;
        },
        kPrompt))
        << zjig.out() << zjig.err();
    zjig.signal(SIGINT);
    const auto status = zjig.waitForEnd(kPrompt);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1) << zjig.out() << zjig.err();
    EXPECT_EQ(zjig.err(), "error: edid read: stopped by a signal at looking for the programmer\n");
    EXPECT_EQ(zjig.out().find("not found"), std::string::npos) << zjig.out();
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bin")));
}

// A keyboard scan without --seconds runs until it is stopped; when the reader
// of its lines has gone (a SIGPIPE sent, or `| head` that has taken its line)
// it ends as STOP ends it, between two scans, and says why.
TEST(BrokenPipe, EndsAScanThatRunsUntilStopped) {
    ZJIG_SKIP_UNDER_TSAN();
    const std::string stopped =
        "error: keyboard scan: stopped: the reader of its output has gone (SIGPIPE)";
    {
        SCOPED_TRACE("SIGPIPE sent");
        TempDir dir;
        ChildProcess zjig(ZJIG_BINARY,
                          {"--port", "sim:jig3,kbd=3-7/_100/3-7+3-9", "keyboard", "scan"},
                          dir.path().string());
        ASSERT_TRUE(test::waitUntil([&] { return zjig.out().find("3-9 red") != std::string::npos; },
                                    kPrompt))
            << zjig.out() << zjig.err();
        zjig.signal(SIGPIPE);
        const auto status = zjig.waitForEnd(kPrompt);
        ASSERT_TRUE(status) << "the scan went on\n" << zjig.err();
        ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_TRUE(hasLineStartingWith(zjig.err(), stopped)) << zjig.err();
        EXPECT_TRUE(hasLineStartingWith(zjig.err(), "pairs seen: 2")) << zjig.err();
    }
    {
        SCOPED_TRACE("| head -n 1");
        TempDir dir;
        // The second pair comes about a second later, when head has gone.
        const std::string script = std::string("'") + ZJIG_BINARY +
                                   "' --port sim:jig3,kbd=3-7/_500/3-9 keyboard scan 2> err.txt "
                                   "| head -n 1 > head.txt; echo ${PIPESTATUS[0]} > status.txt";
        ChildProcess shell("/bin/bash", {"-c", script}, dir.path().string());
        const auto status = shell.waitForEnd(kPrompt);
        ASSERT_TRUE(status) << "the scan went on";
        EXPECT_EQ(ChildProcess::fileText(dir.file("head.txt")), "3-7 red\n");
        EXPECT_EQ(ChildProcess::fileText(dir.file("status.txt")), "1\n");
        EXPECT_TRUE(hasLineStartingWith(ChildProcess::fileText(dir.file("err.txt")), stopped))
            << ChildProcess::fileText(dir.file("err.txt"));
    }
}

}  // namespace
}  // namespace zjig

#else  // _WIN32

#include <gtest/gtest.h>

TEST(StopSignal, EndsTheOperationPromptlyWithItsClosingBytes) {
    GTEST_SKIP() << "POSIX signals; Windows stops through the console control handler";
}

#endif  // _WIN32
