// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI session against the simulated JIG: whole reads and writes on
// both JIG generations byte for byte, the flash and files they leave, the
// gauge, and every failure the simulated flash can be made to show.
#include "npce/npce_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include "jiglink/backends/backends.h"
#include "npce_test_support.h"
#include "sim/sim_jig.h"
#include "support/fake_port.h"
#include "support/hooked_port.h"
#include "support/mode_context.h"
#include "support/platform_skips.h"
#include "support/temp_dir.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMemo = "NPCE_Memo";
constexpr const char* kGauge = "CGauge_NPCE";
constexpr size_t kFlash = 131072;
constexpr uint8_t kWriteEnd = 0x07;

Bytes first(bool jig3, uint8_t command) { return jig3 ? Bytes{'N', command} : Bytes{command}; }

// 'Z' and the 'I' that follows an accepted ID.
Bytes identification(bool jig3) { return Bytes{'B'} + first(jig3, 'Z') + Bytes{'I'}; }
// A read or a verify of the whole flash.
Bytes wholeRead(bool jig3) { return first(jig3, 'r') + repeat({'r'}, 255) + Bytes{'-'}; }
Bytes wholeWrite(bool jig3, const Bytes& image) {
    Bytes out = first(jig3, 'e') + first(jig3, 'x') + first(jig3, 'w') + slice(image, 0, 256);
    for (size_t chunk = 1; chunk < 512; ++chunk)
        out = out + Bytes{'w'} + slice(image, chunk * 256, 256);
    return out + Bytes{kWriteEnd};
}

// Memo lines with the clock taken out of the time lines.
std::vector<std::string> withoutClock(std::vector<std::string> lines) {
    for (auto& l : lines)
        if (l.rfind("Current time  ", 0) == 0) l = "Current time  <t>";
    return lines;
}
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// The lines after ConnectJig's acceptance.
std::vector<std::string> afterConnect(const std::vector<std::string>& lines) {
    auto it = std::find(lines.begin(), lines.end(), "Communication with programmer installed.");
    return it == lines.end() ? lines : std::vector<std::string>(it + 1, lines.end());
}

class NpceSession_ : public ::testing::Test {
  protected:
    // A fresh simulated JIG with `options` and a session on it.
    void open(const std::string& options, std::optional<milliseconds> timeout = std::nullopt) {
        std::string error;
        sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        ASSERT_TRUE(sim) << error;
        auto devices = std::make_unique<DeviceList>();
        devices->addPort(makeSimPort(sim, options));
        start(std::move(devices), timeout);
    }
    void start(std::unique_ptr<DeviceList> list, std::optional<milliseconds> timeout) {
        session.reset();
        devices = std::move(list);
        ui.clear();
        ui.clearHooks();
        session = std::make_unique<NpceSession>(modeContext(LinkEnv{devices.get(), timeout}, ui));
        session->FormCreate();
    }
    Bytes hostBytes() { return sim->jig().takeHostBytes(); }
    Bytes flash() { return sim->jig().npceFlash(); }
    std::vector<std::string> memo() const { return withoutClock(ui.memo(kMemo)); }
    void finish() { ASSERT_TRUE(session->waitIdle(60s)) << "the operation did not end"; }
    // Waits for a condition the worker makes true (bounded against a fault).
    static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done())
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    }

    void read(const std::string& path) {
        ui.queueFile(path);
        session->NPCE_READClick();
        finish();
    }
    void write(const std::string& path) {
        ui.queueFile(path);
        session->NPCE_WRITEClick();
        finish();
    }
    // An image in a file of its own.
    std::string imageFile(const Bytes& image, const std::string& name = "image.bin") {
        const std::string path = dir.file(name);
        writeBytes(path, image);
        return path;
    }
    // The gauge's colours and positions in order, e.g. "green", "0", "2", ...
    std::vector<std::string> gaugeTrack() const {
        std::vector<std::string> track;
        const std::string pos = std::string("gauge ") + kGauge + " ";
        const std::string colour = std::string("colour ") + kGauge + " ";
        for (const auto& call : ui.calls()) {
            if (call.rfind(pos, 0) == 0) track.push_back(call.substr(pos.size()));
            if (call.rfind(colour, 0) == 0) {
                const std::string rgb = call.substr(colour.size());
                track.push_back(rgb == "0,255,0"     ? "green"
                                : rgb == "255,0,0"   ? "red"
                                : rgb == "255,255,0" ? "yellow"
                                                     : rgb);
            }
        }
        return track;
    }
    void expectIdle() {
        EXPECT_FALSE(session->busy());
        for (const char* b : {"NPCE_READ", "NPCE_WRITE", "EXIT_NPCE"})
            EXPECT_NE(ui.enabled(b), false) << b;
    }

    TempDir dir;
    HookedPort ui;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<NpceSession> session;
};

