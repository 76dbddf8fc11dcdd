// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX session against the simulated JIG: the window's controls,
// the cable routing on the wire, and whole reads and writes on both JIG
// generations, checked against the simulated flash and the bytes the PC sent.
#include "kb901x_form/kb901x_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ene_test_support.h"
#include "jiglink/backends/backends.h"
#include "sim/sim_jig.h"
#include "support/hooked_port.h"
#include "support/mode_context.h"
#include "support/platform_skips.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The memo's lines are what memo() reads back; the gauge moves 64 per 256-byte block, so 512
// blocks end at 512 × 64 = 32768, the maximum FormCreate sets.
constexpr const char* kMemo = "KB901X_Memo";
constexpr const char* kGauge = "CGauge_KB901X";
// 512 blocks of 256 bytes, 128 × 1024, the size a full dump has and the size a write pads or cuts
// an image to.
constexpr size_t kFlash = 131072;

// The database mixes CRLF and bare LF line ends and holds one empty record. The last record has no
// line end and is dropped, so the board list gets seven items and "Unfinished" is not among them.
constexpr const char* kDatabase =
    "Board A LA-1234 KSO3=12 KSI4=5 KSI5=6 KSI6=7 KSI7=8\r\n"
    "Example FFC KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=9\r\n"
    "X KSO3=3 KSI4=10 KSI5=11 KSI6=12 KSI7=13\r\n"
    "\r\n"
    "Big pins KSO3=1 KSI4=2 KSI5=20 KSI6=4 KSI7=9\n"
    "Bad value KSO3=1,KSI4=2 KSI5=3 KSI6=4 KSI7=9\n"
    "No keys at all\n"
    "Unfinished KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=9";

// These repeat database records word for word so a test can select them as the list shows them.
// kMirrorX turned over on an 18-pin cable lands on pins 16, 9, 8, 7, 6. kBigPins needs pin 20, and
// kBadValue fails to parse because of the comma after KSO3's single digit.
constexpr const char* kBoardA = "Board A LA-1234 KSO3=12 KSI4=5 KSI5=6 KSI6=7 KSI7=8";
constexpr const char* kExample = "Example FFC KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=9";
constexpr const char* kMirrorX = "X KSO3=3 KSI4=10 KSI5=11 KSI6=12 KSI7=13";
constexpr const char* kBigPins = "Big pins KSO3=1 KSI4=2 KSI5=20 KSI6=4 KSI7=9";
constexpr const char* kBadValue = "Bad value KSO3=1,KSI4=2 KSI5=3 KSI6=4 KSI7=9";

// Each character of the text becomes one byte, for comparing against what the PC sent.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
// The left operand is taken by value, so appending changes only the copy that is returned and
// never the caller's vector; expected exchanges are built with it.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Zero or fewer times gives an empty vector.
Bytes repeat(const Bytes& unit, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out = out + unit;
    return out;
}
// The caller keeps from + n within the image; the casts turn the offsets into the iterator's
// signed difference type.
Bytes slice(const Bytes& image, size_t from, size_t n) {
    return Bytes(image.begin() + static_cast<long>(from),
                 image.begin() + static_cast<long>(from + n));
}

// Memo lines with the clock taken out of the time lines.
std::vector<std::string> withoutClock(std::vector<std::string> lines) {
    // Only lines starting with "Current time  " (two blanks) are rewritten, so whole memos can be
    // compared without depending on the clock.
    for (auto& l : lines)
        if (l.rfind("Current time  ", 0) == 0) l = "Current time  <t>";
    return lines;
}
// Only an exact whole-line match counts; a line that merely contains the text does not.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// Position of a recorded call, or -1.
long callIndex(const std::vector<std::string>& calls, const std::string& call) {
    // The first occurrence is used. Returning -1 when the call is absent lets order checks compare
    // indexes, and an absent call then sorts before any recorded one.
    auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? -1 : static_cast<long>(it - calls.begin());
}

// Members are destroyed in reverse order: the session first, then the device list and the
// simulated JIG it uses, then the hooked port, and the temporary folder last.
class EneSession : public ::testing::Test {
  protected:
    // A fresh simulated JIG with `options` and a session on it.
    void open(const std::string& options, std::optional<milliseconds> timeout = std::nullopt,
              bool withDatabase = true) {
        // The old session goes before the JIG and device list it points at are replaced, since it
        // holds the list only through a raw pointer.
        session.reset();
        std::string error;
        // On failure create leaves its reason in `error`, which the assertion prints. The shared
        // pointer is shared with the port built next.
        sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        ASSERT_TRUE(sim) << error;
        devices = std::make_unique<DeviceList>();
        // The simulated port is the only one in the list, which is why the memo reports one VCOM
        // port found.
        devices->addPort(makeSimPort(sim, options));
        // With withDatabase false no file is written; tests that want no database open only once,
        // so none is left over from an earlier open.
        if (withDatabase) writeFile(dir.file("MB connection ENE.txt"), kDatabase);
        // Recorded calls and control states from any earlier session are dropped, so expectations
        // see only what this session does.
        ui.clear();
        // The optional timeout becomes the link's read bound (the 300 ms in the failure texts).
        // dir.file("") is the folder the database is looked for in and named in the
        // missing-database message.
        session = std::make_unique<Kb901xSession>(
            modeContext(LinkEnv{devices.get(), timeout}, ui, dir.file("")));
        // FormCreate fills both lists from the database; the selection handlers the tests press
        // depend on it having run.
        session->FormCreate();
    }
    // The check box starts checked (one to one); clicking it with false selects the cable turned
    // over, so the mirrored case needs only that one click.
    void choose(const std::string& board, const std::string& cable, bool oneToOne = true) {
        session->ComboBox_KB901XSelect(board);
        session->ComboBox_KB901X_FFCSelect(cable);
        if (!oneToOne) session->CheckBox_KB901XClick(false);
    }
    // The bytes are taken and cleared, so a call with its result unused discards what was sent so
    // far and the next call sees only newer bytes.
    Bytes hostBytes() { return sim->jig().takeHostBytes(); }
    // The clock is masked here, so expectations write "Current time  <t>".
    std::vector<std::string> memo() const { return withoutClock(ui.memo(kMemo)); }
    // Read and write clicks return while the operation still runs; this waits up to 60 s for the
    // session to go idle and fails the test otherwise.
    void finish() { ASSERT_TRUE(session->waitIdle(60s)) << "the operation did not end"; }
    // Presses a handler as the window would and waits for the press to end.
    void press(const std::function<void()>& handler) { pressAndWait(*session, handler); }

    // Reads the whole flash into `path`.
    void read(const std::string& path) {
        // The queued path answers the save dialog the session opens, before the click starts the
        // read.
        ui.queueFile(path);
        session->KB901X_READClick();
        finish();
    }
    // The same for a write: the queued path answers the open dialog that picks the image.
    void write(const std::string& path) {
        ui.queueFile(path);
        session->KB901X_WRITEClick();
        finish();
    }

