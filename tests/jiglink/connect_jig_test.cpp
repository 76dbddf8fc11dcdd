// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/connect_jig.h"

#include <gtest/gtest.h>

#include "support/fake_port.h"
#include "support/recorder_port.h"

namespace zjig {
namespace {

using test::answering;
using test::FakeDeviceScript;

// Tests ConnectJig against scripted devices whose calls are recorded in a shared log. Each test
// builds a device list from scripts, runs ConnectJig through a JigLink created with 300, and
// checks four things: the result, the identity string, the logged device calls and the lines a
// RecorderPort collected under each memo name. The cases cover the search from the highest device
// index down, which windows accept which identities, what each window writes, and which port
// settings are sent in what order. silent() is a script left at its defaults, which these tests
// use as a device that gives no answer.
FakeDeviceScript silent() { return FakeDeviceScript{}; }

// Gathers everything one ConnectJig run leaves behind, so a test can check the result, the
// identity, the device call log and the UI output together.
struct Run {
    ConnectResult result;
    std::string identity;
    std::vector<std::string> calls;  // device calls
    test::RecorderPort ui;
};

// Script i becomes device index i. The log is snapshotted before the link goes out of scope, so
// calls made during its teardown are not in the list.
std::unique_ptr<Run> connect(std::vector<FakeDeviceScript> devices, const ModeDescriptor& variant,
                             bool showVersion = true) {
    auto run = std::make_unique<Run>();
    auto log = std::make_shared<test::FakeLog>();
    DeviceList list = test::fakeDeviceList(std::move(devices), log);
    JigLink link(LinkEnv{&list, {}}, 300);
    run->result = ConnectJig(link, run->ui, variant, run->identity, showVersion);
    run->calls = log->snapshot();  // before the link's end closes what is open
    return run;
}

// The log records calls, not outcomes, so an exact "open N" entry is the only sign that device N
// was tried.
bool opened(const Run& run, int index) {
    for (const auto& c : run.calls)
        if (c == "open " + std::to_string(index)) return true;
    return false;
}

TEST(ConnectJig, SearchesFromTheHighestIndexAndStopsAtAnUnacceptableAnswer) {
    // Device 1 is searched first and answers "PCB2_V42", which kb901x_form refuses. The search
    // stops there with NeedsUpdate, and device 0, whose "V41" would not matter, is never opened.
    auto run = connect({answering("V41"), answering("PCB2_V42")}, modeById("kb901x_form"));
    EXPECT_EQ(run->result, ConnectResult::NeedsUpdate);
    EXPECT_TRUE(opened(*run, 1));
    EXPECT_FALSE(opened(*run, 0)) << "index 0 must never be tried";
    // Three lines in order: the port count, the identity as read, then the update verdict.
    EXPECT_EQ(run->ui.memo("KB901X_Memo"),
              (std::vector<std::string>{"Number of VCOM ports found on the machine: 2",
                                        "Version FW -> PCB2_V42",
                                        "It is necessary to update the firmware programmer!"}));
    // The refused device is closed, and that close is the last device call.
    EXPECT_EQ(run->calls.back(), "close 1");
}

TEST(ConnectJig, StandardOpenSequenceThenIdentifyThenLatencyOnAcceptance) {
    auto run = connect({answering("PCB2_V41")}, modeById("kb901x_form"));
    ASSERT_EQ(run->result, ConnectResult::Accepted);
    // The port is set up fully before the identify write and read, and the latency timer is set
    // only after the answer is accepted, as the final call. The timeouts carry the 300 the link
    // was built with.
    EXPECT_EQ(run->calls, (std::vector<std::string>{"open 0", "reset 0", "baud 0 921600",
                                                    "format 0 800", "timeouts 0 300 300",
                                                    "write 0 42", "read 0 8", "latency 0 2"}));
    EXPECT_EQ(run->ui.memo("KB901X_Memo").back(), "Communication with programmer installed.");
}

TEST(ConnectJig, SilentAndUnopenableDevicesAreSkippedAndClosed) {
    FakeDeviceScript unopenable;
    unopenable.opens = false;
    // Devices are searched 2, 1, 0. Both silent ones are opened and then closed; the one that
    // fails to open leaves nothing to close, so exactly two closes are expected.
    auto run = connect({silent(), unopenable, silent()}, modeById("edid"));
    EXPECT_EQ(run->result, ConnectResult::NoJig);
    EXPECT_EQ(run->ui.memo("EDID_Memo"),
              (std::vector<std::string>{"Number of VCOM ports found on the machine: 3",
                                        "-->  The programmer is not found or does not respond"}));
    int closes = 0;
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (const auto& c : run->calls) closes += c.rfind("close", 0) == 0;
    EXPECT_EQ(closes, 2) << "both silent devices are closed again";
}

TEST(ConnectJig, NoDeviceAtAll) {
    // With an empty list the memo gets only the not-found line, with no port count before it.
    auto run = connect({}, modeById("npce"));
    EXPECT_EQ(run->result, ConnectResult::NoJig);
    EXPECT_EQ(run->ui.memo("NPCE_Memo"),
              std::vector<std::string>{"VCOM port is not found on the machine!"});
}

TEST(ConnectJig, NoDeviceListAtAll) {
    test::RecorderPort ui;
    // A LinkEnv with no device list at all makes ConnectJig report that the list is unavailable.
    // It returns NoJig and uses the default for showVersion.
    JigLink link(LinkEnv{}, 300);
    std::string id;
    EXPECT_EQ(ConnectJig(link, ui, modeById("kb901x_form"), id), ConnectResult::NoJig);
    EXPECT_EQ(ui.memo("KB901X_Memo"),
              std::vector<std::string>{"I can not get a list of VCOM ports"});
}

// Which identities each window accepts. Substring tests are case-sensitive.
TEST(ConnectJig, AcceptanceTableOfTheWindows) {
    struct Case {
        const ModeDescriptor& variant;
        std::string answer;
        ConnectResult expected;
    };
    // The identity with its trailing CR LF is accepted by every window in the table.
    const std::string jig3 = "M328_EPM240_v16\r\n";
    // Rows show each window's own rule. For example, edid accepts "PCB2_V41" but not "pcb2_v41",
    // ite accepts "PCB2_ITE" but refuses "PCB2_V41", and mec16xx accepts any answer, even a single
    // high byte.
    const Case cases[] = {
        {modeById("edid"), jig3, ConnectResult::Accepted},
        {modeById("kb901x_form"), jig3, ConnectResult::Accepted},
        {modeById("keyboard"), jig3, ConnectResult::Accepted},
        {modeById("mec16xx"), jig3, ConnectResult::Accepted},
        {modeById("ite"), jig3, ConnectResult::Accepted},
        {modeById("npce"), jig3, ConnectResult::Accepted},
        {modeById("nuvoton_jtag_form"), jig3, ConnectResult::Accepted},
        {modeById("edid"), "PCB2_V41", ConnectResult::Accepted},
        {modeById("edid"), "pcb2_v41", ConnectResult::NeedsUpdate},
        {modeById("keyboard"), "PCB2_V41", ConnectResult::Accepted},
        {modeById("kb901x_form"), "PCB2_ITE", ConnectResult::NeedsUpdate},
        {modeById("ite"), "PCB2_ITE", ConnectResult::Accepted},
        {modeById("ite"), "PCB2_V41", ConnectResult::NeedsUpdate},
        {modeById("npce"), "PCB2_NPCE", ConnectResult::Accepted},
        {modeById("nuvoton_jtag_form"), "PCB2_NPCE", ConnectResult::Accepted},
        {modeById("nuvoton_jtag_form"), "PCB2_V42", ConnectResult::NeedsUpdate},
        {modeById("mec16xx"), "anything at all", ConnectResult::Accepted},
        {modeById("mec16xx"), "\xC0", ConnectResult::Accepted},
    };
    for (const auto& c : cases) {
        auto run = connect({answering(c.answer)}, c.variant);
        // The message names the window and the answer, so a failing row can be found.
        EXPECT_EQ(run->result, c.expected) << c.variant.window << " <- " << c.answer;
    }
}

TEST(ConnectJig, Jig3IdentityKeepsItsLineEndAsTwoSpaces) {
    auto run = connect({answering("M328_EPM240_v16\r\n")}, modeById("kb901x_form"));
    // CR and LF each become a space, so the 17 characters read in stay 17 characters long.
    EXPECT_EQ(run->identity, "M328_EPM240_v16  ");
    EXPECT_EQ(run->ui.memo("KB901X_Memo")[1], "Version FW -> M328_EPM240_v16  ");
}

TEST(ConnectJig, MecWindowAcceptsAnyAnswerWithoutCountOrVerdictLines) {
    auto run = connect({answering("PCB2_V41")}, modeById("mec16xx"));
    EXPECT_EQ(run->result, ConnectResult::Accepted);
    // mec16xx writes only the version line: no port count and no acceptance line. Latency is still
    // the last device call.
    EXPECT_EQ(run->ui.memo("Memo_MEC16"), std::vector<std::string>{"Version FW -> PCB2_V41"});
    EXPECT_EQ(run->calls.back(), "latency 0 2");
}

TEST(ConnectJig, KeyboardWindowWritesNothingAndSetsLatencyOnEveryDevice) {
    auto run = connect({answering("PCB2_V41"), silent()}, modeById("keyboard"));
    EXPECT_EQ(run->result, ConnectResult::Accepted);
    // The keyboard window writes no UI lines at all, even when it succeeds.
    EXPECT_TRUE(run->ui.calls().empty());
    const std::vector<std::string> device1 = {"open 1",       "reset 1",     "baud 1 921600",
                                              "format 1 800", "latency 1 2", "timeouts 1 300 300"};
    // Device 1 is the silent one and is tried first. For this window latency is set during the
    // open sequence, before the timeouts, so even a device that never answers gets it.
    EXPECT_EQ(std::vector<std::string>(run->calls.begin(), run->calls.begin() + 6), device1);
}

TEST(ConnectJig, IteWindowWritesBothMemosWithTheirOwnVersionLine) {
    auto run = connect({answering("PCB2_ITE")}, modeById("ite"));
    // ite writes to two memos, each with its own wording of the version line, and both end with
    // the same acceptance line.
    EXPECT_EQ(run->ui.memo("ITE_Memo1")[1], "Версия FW программатора -> PCB2_ITE");
    EXPECT_EQ(run->ui.memo("ITE_Memo_ENG")[1], "Programmer FW version -> PCB2_ITE");
    EXPECT_EQ(run->ui.memo("ITE_Memo1")[2], "Communication with programmer installed.");
    EXPECT_EQ(run->ui.memo("ITE_Memo_ENG")[2], "Communication with programmer installed.");
}

TEST(ConnectJig, NpceWindowUsesLongerTimeouts) {
    auto run = connect({answering("PCB2_NPCE")}, modeById("npce"));
    // npce sends 500 500 timeouts in place of the link's 300.
    EXPECT_NE(std::find(run->calls.begin(), run->calls.end(), "timeouts 0 500 500"),
              run->calls.end());
}

TEST(ConnectJig, NuvotonJtagFlagHidesVersionAndAcceptanceLines) {
    // With showVersion false, a successful connect leaves the memo empty. The update warning for a
    // refused identity is still written.
    auto quiet = connect({answering("M328_EPM240_v16")}, modeById("nuvoton_jtag_form"), false);
    EXPECT_EQ(quiet->result, ConnectResult::Accepted);
    EXPECT_TRUE(quiet->ui.memo("Memo_NUV_JTAG").empty());
    auto shown = connect({answering("M328_EPM240_v16")}, modeById("nuvoton_jtag_form"), true);
    EXPECT_EQ(shown->ui.memo("Memo_NUV_JTAG"),
              (std::vector<std::string>{"Version FW -> M328_EPM240_v16",
                                        "Communication with programmer installed."}));
    auto refused = connect({answering("PCB2_V41")}, modeById("nuvoton_jtag_form"), false);
    EXPECT_EQ(refused->ui.memo("Memo_NUV_JTAG"),
              std::vector<std::string>{"It is necessary to update the firmware programmer!"});
}

}  // namespace
}  // namespace zjig