std::vector<std::string> counting(const char* colour, int step, int last) {
    std::vector<std::string> track{colour, "0"};
    for (int v = step; v <= last; v += step) track.push_back(std::to_string(v));
    return track;
}

struct Generation {
    const char* options;
    bool jig3;
};
const Generation kGenerations[] = {{"jig3", true}, {"jig2=NPCE", false}};

TEST_F(NpceSession_, WriteWithVerifyIsByteExactOnBothGenerations) {
    for (const auto& g : kGenerations) {
        SCOPED_TRACE(g.options);
        open(g.options);
        const Bytes image = randomImage(kFlash, 7);
        const std::string path = imageFile(image);
        write(path);

        EXPECT_EQ(session->lastOperationSucceeded(), true);
        EXPECT_TRUE(hostBytes() == identification(g.jig3) + wholeWrite(g.jig3, image) +
                                       wholeRead(g.jig3) + Bytes{'I'});
        EXPECT_TRUE(flash() == image);
        EXPECT_EQ(afterConnect(memo()),
                  (std::vector<std::string>{
                      "Communication with NPCE installed.", "ID FLASH EFh 4012h ",
                      "Write to NPCE file:", path, "Current time  <t>", "Erase ...",
                      "Check clear data ...", "All data is clear!", "Write ...", "Verify ...",
                      "Nuvoton chip is programmed succesfully!", "Current time  <t>"}));
        auto expected = counting("red", 1, 512);
        const auto verify = counting("yellow", 2, 512);
        expected.insert(expected.end(), verify.begin(), verify.end());
        EXPECT_EQ(gaugeTrack(), expected);
        EXPECT_TRUE(ui.messages().empty());
        expectIdle();
    }
}

TEST_F(NpceSession_, ReadIsByteExactOnBothGenerations) {
    for (const auto& g : kGenerations) {
        SCOPED_TRACE(g.options);
        open(g.options);
        const std::string path = dir.file("dump.bin");
        read(path);

        EXPECT_EQ(session->lastOperationSucceeded(), true);
        EXPECT_TRUE(hostBytes() == identification(g.jig3) + wholeRead(g.jig3) + Bytes{'I'});
        EXPECT_TRUE(readBytes(path) == flash());
        EXPECT_EQ(
            afterConnect(memo()),
            (std::vector<std::string>{"Communication with NPCE installed.", "ID FLASH EFh 4012h ",
                                      "Save the file: ", path, "Reading ...", "Current time  <t>",
                                      "Reading complete ...", "Current time  <t>"}));
        EXPECT_EQ(gaugeTrack(), counting("green", 2, 512));
        expectIdle();
    }
}

// VERIFY is every mode's verify: the chip read as READ reads it, byte for
// byte on the wire, into a scratch folder, and compared with the file. A
// file of another size than the flash is no match (once, a file one byte
// longer passed here with a warning).
TEST_F(NpceSession_, VerifyReadsAsAReadAndComparesWithTheFile) {
    open("jig3");
    const Bytes image = randomImage(kFlash, 11);
    ASSERT_TRUE(sim->jig().setNpceFlash(image));
    hostBytes();
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::string> differs;  // in the reason
    } cases[] = {
        {"the same", image, std::nullopt},
        {"one byte off", image, "differs at 0x11170 in 1 byte"},
        {"one byte longer", image, "differs"},
        {"the first half", Bytes(image.begin(), image.begin() + kFlash / 2), "differs"},
    };
    cases[1].file[70000] ^= 0x10;
    cases[2].file.push_back(0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ASSERT_TRUE(session->startRead(ReadKind::Verify, FileChoice::given(imageFile(c.file))));
        finish();
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->operation, "verify");
        EXPECT_EQ(outcome->succeeded(), !c.differs) << outcome->text();
        if (c.differs) {
            EXPECT_NE(outcome->reason.find(*c.differs), std::string::npos) << outcome->reason;
        }
        // The wire sees a plain read, and the flash is left as it was.
        EXPECT_TRUE(hostBytes() == identification(true) + wholeRead(true) + Bytes{'I'});
        EXPECT_TRUE(flash() == image);
        EXPECT_TRUE(ui.messages().empty());
        expectIdle();
    }
}