    // Declared first so it is destroyed last, after the session and the JIG that may still hold
    // files in it.
    TempDir dir;
    HookedPort ui;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<Kb901xSession> session;
};

// --- the window's controls ---

TEST_F(EneSession, FormCreateFillsTheListsFromTheDatabase) {
    // A third-generation JIG with the database present.
    open("jig3");
    // Records appear in file order, the empty one included; "Unfinished" is missing because it has
    // no line end.
    EXPECT_EQ(ui.items("ComboBox_KB901X"),
              (std::vector<std::string>{kBoardA, kExample, kMirrorX, "", kBigPins, kBadValue,
                                        "No keys at all"}));
    // The cable sizes are fixed, not read from the database; the size is taken from the first two
    // characters of each item.
    EXPECT_EQ(ui.items("ComboBox_KB901X_FFC"),
              (std::vector<std::string>{"18 pin", "20 pin", "24 pin", "25 pin", "26 pin", "28 pin",
                                        "30 pin", "32 pin"}));
    for (const char* control : {"ComboBox_KB901X", "ComboBox_KB901X_FFC", "CheckBox_KB901X"})
        EXPECT_EQ(ui.enabled(control), true) << control;
    EXPECT_EQ(ui.text("ComboBox_KB901X"), "Select MB");
    EXPECT_EQ(ui.text("ComboBox_KB901X_FFC"), "Select FFC cable you used");
    EXPECT_EQ(ui.text("Label_result"), "");
    // Yellow marks a list still waiting for a choice; a selection turns it to the button face.
    EXPECT_EQ(ui.colour("ComboBox_KB901X"), kYellow);
    EXPECT_EQ(ui.colour("ComboBox_KB901X_FFC"), kYellow);
    // 512 blocks × 64 = 32768, so a whole flash fills the gauge exactly.
    EXPECT_EQ(ui.gaugeMax(kGauge), 32768);
    // Nothing is routed until the apply button is pressed.
    EXPECT_FALSE(session->routingApplied());
}

TEST_F(EneSession, MissingDatabaseLeavesTheListsDisabled) {
    // No database is written this time.
    open("jig3", std::nullopt, false);
    // The database's own folder is named: the desktop menu's program keeps
    // it away from the current directory.
    EXPECT_EQ(ui.text("Label_result"),
              "Create base of connections KB90XX !\n(MB connection "
              "ENE.txt in " +
                  dir.file("") + ")");
    // Without records, choosing a board or cable cannot work, so all three controls stay disabled
    // and grey.
    for (const char* control : {"ComboBox_KB901X", "ComboBox_KB901X_FFC", "CheckBox_KB901X"})
        EXPECT_EQ(ui.enabled(control), false) << control;
    EXPECT_EQ(ui.colour("ComboBox_KB901X"), kButtonFace);
    EXPECT_EQ(ui.colour("ComboBox_KB901X_FFC"), kButtonFace);
    EXPECT_TRUE(ui.items("ComboBox_KB901X").empty());

    // In the current directory the text is the window's own, as ever.
    ui.clear();
    // This session gets no folder, and the message then carries no folder suffix. It is built on
    // the fixture's device list and port and is destroyed before them.
    Kb901xSession here(modeContext(LinkEnv{devices.get(), std::nullopt}, ui));
    here.FormCreate();
    EXPECT_EQ(ui.text("Label_result"), "Create base of connections KB90XX !");
}

// The label order is KSO3, KSI4, KSI7, KSI6, KSI5. For kMirrorX turned over on 18 pins, each pin p
// becomes 19 − p: 3→16, 10→9, 11→8, 12→7, 13→6, shown as A16 B9 C6 D7 E8.
TEST_F(EneSession, SelectionsShowTheWiringHelpOrWhatIsWrong) {
    struct Case {
        const char* board;
        const char* cable;
        bool oneToOne;
        const char* label;
    } cases[] = {
        {kBoardA, "18 pin", true, "Please connect GND and:  A12 B5 C8 D7 E6 (only for JIG 2)"},
        {kMirrorX, "18 pin", false, "Please connect GND and:  A16 B9 C6 D7 E8 (only for JIG 2)"},
        {kBigPins, "18 pin", true, "Please select big pins FFC!"},
        {kBigPins, "20 pin", true, "Please connect GND and:  A1 B2 C9 D4 E20 (only for JIG 2)"},
        {"Big KSI6 KSO3=1 KSI4=2 KSI5=3 KSI6=19 KSI7=9", "18 pin", true,
         "Please select big pins FFC!"},
        {kBadValue, "32 pin", true, "Error data format!"},
        {"No keys at all", "32 pin", true, "Error data format!"},
        {"", "32 pin", true, "Error data format!"},
    };
    // One session serves every case; the label is recomputed on each selection.
    open("jig3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        // The box is put back to one to one first, so a mirrored case does not carry over into the
        // next.
        session->CheckBox_KB901XClick(true);
        choose(c.board, c.cable, c.oneToOne);
        EXPECT_EQ(ui.text("Label_result"), c.label);
    }
    // After a choice in both lists their yellow is gone.
    EXPECT_EQ(ui.colour("ComboBox_KB901X"), kButtonFace);
    EXPECT_EQ(ui.colour("ComboBox_KB901X_FFC"), kButtonFace);
    // Selecting only computes the label; no byte reaches the JIG.
    EXPECT_TRUE(hostBytes().empty());
}

TEST_F(EneSession, LabelWaitsForBothSelectionsAndFollowsTheCheckBox) {
    // The cable is chosen last here, so the label is checked in between.
    open("jig3");
    session->CheckBox_KB901XClick(false);
    session->ComboBox_KB901XSelect(kMirrorX);
    // With a board but no cable there is nothing to show.
    EXPECT_EQ(ui.text("Label_result"), "");  // no cable yet
    session->ComboBox_KB901X_FFCSelect("18 pin");
    EXPECT_EQ(ui.text("Label_result"), "Please connect GND and:  A16 B9 C6 D7 E8 (only for JIG 2)");
    // Checking the box again recomputes the label from the record's own pins, 3, 10, 11, 12, 13.
    session->CheckBox_KB901XClick(true);
    EXPECT_EQ(ui.text("Label_result"),
              "Please connect GND and:  A3 B10 C13 D12 E11 (only for JIG 2)");
}

// --- apply ---