// An image of another size is written only when the user says so, before
// anything changes the flash: padded with FFh, or cut.
TEST_F(NpceSession_, ImageOfAnotherSizeIsWrittenOnlyAfterTheQuestion) {
    struct Case {
        size_t size;
        bool proceed;
        const char* says;
    } cases[] = {
        {kFlash / 2, true, "65536 bytes shorter than the flash"},
        {kFlash / 2, false, "padded with FF"},
        {kFlash + 100, true, "100 bytes longer than the flash"},
        {256, false, "130816 bytes shorter than the flash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.proceed ? " continue" : " cancel"));
        open("jig3");
        const Bytes before = flash();
        const Bytes file = randomImage(c.size, 3);
        ui.queueConfirm(c.proceed);
        write(imageFile(file));
        std::vector<std::string> questions;
        for (const auto& call : ui.calls())
            if (call.rfind("confirm: ", 0) == 0) questions.push_back(call);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find(c.says), std::string::npos) << questions[0];
        EXPECT_TRUE(ui.messages().empty());
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        if (c.proceed) {
            EXPECT_EQ(outcome->kind, OutcomeKind::Succeeded);
            Bytes written = file;
            written.resize(kFlash, 0xFF);
            EXPECT_TRUE(flash() == written);
        } else {
            EXPECT_EQ(outcome->kind, OutcomeKind::Refused);
            EXPECT_NE(outcome->reason.find("nothing was changed"), std::string::npos);
            EXPECT_EQ(memo().back(), "Write operation is interrupted.");
            EXPECT_TRUE(hostBytes() == identification(true)) << "nothing after the ID's 'I'";
            EXPECT_TRUE(flash() == before);
        }
        expectIdle();
    }
}

// What the JIG and the flash can be made to do wrong, and how each ends.
struct Failure {
    const char* name;
    const char* options;
    bool write;
    std::vector<std::string> lines;  // in this order among the memo's lines
    Bytes tail;                      // the last bytes the PC sent
    bool sentChunks;                 // a 'w' went out (the tag left "NONE")
    const char* outcome;             // the press's outcome as the error line names it
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class NpceFailures : public NpceSession_, public ::testing::WithParamInterface<Failure> {};

TEST_P(NpceFailures, EndWithTheirLinesAndBytes) {
    const Failure& f = GetParam();
    open(std::string("jig3,") + f.options);
    const Bytes image = randomImage(kFlash, 5);
    const std::string dump = dir.file("dump.bin");
    if (f.write)
        write(imageFile(image));
    else
        read(dump);

    EXPECT_EQ(session->lastOperationSucceeded(), false);
    const auto lines = memo();
    auto at = lines.begin();
    for (const auto& line : f.lines) {
        at = std::find(at, lines.end(), line);
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
    }
    const Bytes sent = hostBytes();
    ASSERT_GE(sent.size(), f.tail.size());
    EXPECT_TRUE(
        std::equal(f.tail.begin(), f.tail.end(), sent.end() - static_cast<long>(f.tail.size())))
        << "the PC's last bytes differ";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 'w') > 0, f.sentChunks);
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Failed);
    EXPECT_EQ(outcome->text(), f.outcome);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Jig3, NpceFailures,
    ::testing::Values(
        Failure{"NoChip",
                "npce=absent",
                true,
                {"No connection to the NPCE! reading ID -> FFFFFF",
                 "Check soldering NPCE or chip damaged."},
                {'N', 'Z', 'O'},
                false,
                "Flash ID: the flash answered FFFFFF, not EF4012: check the soldering of the "
                "NPCE, or the chip is damaged"},
        Failure{"WrongChip",
                "npce-id=C22012",
                false,
                {"No connection to the NPCE! reading ID -> C22012",
                 "Check soldering NPCE or chip damaged."},
                {'N', 'Z', 'O'},
                false,
                "Flash ID: the flash answered C22012, not EF4012: check the soldering of the "
                "NPCE, or the chip is damaged"},
        Failure{
            "EraseRefused",
            "npce-erase-fail",
            true,
            {"Erase ...", "** Lost contact with the chip or ERROR timeout **", "Current time  <t>"},
            {'N', 'e', 'O'},
            false,
            "Erase: the JIG could not erase the flash (it answered 00h): check the soldering of "
            "the NPCE and its power"},
        Failure{"NotClear",
                "npce-not-clear",
                true,
                {"Check clear data ...", "** Data not clear !**", "Current time  <t>"},
                {'N', 'e', 'N', 'x', 'O'},
                false,
                "Check clear: the flash does not read blank after the erase (the JIG answered "
                "00h)"},
        Failure{"NotReadyForChunk3",
                "npce-not-ready=3",
                true,
                {"Write ...", "** HOST/M88 Protocol ERROR **", "Current time  <t>"},
                {'w'},
                true,
                "Chunk 3 of 512: the JIG was not ready for the chunk (it answered 45h, not '*'): "
                "the flash is partly written"},
        Failure{"Chunk5Failed",
                "npce-fail-chunk=5",
                true,
                {"Write ...", "** ERROR write or ERROR timeout **", "Current time  <t>"},
                {kWriteEnd},
                true,
                "Chunk 5 of 512: the JIG could not write the chunk (it answered 00h): the flash "
                "is partly written"},
        Failure{"VerifyDiffersInBlock3",
                "npce-corrupt=1100",
                true,
                {"Verify ...", "*** Data is written incorrectly ***", "Current time  <t>"},
                {kWriteEnd, 'N', 'r', 'r', 'r', '-', 'O'},
                true,
                "Verification, block 3 of 256: the flash differs at 0x0044C in 1 byte of this "
                "block (the verify stops at the first block that differs)"},
        Failure{"VerifyEndAnswered0",
                "npce-end-fail",
                true,
                {"Verify ...", "ERROR timeout. Corrupted data !? ", "Current time  <t>"},
                {'-', 'O'},
                true,
                "End of the read ('-'): the JIG ran into a time-out during the verify (it "
                "answered 00h)"},
        Failure{"ReadEndAnswered0",
                "npce-end-fail",
                false,
                {"Reading complete ...", "Current time  <t>", "ERROR timeout. Corrupted data !? "},
                {'-', 'O'},
                false,
                "End of the read ('-'): the JIG ran into a time-out during the read (it "
                "answered 00h): the blocks cannot be trusted"}),
    [](const auto& info) { return info.param.name; });

TEST_F(NpceSession_, VerifyStopsAtTheFirstDifferingBlock) {
    open("jig3,npce-corrupt=1100");  // in block 3 (bytes 1024-1535)
    write(imageFile(randomImage(kFlash, 9)));
    const auto track = gaugeTrack();
    const auto yellow = std::find(track.begin(), track.end(), "yellow");
    ASSERT_NE(yellow, track.end());
    EXPECT_EQ(std::vector<std::string>(yellow, track.end()),
              (std::vector<std::string>{"yellow", "0", "2", "4", "6"}));
}

// All 256 blocks came but the JIG says it ran into a time-out: the blocks
// are kept whole, in the part file only, and the dialog says where.
TEST_F(NpceSession_, ReadWhoseEndIsAnswered0KeepsTheWholeDumpInThePartFile) {
    open("jig3,npce-end-fail");
    const std::string path = dir.file("dump.bin");
    read(path);
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    EXPECT_FALSE(fileExists(path));
    EXPECT_TRUE(readBytes(path + ".part") == flash());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].find(path + ".part"), std::string::npos) << ui.messages()[0];
}

TEST_F(NpceSession_, CheckClearFailureSendsNoChunk) {
    open("jig3,npce-not-clear");
    write(imageFile(randomImage(kFlash, 2)));
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    const Bytes sent = hostBytes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 'w'), 0);
}