TEST_F(EneSession, ApplySendsTheRoutingByteExact) {
    // ene-ffc tells the simulated JIG which cable pins reach the controller; they match kExample's
    // pins, so its routing reaches the board.
    open("jig3,ene-ffc=1:2:3:4:9");
    choose(kExample, "18 pin");
    press([&] { session->SpeedButton1Click(); });

    // The identity, the routing (byte for byte in the protocol test), and the
    // success byte.
    const Bytes sent = hostBytes();
    // 56 bytes: 'B', the 'S','R' reset, 13 register writes of 'S','W',register,value each (52),
    // and a final 'I'.
    ASSERT_EQ(sent.size(), 1 + 2 + 13 * 4 + 1u);
    EXPECT_EQ(slice(sent, 0, 3), bytes("BSR"));
    EXPECT_EQ(sent.back(), 'I');
    // 0x10 = 0x0F enables drive on pins 1 to 4; pin 9 carries the controller's output and gets
    // none. 0x40 = 0x80 | (9 − 1) = 0x88 selects pin 9 as input.
    const auto regs = sim->jig().cpldRegisters();
    EXPECT_EQ(regs[0x10], 0x0F);
    EXPECT_EQ(regs[0x24], 0x03);
    EXPECT_EQ(regs[0x20], 0x09);
    EXPECT_EQ(regs[0x40], 0x88);
    EXPECT_FALSE(sim->jig().cpldWireMode());

    // The memo starts with an empty line and ends with the hints for the next step.
    EXPECT_EQ(memo(), (std::vector<std::string>{
                          "",
                          "User select --> " + std::string(kExample) + " (18 pin FFC) 1 to 1 ",
                          "Number of VCOM ports found on the machine: 1",
                          "Version FW -> M328_EPM240_v16  ",
                          "Communication with programmer installed.",
                          "Settings sent successfully!",
                          "Check GND. Connect the motherboard power adapter.",
                          "We are ready for reading or writing",
                      }));
    // A later read relies on this flag to skip the wire-mode reset.
    EXPECT_TRUE(session->routingApplied());
    EXPECT_EQ(session->lastOperationSucceeded(), true);

    // With the routing applied a read goes without the wire-mode reset, and
    // the controller answers through the cable.
    const std::string file = dir.file("through cable.bin");
    // The controller answers through the routed cable, so the whole flash comes back.
    read(file);
    EXPECT_EQ(readAll(file), sim->jig().eneFlash());
    // No 'S','R' follows 'B': with the routing applied, the read goes straight to the version
    // query.
    EXPECT_EQ(slice(hostBytes(), 0, 7), bytes("BKVIKR?"));
    // That warning appears only on reads made in wire mode.
    EXPECT_FALSE(hasLine(memo(), "WARNING !!! The default mode for SOLDERING WIRES."));
}