// The JIG falls silent: each wait ends at the user's limit, the closing
// answers get one read time-out each, and the file keeps what came.
TEST_F(NpceSession_, SilentJigEndsTheOperationAtTheLimit) {
    struct Case {
        const char* options;
        bool write;
        std::vector<std::string> lines;
        Bytes tail;
        size_t fileBytes;
    } cases[] = {
        {"npce-stall-block=5",
         false,
         {"Block 6 of 256: no answer from the programmer within 200 ms",
          "End of the read ('-'): no answer from the programmer",
          "ERROR timeout. Corrupted data !? ", "Current time  <t>",
          "Result byte 'O': no answer from the programmer"},
         {'r', '-', 'O'},
         5 * 512},
        // The last block came, the answer to '-' did not: no success.
        {"npce-stall-block=256",
         false,
         {"Reading complete ...", "Current time  <t>",
          "End of the read ('-'): no answer from the programmer within 200 ms",
          "ERROR timeout. Corrupted data !? ", "Result byte 'O': no answer from the programmer"},
         {'r', '-', 'O'},
         kFlash},
        {"npce-stall-chunk=4",
         true,
         {"Chunk 4 of 512: no answer from the programmer within 200 ms",
          "End of the write (07h): no answer from the programmer",
          "** ERROR write or ERROR timeout **", "Current time  <t>"},
         {kWriteEnd},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(std::string("jig3,") + c.options, 200ms);
        const std::string dump = dir.file(std::string("dump ") + c.options);
        const auto started = std::chrono::steady_clock::now();
        if (c.write)
            write(imageFile(randomImage(kFlash, 4)));
        else
            read(dump);
        // 200 ms for the silent wait and at most two link read time-outs
        // (500 ms) for the closing answers; the rest is slack for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        const auto lines = memo();
        auto at = lines.begin();
        for (const auto& line : c.lines) {
            at = std::find(at, lines.end(), line);
            EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
        }
        const Bytes sent = hostBytes();
        EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(),
                               sent.end() - static_cast<long>(c.tail.size())));
        if (!c.write) {
            EXPECT_FALSE(fileExists(dump)) << "a failed read never makes FILE";
            EXPECT_EQ(readBytes(dump + ".part").size(), c.fileBytes);
        }
        expectIdle();
    }
}

// A stop (a closed window, a signal) ends the operation at its next wait:
// the JIG's sequence is closed, then the failure byte. The stop comes either
// while the session waits for the stalled JIG, or just before a wait begins
// (as the gauge shows the chunk sent, before its result is awaited), whether
// the JIG has stalled or goes on answering. The line names the first block
// or chunk that was not done.
TEST_F(NpceSession_, StopEndsTheSequenceAndSendsTheFailureByte) {
    struct Case {
        const char* options;
        bool write;
        int stopAtGauge;  // 0: stopped while the session waits on the stalled JIG
        std::string stoppedLine;
        Bytes tail;
    } cases[] = {
        {"npce-stall-block=3",
         false,
         0,
         "Block 4 of 256: stopped, the program is closing",
         {'-', 'O'}},
        {"npce-stall-chunk=3",
         true,
         0,
         "Chunk 3 of 512: stopped, the program is closing",
         {kWriteEnd, 'O'}},
        {"npce-stall-chunk=3",
         true,
         3,
         "Chunk 3 of 512: stopped, the program is closing",
         {kWriteEnd, 'O'}},
        // A JIG that keeps answering: chunk 3 is finished, the write goes no further.
        {"npce-stall-chunk=500",
         true,
         3,
         "Chunk 4 of 512: stopped, the program is closing",
         {kWriteEnd, 'O'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " stop at gauge " + std::to_string(c.stopAtGauge));
        open(std::string("jig3,") + c.options, 10min);
        const std::string dump = dir.file("stopped.bin");
        // The session waits on the JIG that fell silent after block or chunk 3.
        const int stalledAt = c.write ? 3 : 6;
        std::atomic<bool> stalled{false};
        ui.onGauge = [&](const std::string&, int progress) {
            if (c.stopAtGauge && progress == c.stopAtGauge) session->requestStop();
            if (progress == stalledAt) stalled = true;
        };
        ui.queueFile(c.write ? imageFile(randomImage(kFlash, 8)) : dump);
        if (c.write)
            session->NPCE_WRITEClick();
        else
            session->NPCE_READClick();
        if (c.stopAtGauge) {
            finish();
        } else {
            ASSERT_TRUE(waitUntil([&] { return stalled.load(); }));
            ASSERT_TRUE(session->busy());
        }
        session->shutdown();
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.stoppedLine));
        EXPECT_FALSE(hasLine(lines, "ERROR timeout. Corrupted data !? "));
        EXPECT_FALSE(hasLine(lines, "** ERROR write or ERROR timeout **"));
        const Bytes sent = hostBytes();
        EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(),
                               sent.end() - static_cast<long>(c.tail.size())));
        if (!c.write) {
            EXPECT_FALSE(fileExists(dump));
            EXPECT_EQ(readBytes(dump + ".part").size(), 3 * 512u);
        }
        expectIdle();
    }
}

// A stop as a block's data has gone out: the block is finished (its answer
// taken) before the closing bytes, so they never land inside it. The JIG
// keeps answering; the wire ends with that block and the closing bytes.
TEST_F(NpceSession_, AStopNeverSplitsABlock) {
    struct Case {
        bool write;
        int stopAtGauge;  // chunk 7 sent / block 5 taken
    } cases[] = {{true, 7}, {false, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write ? "write" : "read");
        open("jig3", 10min);
        const Bytes before = flash();
        const Bytes image = randomImage(kFlash, 12);
        const std::string dump = dir.file("split.bin");
        ui.onGauge = [&](const std::string&, int progress) {
            if (progress == c.stopAtGauge) session->requestStop();
        };
        ui.queueFile(c.write ? imageFile(image) : dump);
        if (c.write)
            session->NPCE_WRITEClick();
        else
            session->NPCE_READClick();
        finish();
        EXPECT_EQ(session->lastOutcome()->kind, OutcomeKind::Stopped);
        const Bytes sent = hostBytes();
        if (c.write) {
            // Chunk 7 whole, its result taken, then 07h and 'O'; no 8th 'w'.
            Bytes expected = identification(true) + first(true, 'e') + first(true, 'x') +
                             first(true, 'w') + slice(image, 0, 256);
            for (size_t chunk = 1; chunk < 7; ++chunk)
                expected = expected + Bytes{'w'} + slice(image, chunk * 256, 256);
            EXPECT_TRUE(sent == expected + Bytes({kWriteEnd, 'O'}));
            EXPECT_TRUE(slice(flash(), 0, 7 * 256) == slice(image, 0, 7 * 256));
            EXPECT_TRUE(hasLine(memo(), "Chunk 8 of 512: stopped, the program is closing"));
        } else {
            EXPECT_TRUE(sent ==
                        identification(true) + Bytes({'N'}) + Bytes(5, 'r') + Bytes({'-', 'O'}));
            EXPECT_TRUE(readBytes(dump + ".part") == slice(before, 0, 5 * 512));
            EXPECT_TRUE(hasLine(memo(), "Block 6 of 256: stopped, the program is closing"));
        }
        expectIdle();
    }
}

TEST_F(NpceSession_, ShortVerifyBlockIsNoMatch) {
    // The second block of the verify is handed over short: without its full
    // 512 bytes nothing proves the flash holds the image.
    std::string error;
    sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create("jig3", error));
    ASSERT_TRUE(sim) << error;
    auto list = std::make_unique<DeviceList>();
    list->addPort(std::make_unique<ShortReadPort>(makeSimPort(sim, "jig3"), 512, 2, 500));
    start(std::move(list), std::nullopt);
    const Bytes image = randomImage(kFlash, 6);
    write(imageFile(image));

    EXPECT_TRUE(flash() == image);  // the flash is right, the proof is not
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Принято не 512 байт  500"));
    EXPECT_TRUE(hasLine(lines, "*** Data is written incorrectly ***"));
    const Bytes sent = hostBytes();
    EXPECT_TRUE(std::equal(sent.end() - 5, sent.end(), Bytes{'N', 'r', 'r', '-', 'O'}.begin()));
}

TEST_F(NpceSession_, DiskFullDuringAReadStopsIt) {
    ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    open("jig3");
    const std::string path = dir.file("dump.bin");
    // The disk takes 3 blocks and a bit of the 4th.
    {
        test::FileSizeLimit limit(3 * 512 + 100);
        ASSERT_TRUE(limit.active());
        read(path);
    }

    EXPECT_EQ(session->lastOperationSucceeded(), false);
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Error writing file!"));
    EXPECT_FALSE(hasLine(lines, "Reading complete ..."));
    const Bytes sent = hostBytes();
    EXPECT_TRUE(sent == identification(true) + Bytes({'N', 'r', 'r', 'r', 'r', '-', 'O'}));
    // The reason names the file and what the system said of it.
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text(), "saving the dump: " + path + ".part: " + std::strerror(EFBIG));
    EXPECT_FALSE(fileExists(path));
    expectIdle();
}