// A record holding NUL and ESC is shown whole, its control bytes escaped.
TEST_F(EneSession, RecordWithControlBytesIsShownEscaped) {
    open("jig3");
    // The length is given because of the NUL; counting 11 bytes for "Board\0Z\x1B[2J" and 7 for
    // each of the five keys gives 46. The check on '9' confirms the whole text was taken.
    const std::string record("Board\0Z\x1B[2J KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=9", 46);
    ASSERT_EQ(record.back(), '9');
    choose(record, "18 pin");
    press([&] { session->SpeedButton1Click(); });
    // The record still parses, since its keys follow the control bytes; only the memo line escapes
    // them as \x00 and \x1B.
    EXPECT_TRUE(hasLine(memo(),
                        "User select --> Board\\x00Z\\x1B[2J KSO3=1 KSI4=2 KSI5=3 "
                        "KSI6=4 KSI7=9 (18 pin FFC) 1 to 1 "))
        << ::testing::PrintToString(memo());
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

TEST_F(EneSession, ApplyingMirroredTwiceSendsTheSameRouting) {
    // Record pins 3, 10, 11, 12, 13 on an 18-pin cable turned over arrive at
    // cable pins 16, 9, 8, 7, 6.
    open("jig3,ene-ffc=16:9:8:7:6");
    choose(kMirrorX, "18 pin", false);
    // The second apply connects afresh and routes again; identical bytes show that mirroring is
    // done from the record each time and not from an already mirrored set.
    press([&] { session->SpeedButton1Click(); });
    const Bytes first = hostBytes();
    press([&] { session->SpeedButton1Click(); });
    const Bytes second = hostBytes();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(
        hasLine(memo(), "User select --> " + std::string(kMirrorX) + " (18 pin FFC) mirrored"));
    // KSI7 (D_FROM_ENE) on cable pin 6.
    EXPECT_EQ(sim->jig().cpldRegisters()[0x40], 0x80 | 5);
    // The controller answers through that routing.
    ui.queueFile(std::nullopt);
    press([&] { session->KB901X_READClick(); });
    EXPECT_TRUE(hasLine(memo(), "Embedded Debug Version ID = 12"));
}

// Each case must be refused before connecting: no byte on the wire and no routing flag.
TEST_F(EneSession, ApplyRefusesWithoutSendingAnything) {
    struct Case {
        const char* board;  // nullptr: none selected
        const char* cable;
        const char* line;
    } cases[] = {
        {nullptr, "18 pin", "Please select MB!"},
        {kExample, nullptr, "Select FFC cable you used!"},
        {"No keys at all", "18 pin", "Please select MB!"},
        {kBadValue, "32 pin", "Error data format!"},
        {"KS but no pins", "32 pin", "Error data format!"},
        {kBigPins, "18 pin", "Please select big pins FFC!"},
        {"Big KSI6 KSO3=1 KSI4=2 KSI5=3 KSI6=19 KSI7=9", "18 pin", "Please select big pins FFC!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open("jig3");
        // A good record parsed first: its pins must not be sent for a bad one.
        if (c.board && c.cable) choose(kExample, "32 pin");
        if (c.board) session->ComboBox_KB901XSelect(c.board);
        if (c.cable) session->ComboBox_KB901X_FFCSelect(c.cable);
        press([&] { session->SpeedButton1Click(); });
        // The memo holds only the refusal. A record without any key counts as no board, while "KS
        // but no pins" is a format error.
        EXPECT_EQ(memo(), (std::vector<std::string>{c.line}));
        EXPECT_TRUE(hostBytes().empty());
        EXPECT_FALSE(session->routingApplied());
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

TEST_F(EneSession, ApplyWithASecondGenerationJigSendsNoCpldBytes) {
    // A second-generation JIG has no CPLD to route.
    open("jig2");
    choose(kExample, "18 pin");
    press([&] { session->SpeedButton1Click(); });
    // Only the identity byte goes out before the apply gives up.
    EXPECT_EQ(hostBytes(), bytes("B"));
    EXPECT_EQ(memo().back(), "Not for this version JIG!");
    EXPECT_FALSE(session->routingApplied());
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    // The link was let go: the next press can connect again.
    press([&] { session->SpeedButton1Click(); });
    EXPECT_EQ(hostBytes(), bytes("B"));
}

// The first case never answers; in the second the firmware is one the session asks to update.
TEST_F(EneSession, NoJigOrOtherFirmwareEndsThePressAfterConnecting) {
    struct Case {
        const char* options;
        ConnectResult result;
        const char* line;
    } cases[] = {
        {"silent", ConnectResult::NoJig, "The programmer is not found or does not respond"},
        {"jig2=V42", ConnectResult::NeedsUpdate,
         "It is necessary to update the firmware programmer!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        // A read press is used; it must end right after the connect attempt.
        press([&] { session->KB901X_READClick(); });
        EXPECT_EQ(memo().back(), c.line);
        EXPECT_EQ(session->lastConnectResult(), c.result);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        // Only 'B' goes out.
        EXPECT_EQ(hostBytes(), bytes("B"));
        const auto calls = ui.calls();
        // No file dialog is opened once the connect has failed.
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("dialog ", 0) == 0;
        }));
    }
}

// --- read ---

TEST_F(EneSession, FullReadOnBothGenerationsEqualsTheFlash) {
    // jig3: 'B', the 'S','R' reset to wire mode, "KV" and 'I', then "KR", '?' and 'N' for blocks 1
    // to 511, '?' and 'X' after block 512, and 'I'. jig2 has no reset and uses 'V', 'R', 'N' and
    // 'X' alone.
    struct Case {
        const char* options;
        Bytes exchange;
        std::vector<std::string> lines;
    } cases[] = {
        {"jig3",
         bytes("BSRKVIKR") + repeat(bytes("?N"), 511) + bytes("?XI"),
         {"Number of VCOM ports found on the machine: 1", "Version FW -> M328_EPM240_v16  ",
          "Communication with programmer installed.", "-->",
          "WARNING !!! The default mode for SOLDERING WIRES.",
          "To work on a flexible cable (FFC) - select the MB and FFC!",
          "Communication with KB90XX installed.", "Embedded Debug Version ID = 12",
          "Save the file: ", "<file>", "Reading KB90XX ...", "Current time  <t>",
          "Reading completed successfully.", "Current time  <t>"}},
        {"jig2,ene-version=7",
         bytes("BVR") + repeat(bytes("N"), 511) + bytes("XI"),
         {"Number of VCOM ports found on the machine: 1", "Version FW -> PCB2_M88_V41  ",
          "Communication with programmer installed.", "Communication with KB90XX installed.",
          "Embedded Debug Version ID = 7", "Save the file: ", "<file>", "Reading KB90XX ...",
          "Current time  <t>", "Reading completed successfully.", "Current time  <t>"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        const std::string file = dir.file("dump.bin");
        // The placeholder is replaced by the real path, which the memo prints on its own line.
        for (auto& l : c.lines)
            if (l == "<file>") l = file;
        read(file);

        const Bytes dump = readAll(file);
        // A finished read leaves the dump under the chosen name, exactly 131072 bytes.
        EXPECT_EQ(dump.size(), kFlash);
        EXPECT_TRUE(dump == sim->jig().eneFlash());
        EXPECT_TRUE(hostBytes() == c.exchange);
        EXPECT_EQ(memo(), c.lines);
        // 512 × 64 fills the gauge, and green marks a read.
        EXPECT_EQ(ui.gauge(kGauge), 32768);
        EXPECT_EQ(ui.colour(kGauge), kGreen);
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        EXPECT_EQ(session->lastConnectResult(), ConnectResult::Accepted);
        // WRITE and EXIT are disabled before the first block and enabled at the end.
        const auto calls = ui.calls();
        // WRITE must be disabled before block 1 moves the gauge to 64. The EXIT check needs its
        // disable recorded no earlier than WRITE's; an absent one gives −1 + 1 = 0 and fails.
        const long disabled = callIndex(calls, "enable KB901X_WRITE 0");
        EXPECT_GE(disabled, 0);
        EXPECT_LT(disabled, callIndex(calls, "gauge CGauge_KB901X 64"));
        EXPECT_LT(disabled, callIndex(calls, "enable EXIT_KB901X 0") + 1);
        // Both buttons come back and the session is idle when the read ends.
        EXPECT_EQ(ui.enabled("KB901X_WRITE"), true);
        EXPECT_EQ(ui.enabled("EXIT_KB901X"), true);
        EXPECT_FALSE(session->busy());
    }
}

TEST_F(EneSession, ReadRefusedAfterBlockThreeKeepsThreeBlocks) {
    // The simulated JIG refuses block 3 with 'E'.
    open("jig3,ene-fail-read=3");
    const std::string file = dir.file("dump.bin");
    // 3 × 256 = 768 bytes, the refused block included, are kept.
    read(file);
    // The blocks read, the failing one included, wait in FILE.part; no FILE.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(readAll(file + ".part") == slice(sim->jig().eneFlash(), 0, 768));
    const auto lines = memo();
    ASSERT_GE(lines.size(), 2u);
    // The memo ends with the failure line and the time.
    EXPECT_EQ(lines[lines.size() - 2], "Lost Communication with ENE or timeout!");
    EXPECT_EQ(lines.back(), "Current time  <t>");
    // After block 3's '?' is refused, 'X' ends the operation and 'O' follows instead of the 'I' a
    // success sends.
    EXPECT_TRUE(endsWith(hostBytes(), bytes("?N?N?XO")));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    // Three blocks were counted: 3 × 64 = 192.
    EXPECT_EQ(ui.gauge(kGauge), 3 * 64);
}

TEST_F(EneSession, JigSilentInTheMiddleOfAReadEndsAtTheBound) {
    // The JIG goes silent after block 3's data, before its answer to '?'. The 300 ms bound keeps
    // the wait short and appears in the text.
    open("jig3,ene-stall=3", 300ms);
    const std::string file = dir.file("dump.bin");
    read(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(readAll(file + ".part").size(), 768u);
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Block 3 of 512: no answer from the programmer within 300 ms"));
    EXPECT_TRUE(hasLine(lines, "Lost Communication with ENE or timeout!"));
    // The wire still ends the operation with 'X' and 'O' after the unanswered '?'.
    EXPECT_TRUE(endsWith(hostBytes(), bytes("?XO")));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    // EXIT is enabled again even though the read failed.
    EXPECT_EQ(ui.enabled("EXIT_KB901X"), true);
}

TEST_F(EneSession, AbsentControllerEndsBeforeTheDialog) {
    // A version byte of 255 counts as no controller, as an absent one does.
    for (const char* options : {"jig3,ene=absent", "jig2,ene=absent", "jig3,ene-version=255"}) {
        SCOPED_TRACE(options);
        open(options);
        press([&] { session->KB901X_READClick(); });
        const auto lines = memo();
        // The last four memo lines; the memo is longer because of the connect lines.
        const std::vector<std::string> tail(lines.end() - 4, lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"", "No connection to the KB90XX!",
                                                  "Check the settings !",
                                                  "Motherboard is connected / powered ?"}));
        EXPECT_EQ(hostBytes().back(), 'O');
        // The save dialog is never opened when the chip does not answer.
        EXPECT_EQ(callIndex(ui.calls(), "dialog SaveDialog_KB90 Save file"), -1);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

TEST_F(EneSession, CancelledSaveDialogClosesTheLinkWithoutEndOrResultByte) {
    struct Case {
        const char* options;
        Bytes exchange;
    } cases[] = {{"jig3", bytes("BSRKVI")}, {"jig2", bytes("BV")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        ui.queueFile(std::nullopt);
        press([&] { session->KB901X_READClick(); });
        EXPECT_EQ(hostBytes(), c.exchange);
        const auto lines = memo();
        // The memo ends with the interruption and an empty line.
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"Write to file is interrupted.", ""}));
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        // The link is closed: a new press connects afresh.
        ui.queueFile(std::nullopt);
        // The second press begins with a fresh 'B', so the first one closed the link.
        press([&] { session->KB901X_READClick(); });
        EXPECT_EQ(hostBytes().front(), 'B');
    }
}

TEST_F(EneSession, FileThatCannotBeCreatedGivesTheErrorDialog) {
    // Systems without FIFOs skip this test.
    ZJIG_SKIP_WITHOUT_FIFOS();
    const std::string fifo = dir.file("pipe.bin");
    ASSERT_TRUE(test::makeFifo(fifo));
    // The error names the ".part" file for a missing folder, since the dump is first written
    // there.
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {dir.file("no such folder/dump.bin"),
         dir.file("no such folder/dump.bin.part") + ": No such file or directory"},
        // Refused at once: opening a FIFO would wait for a reader for ever.
        {fifo, fifo + ": is a pipe (FIFO), not a regular file"},
        {dir.file(""), dir.file("") + ": is a directory, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The JIG is second generation, so only "BV" goes out before the file step.
        open("jig2");
        ui.queueFile(c.path);
        press([&] { session->KB901X_READClick(); });
        EXPECT_EQ(ui.messages(),
                  (std::vector<std::string>{"error: Ошибка создания файла.\n" + c.problem}));
        EXPECT_FALSE(session->busy());
        // The failure comes after the version exchange and before any read command.
        EXPECT_EQ(hostBytes(), bytes("BV"));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

TEST_F(EneSession, AFailedReadNeverDestroysTheFileItWouldReplace) {
    // This stands for a backup already on disk that a failed read must not touch.
    const Bytes old = patternImage(kFlash, 9);
    const struct {
        const char* name;
        bool existed;
        const char* options;
        size_t blocksRead;
        std::string file = "dump.bin";
        // How the warning names it: control bytes escaped.
        std::string shown = "dump.bin";
    } cases[] = {
        {"existing file, fails at block 3", true, "jig3,ene-fail-read=3", 3},
        {"existing file, fails at block 1", true, "jig3,ene-fail-read=1", 1},
        {"new file, fails at block 3", false, "jig3,ene-fail-read=3", 3},
        {"existing file, read succeeds", true, "jig3", 512},
        {"existing file named with ESC, fails at block 2", true, "jig3,ene-fail-read=2", 2,
         "a\x1B[2Jb.bin", "a\\x1B[2Jb.bin"},
    };
    // Each case needs its own fresh session and JIG.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // Windows file names cannot hold control bytes: no such dump exists there.
        if (c.file != c.shown) continue;
#endif
        open(c.options);
        const std::string file = dir.file(c.file);
        // Files left by an earlier case are removed, since every case uses the same names in one
        // folder.
        std::remove(file.c_str());
        std::remove((file + ".part").c_str());
        // This is the test support overload that writes bytes to a path, not the protocol helper
        // of the same name.
        if (c.existed) writeAll(file, old);
        read(file);

        // Only a read of all 512 blocks succeeds.
        const bool ok = c.blocksRead == 512;
        EXPECT_EQ(session->lastOperationSucceeded(), ok);
        // The prefix of the flash the read took before failing, as the ".part" file should hold
        // it.
        const Bytes read = slice(sim->jig().eneFlash(), 0, c.blocksRead * 256);
        if (ok) {
            EXPECT_TRUE(readAll(file) == sim->jig().eneFlash());
            EXPECT_FALSE(std::filesystem::exists(file + ".part"));
            EXPECT_TRUE(ui.messages().empty());
        } else {
            // The old dump byte for byte, or still no FILE: a short file under
            // the chosen name would pass for a backup. The blocks read wait
            // in FILE.part, and the warning says where.
            if (c.existed)
                EXPECT_TRUE(readAll(file) == old);
            else
                EXPECT_FALSE(std::filesystem::exists(file));
            // The ".part" file holds exactly the blocks read, the refused one included.
            EXPECT_TRUE(readAll(file + ".part") == read);
            ASSERT_EQ(ui.messages().size(), 1u);
            // The warning escapes control bytes in the name, as the memo does.
            const std::string shown = dir.file(c.shown);
            EXPECT_EQ(ui.messages()[0],
                      "warning: The read did not finish; " + shown +
                          (c.existed ? " is left as it was" : " was not created") +
                          ". What was read (" + std::to_string(c.blocksRead * 256) +
                          " bytes) is in " + shown + ".part.");
        }
    }
}

TEST_F(EneSession, PressesWhileAnOperationRunsChangeNothing) {
    // The routing is applied, then a read hangs after its first block.
    open("jig3,ene-ffc=1:2:3:4:9,ene-stall=1", 600s);
    choose(kExample, "18 pin");
    press([&] { session->SpeedButton1Click(); });
    ASSERT_TRUE(session->routingApplied());
    const std::string file = dir.file("dump.bin");
    ui.queueFile(file);
    // The click is not waited on; the read stays stuck after block 1.
    session->KB901X_READClick();
    // A gauge of 64 means block 1 is in.
    ASSERT_TRUE(eventually([&] { return ui.gauge(kGauge) == 64; }));
    ASSERT_TRUE(session->busy());
    // The block read so far is on disk already (in the dump's ".part" until the
    // read succeeds), not held back until the end.
    EXPECT_EQ(readAll(file + ".part").size(), 256u);
    // Bytes sent so far are discarded, so the check below sees only what the extra presses would
    // send.
    hostBytes();
    // The recorded UI calls are captured so any call the extra presses make shows up.
    const auto before = ui.calls();

    // The queued file would answer a dialog, but no dialog may open.
    ui.queueFile(dir.file("other.bin"));
    session->KB901X_READClick();
    session->KB901X_WRITEClick();
    session->SpeedButton1Click();
    session->EXIT_KB901XClick();

    // None of the four presses touched a control, sent a byte, or cleared the routing flag.
    EXPECT_EQ(ui.calls(), before);
    EXPECT_TRUE(hostBytes().empty());
    EXPECT_TRUE(session->routingApplied());
    EXPECT_TRUE(session->busy());
    // shutdown ends the stalled read at once; the dump is not created and its ".part" keeps the
    // 256 bytes read.
    session->shutdown();
    EXPECT_FALSE(session->busy());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(readAll(file + ".part").size(), 256u);
}

// A stop (the close box, a signal) the moment a block has gone out or come
// in: that block is finished and the closing bytes follow it. No block
// command goes out after the stop, whose block the closing bytes would be.
TEST_F(EneSession, AStopEndsAfterTheBlockInHand) {
    // A write sends block data with 'N' between blocks, so first3 is the wire of blocks 1 to 3.
    const Bytes image = patternImage(kFlash, 8);
    const Bytes first3 = slice(image, 0, 256) + bytes("N") + slice(image, 256, 256) + bytes("N") +
                         slice(image, 512, 256);
    // In each case the stop comes just after the third block, and the wire must end right after it
    // with 'X' and 'O'.
    const struct {
        const char* name;
        const char* options;
        bool write;
        bool inVerify;  // the stop comes while the write's read-back runs
        Bytes wire;
        const char* stoppedAt;
    } cases[] = {
        {"jig3 read", "jig3", false, false, bytes("BSRKVIKR?N?N?XO"), "Block 3 of 512"},
        {"jig2 read", "jig2", false, false, bytes("BVRNNXO"), "Block 3 of 512"},
        {"jig3 write", "jig3", true, false, bytes("BSRKVKW") + first3 + bytes("XO"),
         "Block 3 of 512"},
        {"jig2 write", "jig2", true, false, bytes("BVW") + first3 + bytes("XO"), "Block 3 of 512"},
        {"jig3 read-back", "jig3", true, true, bytes("KRRRXO"), "Verification, Block 3 of 512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.options);
        const std::string file = dir.file(c.write ? "image.bin" : "dump.bin");
        // The image for a write is put on disk first.
        if (c.write) writeAll(file, image);
        // The stop is asked for when the gauge reaches 3 × 64. During a write's read-back the
        // gauge is yellow, so the colour tells the two phases apart and the stop lands only in the
        // phase the case wants.
        ui.onGauge = [&](const std::string&, int progress) {
            const bool verifying = ui.colour(kGauge) == kYellow;
            if (progress == 3 * 64 && verifying == c.inVerify) session->requestStop();
        };
        if (c.write)
            write(file);
        else
            read(file);
        // The hook is removed so it cannot fire during the checks or the next case.
        ui.clearHooks();

        EXPECT_TRUE(endsWith(hostBytes(), c.wire));
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        // A stop is its own kind of outcome, not a failure, and it names the block it ended at.
        EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
        EXPECT_EQ(outcome->step, c.stoppedAt);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, std::string(c.stoppedAt) + ": stopped, the program is closing"));
        // Neither form of the communication-lost line appears, since nothing timed out.
        EXPECT_FALSE(hasLine(lines, "Lost Communication with ENE or timeout!"));
        EXPECT_FALSE(hasLine(lines, "!!! Lost Communication with ENE or timeout !!! "));
        EXPECT_EQ(lines.back(), "Current time  <t>");
        // A stopped read keeps its three blocks in ".part" and creates no dump.
        if (!c.write) {
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_TRUE(readAll(file + ".part") == slice(sim->jig().eneFlash(), 0, 768));
        } else if (!c.inVerify) {
            // The three blocks sent are stored, the rest of the flash erased.
            // Nothing answers the second generation's 'O': the simulated JIG
            // may still be taking the last bytes when the press has ended.
            Bytes flash = slice(image, 0, 768);
            // The rest of the flash stays erased, all 0xFF.
            flash.resize(kFlash, 0xFF);
            // The check polls because nothing answers the second generation's 'O', and the
            // simulated JIG may still be taking bytes.
            EXPECT_TRUE(eventually([&] { return sim->jig().eneFlash() == flash; }));
        }
        // The button of the other operation is enabled again, and EXIT too.
        EXPECT_EQ(ui.enabled(c.write ? "KB901X_READ" : "KB901X_WRITE"), true);
        EXPECT_EQ(ui.enabled("EXIT_KB901X"), true);
    }
}

// The disk refuses a block: the JIG is let go, the reason is shown, and the
// blocks before it stay in FILE.part.
TEST_F(EneSession, AFullDiskEndsTheReadWithTheSystemsReason) {
    // Systems without a file size limit skip this test.
    ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    open("jig3");
    const std::string file = dir.file("dump.bin");
    {
        // Only 768 bytes may be written while the limit holds, so storing the fourth block fails.
        test::FileSizeLimit limit(3 * 256);
        ASSERT_TRUE(limit.active());
        read(file);
    }
    const std::string part = file + ".part";
    // The error carries the system's reason, and the warning then says where the part read went.
    EXPECT_EQ(ui.messages(),
              (std::vector<std::string>{"error: Error writing file!\n" + part + ": File too large",
                                        "warning: The read did not finish; " + file +
                                            " was not created. What was read (768 bytes) is in " +
                                            part + "."}));
    const auto lines = memo();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Error writing file!", "Current time  <t>"}));
    // '?' and 'N' went out for blocks 1 to 3; block 4 came in and could not be stored, so its '?'
    // never goes out and 'X' and 'O' end the read.
    EXPECT_TRUE(endsWith(hostBytes(), bytes("?N?N?NXO")));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(readAll(part) == slice(sim->jig().eneFlash(), 0, 768));
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    // A disk error ends the read as failed, not stopped.
    EXPECT_EQ(outcome->kind, OutcomeKind::Failed);
    // Said as every mode says it, since the flow keeps the dump for all.
    EXPECT_EQ(outcome->text(), "saving the dump: " + part + ": File too large");
}

TEST_F(EneSession, ExitWhenIdleClearsTheFlagAndGoesBackToTheMainWindow) {
    // The routing is applied first so exit has a flag to clear.
    open("jig3,ene-ffc=1:2:3:4:9");
    choose(kExample, "18 pin");
    press([&] { session->SpeedButton1Click(); });
    ASSERT_TRUE(session->routingApplied());
    // The box is unchecked so the check below can show exit puts it back.
    session->CheckBox_KB901XClick(false);
    session->EXIT_KB901XClick();
    EXPECT_FALSE(session->routingApplied());
    // The memo is emptied and the main window shown again.
    EXPECT_TRUE(ui.memo(kMemo).empty());
    EXPECT_TRUE(ui.visible("TForm1"));
    EXPECT_FALSE(ui.visible("TKB901X_forms"));
    // The gauge is reset to zero.
    EXPECT_EQ(ui.gauge(kGauge), 0);

    // Nothing looks chosen that the JIG no longer holds: the lists show their
    // prompts again, yellow, the box its first state, the label nothing.
    EXPECT_EQ(ui.text("ComboBox_KB901X"), "Select MB");
    EXPECT_EQ(ui.text("ComboBox_KB901X_FFC"), "Select FFC cable you used");
    EXPECT_EQ(ui.colour("ComboBox_KB901X"), kYellow);
    EXPECT_EQ(ui.colour("ComboBox_KB901X_FFC"), kYellow);
    EXPECT_EQ(ui.checked("CheckBox_KB901X"), true);
    EXPECT_EQ(ui.text("Label_result"), "");
    // ... and the session has forgotten them: an apply now asks for a board.
    hostBytes();
    press([&] { session->SpeedButton1Click(); });
    // After exit the session holds no board, so an apply is refused before connecting.
    EXPECT_EQ(memo(), (std::vector<std::string>{"Please select MB!"}));
    EXPECT_TRUE(hostBytes().empty());
}

TEST_F(EneSession, ExitWithoutADatabaseKeepsItsMessage) {
    // This session starts without a database.
    open("jig3", std::nullopt, false);
    session->EXIT_KB901XClick();
    // The message names the folder where the database is looked for.
    EXPECT_EQ(ui.text("Label_result").value_or("").rfind("Create base of connections KB90XX !", 0),
              0u);
    EXPECT_EQ(ui.colour("ComboBox_KB901X"), kButtonFace);
    // The list stays disabled and grey after exit.
    EXPECT_EQ(ui.enabled("ComboBox_KB901X"), false);
}

// --- write ---

TEST_F(EneSession, WriteThenReadBackGivesTheImageOnBothGenerations) {
    // Each generation writes the same image and reads it back.
    for (const char* options : {"jig3", "jig2"}) {
        SCOPED_TRACE(options);
        open(options);
        const Bytes image = patternImage(kFlash, 3);
        const std::string file = dir.file("image.bin");
        writeAll(file, image);
        // write() waits until the write and its verification are over.
        write(file);

        EXPECT_TRUE(sim->jig().eneFlash() == image);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, "Write in KB90XX file:"));
        EXPECT_TRUE(hasLine(lines, file));
        EXPECT_TRUE(hasLine(lines, "There is a writing KB90XX..."));
        EXPECT_EQ(lines[lines.size() - 2], "Writing and verify is OK !");
        EXPECT_EQ(lines.back(), "Current time  <t>");
        EXPECT_EQ(hostBytes().back(), 'I');
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        // The gauge stays yellow, the verification's colour, and full.
        EXPECT_EQ(ui.colour(kGauge), kYellow);
        EXPECT_EQ(ui.gauge(kGauge), 32768);
        EXPECT_EQ(ui.enabled("KB901X_READ"), true);
        EXPECT_EQ(ui.enabled("EXIT_KB901X"), true);

        const std::string back = dir.file("back.bin");
        // A second read through the same session returns the image.
        read(back);
        EXPECT_TRUE(readAll(back) == image);
    }
}

TEST_F(EneSession, ThirdGenerationWriteExchange) {
    open("jig3");
    const Bytes image = patternImage(kFlash, 9);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    write(file);

    // Write: blocks with 'N' between them and 'X' after block 512. Read-back: "KR", 'R' for each
    // of blocks 2 to 512, 'X', then 'I'.
    Bytes expected = bytes("BSRKVKW");
    for (int block = 0; block < 512; ++block) {
        expected = expected + slice(image, block * 256u, 256);
        if (block < 511) expected = expected + bytes("N");
    }
    expected = expected + bytes("XKR") + repeat(bytes("R"), 511) + bytes("XI");
    EXPECT_TRUE(hostBytes() == expected);
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Writing is completed ..."));
    EXPECT_TRUE(hasLine(lines, "Verification ..."));
}

// An image of all 0xFF: its sum is 131072 × 255 = 510 × 65536, so 0000 in 16 bits, and its CRC is
// 9401, the same value the checksum test gives.
TEST_F(EneSession, SecondGenerationVerifiesBySumAndCrc) {
    open("jig2");
    const std::string file = dir.file("ff.bin");
    writeAll(file, Bytes(kFlash, 0xFF));
    write(file);

    const auto lines = memo();
    const std::vector<std::string> expectedTail = {
        "Writing is completed successfully.", "**********************************",
        "SUMM of data from a file  -> 0000",  "CRC16 of data from a file -> 9401",
        "**********************************", "SUMM FLASH KB90XX -> 0000",
        "CRC16 FLASH KB90XX-> 9401",          "**********************************",
        "Writing and verify is OK !",         "Current time  <t>",
    };
    // The tail compared is the last ten memo lines.
    ASSERT_GE(lines.size(), expectedTail.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - static_cast<long>(expectedTail.size()), lines.end()),
        expectedTail);
    const Bytes sent = hostBytes();
    EXPECT_EQ(slice(sent, 0, 3), bytes("BVW"));
    // After the last block, 'X' ends the write, 'S' asks for the JIG's sums, and 'I' follows when
    // they match.
    EXPECT_TRUE(endsWith(sent, Bytes(256, 0xFF) + bytes("XSI")));
    EXPECT_TRUE(sim->jig().eneFlash() == Bytes(kFlash, 0xFF));
}

// 300 bytes is one full block plus 44 bytes padded with 0xFF to 256. 65536 ends on a block
// boundary, so an all-0xFF block follows its 256 blocks. 200 bytes fills no block.
TEST_F(EneSession, ShortFileEndsAfterItsPaddedBlock) {
    struct Case {
        const char* options;
        size_t size;
        int fullBlocks;
    } cases[] = {{"jig3", 300, 1}, {"jig2", 65536, 256}, {"jig3", 200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.size));
        open(c.options);
        const Bytes image = patternImage(c.size, 5);
        const std::string file = dir.file("short.bin");
        writeAll(file, image);
        write(file);

        // The tail of the file after its full blocks, possibly empty, padded with 0xFF to one
        // block.
        Bytes padded = slice(image, c.fullBlocks * 256u, c.size - c.fullBlocks * 256u);
        padded.resize(256, 0xFF);
        Bytes expectedTail = padded + bytes("XI");
        // A full block before the padded one is followed by 'N'; with none, the padded block
        // stands alone.
        if (c.fullBlocks > 0)
            expectedTail = slice(image, (c.fullBlocks - 1) * 256u, 256) + bytes("N") + expectedTail;
        // 'X' and 'I' follow the padded block directly; a short image gets no read-back.
        EXPECT_TRUE(endsWith(hostBytes(), expectedTail));

        // Past the image the flash stays erased, all 0xFF.
        Bytes flash(kFlash, 0xFF);
        std::copy(image.begin(), image.end(), flash.begin());
        EXPECT_TRUE(sim->jig().eneFlash() == flash);
        const auto lines = memo();
        EXPECT_EQ(
            std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{" __ Warning __", "Recorded file is less than 128*1024 byte",
                                      "Current time  <t>"}));
        // The short path ends with the warning, not the usual completion line, and still counts as
        // a success.
        EXPECT_FALSE(hasLine(lines, "Writing is completed ..."));
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        // The padded block is not counted on the gauge: 300 bytes gives 64, 65536 gives 16384, and
        // 200 gives 0.
        EXPECT_EQ(ui.gauge(kGauge), c.fullBlocks * 64);
    }
}