// Answers the simulated JIG never gives, from a scripted bridge.
TEST_F(NpceSession_, IdentificationThatDoesNotComeWhole) {
    struct Case {
        Bytes answer;
        std::string waitLine;
        std::string idLine;
    } cases[] = {
        {{0xEF, 0x40},
         "Flash ID: no answer from the programmer within 100 ms",
         "No connection to the NPCE! reading ID -> EF40"},
        {{0xEF, 0x40, 0x12, 0x00, 0x55, 0x55},
         "Flash ID: the programmer sent more bytes than expected",
         "No connection to the NPCE! reading ID -> EF4012"},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<FakeLog>();
        FakeDeviceScript script = answering("PCB2_M88_NPCE\r\n");
        script.answers['Z'] = c.answer;
        script.answers['O'] = {'G'};
        auto list = std::make_unique<DeviceList>(fakeDeviceList({script}, log));
        start(std::move(list), 100ms);
        ui.queueFile(dir.file("never.bin"));
        session->NPCE_READClick();
        finish();
        const auto lines = memo();
        auto wait = std::find(lines.begin(), lines.end(), c.waitLine);
        ASSERT_NE(wait, lines.end()) << c.waitLine;
        EXPECT_EQ(*(wait + 1), c.idLine);
        EXPECT_EQ(*(wait + 2), "Check soldering NPCE or chip damaged.");
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        const auto calls = log->snapshot();
        EXPECT_TRUE(std::find(calls.begin(), calls.end(), "write 0 4F") != calls.end());  // 'O'
        EXPECT_EQ(calls.back(), "close 0");
    }
}

TEST_F(NpceSession_, RefusedFilesChangeNothing) {
    ZJIG_SKIP_WITHOUT_FIFOS();
    struct Case {
        const char* name;
        std::optional<std::string> answer;  // dialog answer; nullopt: cancelled
        bool write;
        std::string line;     // memo line, or empty
        std::string message;  // start of the dialog, or empty
    };
    const std::string fifo = dir.file("fifo.bin");
    ASSERT_TRUE(test::makeFifo(fifo));
    writeBytes(dir.file("empty.bin"), {});
    const Case cases[] = {
        {"read cancelled", std::nullopt, false, "Write to file is interrupted.", ""},
        {"write cancelled", std::nullopt, true, "Write operation is interrupted.", ""},
        {"empty image", dir.file("empty.bin"), true, "", "error: Ошибка открытия файла.\n"},
        {"fifo image", fifo, true, "", "error: Ошибка открытия файла.\n"},
        {"missing image", dir.file("none.bin"), true, "", "error: Ошибка открытия файла.\n"},
        {"dump in a missing folder", dir.file("no/such/dump.bin"), false, "",
         "error: Ошибка создания файла.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open("jig3");
        const Bytes before = flash();
        ui.queueFile(c.answer);
        if (c.write)
            session->NPCE_WRITEClick();
        else
            session->NPCE_READClick();
        finish();
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        if (!c.line.empty()) {
            EXPECT_TRUE(hasLine(memo(), c.line));
        }
        if (!c.message.empty()) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].rfind(c.message, 0), 0u) << ui.messages()[0];
        }
        // After the ID's 'I' nothing more went to the JIG: no erase, no read.
        EXPECT_TRUE(hostBytes() == identification(true));
        EXPECT_TRUE(flash() == before);
        expectIdle();
    }
}

TEST_F(NpceSession_, DialogsAndExit) {
    open("jig3");
    ui.queueFile(std::nullopt);
    pressAndWait(*session, [&] { session->NPCE_READClick(); });
    ui.queueFile(std::nullopt);
    pressAndWait(*session, [&] { session->NPCE_WRITEClick(); });
    session->EXIT_NPCEClick();
    const auto calls = ui.calls();
    EXPECT_TRUE(hasLine(calls, "dialog SaveDialog_NPCE Save file"));
    EXPECT_TRUE(hasLine(calls, "dialog OpenDialog_NPCE Read file"));
    EXPECT_EQ(ui.gaugeMax(kGauge), 512);
    EXPECT_TRUE(ui.visible("TForm1"));
    EXPECT_FALSE(ui.visible("TNPCE_FORM"));
}

}  // namespace
}  // namespace zjig::test