TEST_F(EneSession, LongerFileIsCutAtTheFlashSize) {
    open("jig3");
    // The 1000 bytes past the flash size are dropped.
    const Bytes image = patternImage(kFlash + 1000, 2);
    const std::string file = dir.file("long.bin");
    writeAll(file, image);
    write(file);
    EXPECT_TRUE(sim->jig().eneFlash() == slice(image, 0, kFlash));
    EXPECT_TRUE(hasLine(memo(), "Writing and verify is OK !"));
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

// In the second generation the sums differ; in the third the read-back finds the bad block.
TEST_F(EneSession, OneCorruptedFlashByteFailsTheVerification) {
    struct Case {
        const char* options;
        Bytes tail;
    } cases[] = {
        // Address 1000 lies in block 4: the read-back stops there.
        {"jig3,ene-corrupt=1000", bytes("XKRRRRXO")},
        {"jig2,ene-corrupt=1000", bytes("XSO")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        const std::string file = dir.file("image.bin");
        writeAll(file, patternImage(kFlash, 4));
        write(file);
        EXPECT_TRUE(endsWith(hostBytes(), c.tail));
        const auto lines = memo();
        // The last line before the time reports the bad data.
        EXPECT_EQ(lines[lines.size() - 2], "!!! Data is written incorrectly !!! ");
        EXPECT_FALSE(hasLine(lines, "Writing and verify is OK !"));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

TEST_F(EneSession, BlockRefusedByTheJigStopsTheWrite) {
    // The JIG answers block 5 with a refusal.
    open("jig3,ene-fail-write=5");
    const Bytes image = patternImage(kFlash, 6);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    write(file);
    // Block 5 starts at 4 × 256; its data goes out, then 'X' and 'O'.
    EXPECT_TRUE(endsWith(hostBytes(), slice(image, 4 * 256, 256) + bytes("XO")));
    const auto lines = memo();
    EXPECT_EQ(lines[lines.size() - 2], "!!! Lost Communication with ENE or timeout !!! ");
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    // The refused block is still counted on the gauge: 5 × 64 = 320.
    EXPECT_EQ(ui.gauge(kGauge), 5 * 64);
}

TEST_F(EneSession, WriteDialogCancelledOrFileMissing) {
    open("jig2");
    // The open dialog is cancelled.
    ui.queueFile(std::nullopt);
    press([&] { session->KB901X_WRITEClick(); });
    EXPECT_EQ(memo().back(), "Write operation is interrupted.");
    // Only the connect and version exchange happen before the dialog.
    EXPECT_EQ(hostBytes(), bytes("BV"));
    EXPECT_EQ(callIndex(ui.calls(), "dialog OpenDialog_KB90 Read file") >= 0, true);

    // The file chosen does not exist.
    ui.queueFile(dir.file("missing.bin"));
    press([&] { session->KB901X_WRITEClick(); });
    // The error shows the path and the system's reason.
    EXPECT_EQ(ui.messages(),
              (std::vector<std::string>{"error: Error open file!\n" + dir.file("missing.bin") +
                                        ": No such file or directory"}));
    EXPECT_EQ(hostBytes(), bytes("BV"));
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

// 'W' is never sent: the wire stops at "BSRKV" and the flash is unchanged.
TEST_F(EneSession, ImagesThatCannotBeWrittenAreRefusedBeforeTheFlashIsTouched) {
    ZJIG_SKIP_WITHOUT_FIFOS();
    // Each is refused after the chip check and before 'W' erases the flash.
    const std::string fifo = dir.file("pipe.bin");
    ASSERT_TRUE(test::makeFifo(fifo));
    // An empty file is one of the images to refuse.
    writeAll(dir.file("empty.bin"), {});
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("empty.bin"), "the file is empty"},
        {fifo, "is a pipe (FIFO), not a regular file"},
        {dir.file(""), "is a directory, not a file"},
        {"/proc/self/mem", "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        open("jig3");
        const Bytes before = sim->jig().eneFlash();
        // Calls from FormCreate are dropped so that the one message can be checked alone.
        ui.clear();
        ui.queueFile(c.path);
        press([&] { session->KB901X_WRITEClick(); });
        EXPECT_FALSE(session->busy());
        const std::string shown = "error: Error open file!\n" + c.path + ": " + c.reason;
        EXPECT_EQ(ui.messages(), std::vector<std::string>{shown});
        // The image is refused after the version exchange, before any write command.
        EXPECT_EQ(hostBytes(), bytes("BSRKV"));
        EXPECT_EQ(sim->jig().eneFlash(), before);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// An image of another size is asked about before anything changes the flash:
// Continue writes it padded or cut, Cancel leaves the flash as it was.
TEST_F(EneSession, ImageOfAnotherSizeIsAskedAboutBeforeTheFlashIsTouched) {
    // 131072 − 300 = 130772 bytes short; kFlash + 5 is 5 bytes over. An image of exactly kFlash
    // raises no question.
    const struct {
        size_t size;
        std::string warning;
        bool proceed;
    } cases[] = {
        {300,
         " is 300 bytes, 130772 bytes shorter than the flash (131072 bytes); the rest is "
         "padded with FF.",
         true},
        {kFlash + 5,
         " is 131077 bytes, 5 bytes longer than the flash (131072 bytes); the bytes "
         "beyond it are dropped.",
         true},
        {300,
         " is 300 bytes, 130772 bytes shorter than the flash (131072 bytes); the rest is "
         "padded with FF.",
         false},
        {kFlash, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.proceed ? " continue" : " cancel"));
        open("jig3");
        const Bytes before = sim->jig().eneFlash();
        const std::string file = dir.file("image.bin");
        writeAll(file, patternImage(c.size, 3));
        // The answer to the question is queued before the write starts.
        ui.queueConfirm(c.proceed);
        write(file);
        std::vector<std::string> questions;
        // Only the confirm calls are collected; their count shows whether a question was asked.
        for (const auto& call : ui.calls())
            if (call.rfind("confirm: ", 0) == 0) questions.push_back(call);
        const auto expected = c.warning.empty()
                                  ? std::vector<std::string>{}
                                  : std::vector<std::string>{"confirm: " + file + c.warning +
                                                             "\n\nWrite it all the same?"};
        EXPECT_EQ(questions, expected);
        EXPECT_TRUE(ui.messages().empty());
        // The warning is a question, never a memo line.
        for (const auto& line : memo()) EXPECT_EQ(line.find("bytes"), std::string::npos) << line;
        if (!c.proceed) {
            // Cancelling is a refusal whose reason repeats the question's text and says nothing
            // changed.
            EXPECT_EQ(session->lastOutcome()->kind, OutcomeKind::Refused);
            EXPECT_EQ(session->lastOutcome()->reason,
                      file + c.warning + " The write was cancelled; nothing was changed.");
            EXPECT_EQ(memo().back(), "Write operation is interrupted.");
            // The wire stops after the version exchange; no 'W' was sent.
            EXPECT_EQ(hostBytes(), bytes("BSRKV"));
            EXPECT_TRUE(sim->jig().eneFlash() == before);
            continue;
        }
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        // The image cut to the flash size or padded with 0xFF up to it.
        Bytes flash = patternImage(std::min(c.size, kFlash), 3);
        flash.resize(kFlash, 0xFF);
        EXPECT_TRUE(sim->jig().eneFlash() == flash);
    }
}

}  // namespace
}  // namespace zjig::test
