// SPDX-License-Identifier: GPL-3.0-or-later
// The ITE session against the simulated JIG: the window's lists and contacts,
// APPLY, the check, whole reads and writes on both JIG generations and their
// failure paths, checked against the controller's flash, the JIG's mapping,
// both memos and the bytes the PC sent.
#include "ite/ite_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ite_test_support.h"
#include "jiglink/backends/backends.h"
#include "sim/sim_jig.h"
#include "support/hooked_port.h"
#include "support/mode_context.h"
#include "support/platform_skips.h"
#include "support/temp_dir.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using ite::IteSignal;

constexpr const char* kRu = "ITE_Memo1";
constexpr const char* kEn = "ITE_Memo_ENG";
constexpr const char* kReadGauge = "ITE_CGauge1";
constexpr const char* kSpeedGauge = "SPEED_ITE_CGauge";
constexpr const char* kCableBox = "ITE_CheckBox";
// The buttons that must be disabled while an operation runs and enabled again afterwards. READ is
// checked separately.
const char* const kFourButtons[] = {"ITE_CHECK_CON_BitBtn", "ITE_EXIT_BitBtn", "ITE_WRITE_BitBtn",
                                    "ITE_SETUP_BitBtn"};

// Memo lines with the clock taken out of the time lines.
std::vector<std::string> withoutClock(std::vector<std::string> lines) {
    // Any line that starts with one of the two time prefixes becomes that prefix plus "<t>", so
    // expectations need not know the clock.
    for (auto& l : lines) {
        for (const std::string prefix : {"Current time  ", "Текущее время  "})
            if (l.rfind(prefix, 0) == 0) l = prefix + "<t>";
    }
    return lines;
}
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class IteSessionTest : public ::testing::Test {
  protected:
    // Creates a simulated device from the options and a device list holding only its port. It
    // removes the database file and writes it again unless database is nullopt, in which case the
    // file stays absent. The old session is dropped before the new one is built on the new list.
    // FormCreate's memo lines stay until the test clears them.
    void open(const std::string& options, std::optional<milliseconds> timeout = std::nullopt,
              std::optional<std::string> database = kIteDatabase) {
        session.reset();
        std::string error;
        sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        ASSERT_TRUE(sim) << error;
        devices = std::make_unique<DeviceList>();
        devices->addPort(makeSimPort(sim, options));
        std::filesystem::remove(dir.file("MB connection ITE.txt"));
        if (database) writeFile(dir.file("MB connection ITE.txt"), *database);
        ui.clear();
        session = std::make_unique<IteSession>(
            modeContext(LinkEnv{devices.get(), timeout}, ui, dir.file("")));
        session->FormCreate();
        jig3 = sim->jig().generation() == 3;
    }
    // The first record chosen and APPLY pressed; the memos and the wire start afresh.
    void applyZti(bool reversed = false) {
        // Item 0 of the list is the prompt, so item 1 is the first record, kZtiRecord.
        session->ITE_ComboBox_MB_SWITCHSelect(1);
        if (reversed) session->ITE_CheckBoxClick(false);
        apply();
        ASSERT_EQ(session->lastOperationSucceeded(), true) << lastLine();
        // Drains the wire and clears the memos, so the caller sees only its own operation.
        hostBytes();
        ui.clear();
    }
    // Every press runs on the session's worker: each of these waits for its end.
    void apply() {
        pressAndWait(*session, [&] { session->ITE_SETUP_BitBtnClick(); });
    }
    void check() {
        pressAndWait(*session, [&] { session->ITE_CHECK_CON_BitBtnClick(); });
    }
    // Returns a default Outcome when no operation has ended yet.
    Outcome outcome() const { return session->lastOutcome().value_or(Outcome{}); }
    // Waits for a condition the worker brings about (no fixed sleep).
    static bool waitUntil(const std::function<bool()>& done) {
        // Polls every millisecond and gives up after 30 s.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    std::string lastLine() const {
        const auto en = ui.memo(kEn);
        return en.empty() ? "" : en.back();
    }
    Bytes hostBytes() { return sim->jig().takeHostBytes(); }
    Bytes flash() { return flashOf(sim->jig().targetMemory("ITE")); }
    std::vector<std::string> ru() const { return withoutClock(ui.memo(kRu)); }
    std::vector<std::string> en() const { return withoutClock(ui.memo(kEn)); }
    // The same report in both memos: Russian and English.
    void expectReport(const std::string& r, const std::string& e) {
        EXPECT_TRUE(has(ru(), r)) << r;
        EXPECT_TRUE(has(en(), e)) << e;
    }
    void finish() { ASSERT_TRUE(session->waitIdle(60s)) << "the operation did not end"; }
    void read(const std::string& path) {
        ui.queueFile(path);
        session->ITE_READ_BitBtnClick();
        finish();
    }
    void write(const std::string& path, bool verify = true) {
        session->ITE_VERIFY_CheckBoxClick(verify);
        ui.queueFile(path);
        session->ITE_WRITE_BitBtnClick();
        finish();
    }
    // The questions asked (Continue / Cancel), without their "confirm: " mark.
    std::vector<std::string> confirmations() const {
        std::vector<std::string> out;
        // "confirm: " is nine characters long, hence substr(9).
        for (const std::string& c : ui.calls())
            if (c.rfind("confirm: ", 0) == 0) out.push_back(c.substr(9));
        return out;
    }
    // Gives "?" when the drop-down holds no text.
    std::string dropDown(IteSignal s) const { return ui.text(ite::info(s).dropDown).value_or("?"); }
    std::vector<std::string> dropDowns() const {
        std::vector<std::string> out;
        // Follows kDropDownOrder, so element i is ComboBox(i+1).
        for (IteSignal s : ite::kDropDownOrder) out.push_back(dropDown(s));
        return out;
    }

    TempDir dir;
    HookedPort ui;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<IteSession> session;
    // Set in open from the generation the simulator reports; it chooses the expected command form.
    bool jig3 = true;
};

// --- the window, the database and the contacts ---

TEST_F(IteSessionTest, FormCreateFillsBothMemosTheListsAndTheContacts) {
    open("jig3");
    // After FormCreate the Russian memo holds 17 lines and the English one 15. Only the Russian
    // memo is visible.
    const auto r = ui.memo(kRu), e = ui.memo(kEn);
    ASSERT_EQ(r.size(), 17u);
    ASSERT_EQ(e.size(), 15u);
    EXPECT_EQ(r[0], "Порядок подключения:");
    EXPECT_EQ(r[11], "");
    EXPECT_EQ(r[16], "");
    EXPECT_EQ(e[0], "__ Step by step __");
    EXPECT_EQ(e[1], " 1  Connect the programmer and MB witch flexible cable.");
    EXPECT_EQ(ui.controlVisible(kRu), true);
    EXPECT_EQ(ui.controlVisible(kEn), false);

    // CR LF and LF records alike, the empty line as an empty item, the
    // unterminated last line not offered.
    EXPECT_EQ(
        ui.items("ITE_ComboBox_MB_SWITCH"),
        (std::vector<std::string>{"Please select MOTHERBOARD", kZtiRecord, "",
                                  session->motherboardItems()[3], session->motherboardItems()[4]}));
    // The fourth item is the record without AFD that the record test selects.
    EXPECT_EQ(session->motherboardItems()[3].rfind("ZTI-200 no AFD", 0), 0u);
    EXPECT_EQ(ui.text("ITE_ComboBox_MB_SWITCH"), "Please select MOTHERBOARD");

    // Each contact drop-down holds "NC" and then "1" to "32", 33 items, and every one starts at
    // NC. The reversal box starts ticked but disabled. The read gauge counts 512 blocks and the
    // speed gauge 256 steps.
    const auto items = ui.items("ComboBox7");
    ASSERT_EQ(items.size(), 33u);
    EXPECT_EQ(items.front(), "NC");
    EXPECT_EQ(items.back(), "32");
    EXPECT_EQ(dropDowns(), std::vector<std::string>(15, "NC"));
    EXPECT_EQ(ui.checked(kCableBox), true);
    EXPECT_EQ(ui.enabled(kCableBox), false);
    EXPECT_EQ(ui.gaugeMax(kReadGauge), 512);
    EXPECT_EQ(ui.gaugeMax(kSpeedGauge), 256);
    EXPECT_EQ(ui.colour(kSpeedGauge), kYellow);
}

TEST_F(IteSessionTest, WithoutTheDatabaseTheListSaysSoInRed) {
    // Without the database the list holds one red message item. Selecting it changes no contact
    // and leaves the reversal box disabled.
    open("jig3", std::nullopt, std::nullopt);
    const std::string missing = "File [MB connection ITE.txt] not found. Please read manual!";
    EXPECT_EQ(ui.items("ITE_ComboBox_MB_SWITCH"), std::vector<std::string>{missing});
    EXPECT_EQ(ui.text("ITE_ComboBox_MB_SWITCH"), missing);
    EXPECT_EQ(ui.colour("ITE_ComboBox_MB_SWITCH"), kRed);
    session->ITE_ComboBox_MB_SWITCHSelect(0);
    EXPECT_EQ(ui.enabled(kCableBox), false);
    EXPECT_EQ(dropDowns(), std::vector<std::string>(15, "NC"));
}

TEST_F(IteSessionTest, ARecordSetsTheContactsOrStopsWhereItIsWrong) {
    open("jig3");
    // Record 1 shown in drop-down order: ComboBox9 to ComboBox13 are STB, AFD, SLIN, INIT and
    // BUSY, hence 20, 21, 23, 22 and 10.
    session->ITE_ComboBox_MB_SWITCHSelect(1);
    EXPECT_EQ(dropDowns(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "20",
                                                     "21", "23", "22", "10", "24", "25"}));
    EXPECT_TRUE(session->recordComplete());
    EXPECT_EQ(ui.enabled(kCableBox), true);

    // Back to the prompt: only the check box changes.
    session->ITE_ComboBox_MB_SWITCHSelect(0);
    EXPECT_EQ(ui.enabled(kCableBox), false);
    EXPECT_EQ(dropDown(IteSignal::PD0), "1");

    // Without AFD: PD0..STB set, AFD and the rest as they were.
    session->ComboBoxChange(IteSignal::INIT, "NC");
    session->ComboBoxChange(IteSignal::PD0, "9");
    ui.clear();
    session->ITE_ComboBox_MB_SWITCHSelect(3);
    expectReport("Не найдена информация по номеру ножки для AFD !",
                 "Information about the contact number AFD is not found!");
    // PD0 is back to the record's 1, but INIT keeps the hand-set 0 because record 3 stops at AFD.
    // Nothing reaches the JIG.
    EXPECT_EQ(session->selection()[static_cast<size_t>(IteSignal::PD0)], 1);
    EXPECT_EQ(session->selection()[static_cast<size_t>(IteSignal::INIT)], 0);
    EXPECT_FALSE(session->recordComplete());
    EXPECT_EQ(ui.enabled(kCableBox), false);
    EXPECT_TRUE(hostBytes().empty());
}

TEST_F(IteSessionTest, AReversedCableTurnsTheContactsAndBack) {
    // With 30 contacts each contact k becomes 31-k. In drop-down order PD0's 1 becomes 30 and
    // STB's 20 becomes 11.
    open("jig3");
    session->ITE_ComboBox_MB_SWITCHSelect(1);
    session->ITE_CheckBoxClick(false);
    EXPECT_TRUE(session->reversalDone());
    EXPECT_EQ(dropDowns(), (std::vector<std::string>{"30", "29", "28", "27", "26", "25", "24", "23",
                                                     "11", "10", "8", "9", "21", "7", "6"}));
    session->ITE_CheckBoxClick(true);
    EXPECT_EQ(dropDown(IteSignal::PD0), "1");
    EXPECT_EQ(dropDown(IteSignal::KSI5), "25");

    // Choosing a record ticks the box again; the record's contacts stand.
    session->ITE_CheckBoxClick(false);
    session->ITE_ComboBox_MB_SWITCHSelect(1);
    EXPECT_EQ(ui.checked(kCableBox), true);
    EXPECT_EQ(dropDown(IteSignal::PD0), "1");
}

TEST_F(IteSessionTest, AReversalThatCannotBeDoneChangesNoContact) {
    // Three ways a reversal fails: record 4 gives a KB_pins outside 24 to 32, BUSY typed as 31 on
    // a 30-contact connector, and SLIN typed as "x", which is no item. Each is reported in both
    // memos and leaves the selection exactly as before.
    struct Case {
        int record;
        std::optional<std::pair<IteSignal, std::string>> typed;
        const char* ru;
        const char* en;
    } cases[] = {
        {4, std::nullopt, "Неверное количество контактов разьема клавиатуры (23 < допустимо < 33)!",
         "Wrong number of keyboard connector contacts (23 < acceptable <33)!"},
        {1, std::pair{IteSignal::BUSY, std::string("31")},
         "Контакт для BUSY больше количества контактов разьема клавиатуры (30)!",
         "The contact of BUSY is beyond the keyboard connector (30 contacts)!"},
        {1, std::pair{IteSignal::SLIN, std::string("x")}, "Неверный номер ножки для SLIN !",
         "Invalid contact number SLIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.en);
        open("jig3");
        session->ITE_ComboBox_MB_SWITCHSelect(c.record);
        if (c.typed) session->ComboBoxChange(c.typed->first, c.typed->second);
        const ite::Selection before = session->selection();
        ui.clear();
        session->ITE_CheckBoxClick(false);
        expectReport(c.ru, c.en);
        EXPECT_FALSE(session->reversalDone());
        EXPECT_EQ(session->selection(), before);
    }
}

TEST_F(IteSessionTest, LanguageBoxShowsOneMemo) {
    open("jig3");
    // Unticking the box shows the English memo and hides the Russian one.
    session->CheckBox_RUS_ENGClick(false);
    EXPECT_EQ(ui.controlVisible(kRu), false);
    EXPECT_EQ(ui.controlVisible(kEn), true);
    session->CheckBox_RUS_ENGClick(true);
    EXPECT_EQ(ui.controlVisible(kRu), true);
    EXPECT_EQ(ui.controlVisible(kEn), false);
}

// --- APPLY ---

TEST_F(IteSessionTest, ApplySendsTheMappingByteExactOnBothGenerations) {
    // The bytes sent after the setup command: sixteen three-byte items, each two letters and a
    // contact, closed by 'Q','Q','Q'. The reversed list has the same letters, with each contact
    // turned on the 30-contact connector.
    const Bytes forward = {'I', 'N', 0x16, 'D', 'S', 0x15, 'A', 'S', 0x17, 'W', 'R', 0x14,
                           'K', '4', 0x18, 'K', '5', 0x19, 'B', 'L', 0x0A, 'd', '0', 0x01,
                           'd', '1', 0x02, 'd', '2', 0x03, 'd', '3', 0x04, 'd', '4', 0x05,
                           'd', '5', 0x06, 'd', '6', 0x07, 'd', '7', 0x08, 'Q', 'Q', 'Q'};
    const Bytes reversed = {'I', 'N', 0x09, 'D', 'S', 0x0A, 'A', 'S', 0x08, 'W', 'R', 0x0B,
                            'K', '4', 0x07, 'K', '5', 0x06, 'B', 'L', 0x15, 'd', '0', 0x1E,
                            'd', '1', 0x1D, 'd', '2', 0x1C, 'd', '3', 0x1B, 'd', '4', 0x1A,
                            'd', '5', 0x19, 'd', '6', 0x18, 'd', '7', 0x17, 'Q', 'Q', 'Q'};
    for (const char* options : {"jig2=ITE", "jig3"}) {
        for (bool turned : {false, true}) {
            SCOPED_TRACE(std::string(options) + (turned ? " reversed" : " forward"));
            open(options);
            session->ITE_ComboBox_MB_SWITCHSelect(1);
            if (turned) session->ITE_CheckBoxClick(false);
            apply();
            EXPECT_EQ(session->lastOperationSucceeded(), true);
            EXPECT_EQ(hostBytes(),
                      Bytes{'B'} + iteCommand(jig3, {'S'}) + (turned ? reversed : forward));
            expectReport("Настройки все отправлены.", "All settings sent.");
            // The JIG holds the contacts sent, in its own order.
            const Bytes state = sim->jig().targetMemory("ITE");
            const Bytes mapping(state.end() - 15, state.end());
            const Bytes turnedMapping = {30, 29, 28, 27, 26, 25, 24, 23, 21, 11, 10, 9, 8, 7, 6};
            const Bytes forwardMapping = {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 21, 22, 23, 24, 25};
            EXPECT_EQ(mapping, turned ? turnedMapping : forwardMapping);
            for (const char* b :
                 {"ITE_CHECK_CON_BitBtn", "ITE_EXIT_BitBtn", "ITE_WRITE_BitBtn", "ITE_READ_BitBtn"})
                EXPECT_EQ(ui.enabled(b), true) << b;
        }
    }
}

TEST_F(IteSessionTest, ApplyWithEveryContactNotConnectedSendsZeros) {
    open("jig3");
    apply();
    const Bytes sent = hostBytes();
    // Skips the identity 'B' and the third generation's two-byte setup command, leaving 16 items
    // of 3 bytes.
    const Bytes items(sent.begin() + 3, sent.end());
    ASSERT_EQ(items.size(), 16u * 3);
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(items[i * 3 + 2], 0) << i;
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

TEST_F(IteSessionTest, ApplyStopsAtARefusalAndSendsNothingMore) {
    struct Case {
        const char* options;
        size_t itemsSent;
        const char* ru;
        const char* en;
    } cases[] = {
        {"jig3,ite-refuse-setup", 0, "Ошибка при входе в режим настроек.",
         "Error when entering the setup mode."},
        {"jig3,ite-refuse-item=3", 3, "Ошибка протокола при настройке выводов.",
         "Protocol error when setting pins."},
        {"jig2=ITE,ite-refuse-item=16", 16, "Ошибка протокола при настройке выводов.",
         "Protocol error when setting pins."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        session->ITE_ComboBox_MB_SWITCHSelect(1);
        apply();
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        // Wire length is 'B', then the setup command, then 3 bytes for each item sent. The refused
        // item is itself on the wire, so refuse-item=3 counts 3 items. Refusing the 16th, the
        // closing 'Q','Q','Q', counts all 16.
        EXPECT_EQ(hostBytes().size(), 1 + iteCommand(jig3, {'S'}).size() + c.itemsSent * 3);
        expectReport(c.ru, c.en);
        EXPECT_FALSE(has(en(), "All settings sent."));
    }
}

TEST_F(IteSessionTest, ApplyWithATypedTextThatIsNoContactSendsNothing) {
    open("jig3");
    session->ITE_ComboBox_MB_SWITCHSelect(1);
    // "4x" is no item, so APPLY stops before even the identity byte and the wire stays empty.
    session->ComboBoxChange(IteSignal::KSI4, "4x");
    apply();
    EXPECT_TRUE(hostBytes().empty());
    expectReport("Неверный номер ножки для KSI4 !", "Invalid contact number KSI4");
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    // Typed as an item's text, it counts as that item.
    session->ComboBoxChange(IteSignal::KSI4, "24");
    apply();
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

// --- check connection ---

TEST_F(IteSessionTest, CheckReadsTheIdentificationOnBothGenerations) {
    // The last case uses digits above 9, which show as upper-case hex padded with zeros: ID 0x0A0B
    // with revision 0x0A prints as 0A0B and 0A.
    for (const char* options : {"jig2=ITE,ite-id=0x1234,ite-rev=5", "jig3,ite-id=0x1234,ite-rev=5",
                                "jig3,ite-id=0x0A0B,ite-rev=0x0A"}) {
        SCOPED_TRACE(options);
        open(options);
        applyZti();
        check();
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        const bool wide = std::string(options).find("0x0A0B") != std::string::npos;
        const std::string id =
            wide ? "Received ITE ID  -> 0A0B rev -> 0A" : "Received ITE ID  -> 1234 rev -> 05";
        EXPECT_EQ(ru().back(), id);
        EXPECT_EQ(en().back(), id);
        EXPECT_EQ(outcome().reason, wide ? "ITE ID 0A0B, revision 0A" : "ITE ID 1234, revision 05");
        // The exchange itself is the protocol's (ite_protocol_test); the
        // press opens with the identity and ends with the success byte.
        const Bytes sent = hostBytes();
        // The first 2 bytes on the second generation, or 3 on the third: the identity 'B' and then
        // the connect command.
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 1 + (jig3 ? 2 : 1)),
                  Bytes{'B'} + iteConnect(jig3));
        EXPECT_EQ(sent.back(), 'I');
        EXPECT_EQ(en()[1], "Check connection ...");
        EXPECT_EQ(ru()[1], "Проверка связи ...");
    }
}

TEST_F(IteSessionTest, ACheckThatFailsNamesItsStepAndEndsWithO) {
    struct Case {
        const char* options;
        bool apply;
        const char* label;
    } cases[] = {
        {"jig3,ite=absent", true, "(00)"},
        {"jig3", false, "(00)"},  // no mapping sent: a miswired controller
        {"jig3,ite-board=1:2:3:4:5:6:7:8:10:20:21:22:23:24:26", true, "(00)"},
        {"jig2=ITE,ite-address-error=0", true, "(01)"},
        {"jig3,ite-address-error=1", true, "(02)"},
        {"jig3,ite-address-error=2", true, "(03)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        if (c.apply) {
            session->ITE_ComboBox_MB_SWITCHSelect(1);
            apply();
            hostBytes();
            ui.clear();
        }
        check();
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        const std::string label = c.label;
        EXPECT_EQ(ru().back(),
                  "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB "
                  "запитана? " +
                      label);
        EXPECT_EQ(en().back(),
                  "ITE we do not respond, check the connection and settings. MB powered? " + label);
        EXPECT_EQ(hostBytes().back(), 'O');
        EXPECT_FALSE(has(en(), "Received ITE ID  -> 5A71 rev -> 02"));
        EXPECT_EQ(outcome().kind, OutcomeKind::Failed);
        EXPECT_EQ(outcome().step, label);
        EXPECT_EQ(outcome().reason,
                  "the ITE controller does not respond (the programmer answered 65h): check the "
                  "cable, the pin settings sent by APPLY and that the board is powered");
    }
}

TEST_F(IteSessionTest, NoJigGivesOnlyTheConnectLines) {
    // A silent JIG: only the identity 'B' goes out, the connect result is NoJig, and both memos
    // get the same English line.
    open("jig3,silent");
    check();
    EXPECT_EQ(session->lastConnectResult(), ConnectResult::NoJig);
    EXPECT_EQ(en().back(), "The programmer is not found or does not respond");
    EXPECT_EQ(ru().back(), "The programmer is not found or does not respond");
    EXPECT_EQ(hostBytes(), Bytes{'B'});
}

// --- read ---

TEST_F(IteSessionTest, AWholeReadSavesTheFlashOnBothGenerations) {
    for (const char* options : {"jig2=ITE", "jig3"}) {
        SCOPED_TRACE(options);
        open(options);
        applyZti();
        // The options are part of the file name, so each generation writes its own dump.
        const std::string path = dir.file(std::string("dump-") + options + ".bin");
        read(path);
        EXPECT_EQ(session->lastOperationSucceeded(), true) << lastLine();
        EXPECT_EQ(readAllBytes(path), flash());
        EXPECT_EQ(ui.gauge(kReadGauge), 512);
        EXPECT_EQ(ui.colour(kReadGauge), kGreen);
        // The identity, the read's exchange (ite_protocol_test), the success byte.
        const Bytes expected = Bytes{'B'} + iteConnect(jig3) + readPreparation(jig3) +
                               repeatBytes(iteCommand(jig3, {'r'}), 512) + Bytes{'I'};
        EXPECT_EQ(hostBytes(), expected);
        EXPECT_EQ(outcome().kind, OutcomeKind::Succeeded);
        // A read that finishes leaves no FILE.part behind.
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
        expectReport("Мы все прочитали ", "Reading complete. ");
        for (const char* b : kFourButtons) EXPECT_EQ(ui.enabled(b), true) << b;
        EXPECT_EQ(ui.enabled("ITE_READ_BitBtn"), true);
        EXPECT_FALSE(session->busy());
    }
}

// A read that does not finish never makes FILE: the blocks read before the
// failure stay in FILE.part (none read: no part file either), and a warning
// says where they are.
TEST_F(IteSessionTest, AReadThatFailsKeepsTheBlocksBeforeItAndEndsWithO) {
    // fileSize is the byte count expected in FILE.part. A bad block 1 leaves nothing, so there is
    // no part file. A bad block 512 leaves 511 blocks, 511*256 = 130816 bytes. The register and
    // connect failures come before any block.
    struct Case {
        const char* options;
        size_t fileSize;
        std::string ru, en;
        const char* step;
    } cases[] = {
        {"jig3,ite-bad-block=1", 0, "Ошибка при чтении блока ->1", "ERROR reading block ->1",
         "Block 1"},
        {"jig2=ITE,ite-bad-block=512", 130816, "Ошибка при чтении блока ->512",
         "ERROR reading block ->512", "Block 512"},
        {"jig3,ite-refuse-register=5", 0,
         "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB запитана? "
         "(R005)",
         "ITE we do not respond, check the connection and settings. MB powered? (R005)", "(R005)"},
        {"jig3,ite=absent", 0,
         "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB запитана? "
         "(Rxxx)",
         "ITE we do not respond, check the connection and settings. MB powered? (Rxxx)", "(Rxxx)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        applyZti();
        const std::string path = dir.file("failed.bin");
        std::filesystem::remove(path);
        read(path);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        expectReport(c.ru, c.en);
        EXPECT_FALSE(has(en(), "Reading complete. "));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::exists(path + ".part"), c.fileSize > 0);
        const Bytes whole = flash();
        EXPECT_EQ(readAllBytes(path + ".part"),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(c.fileSize)));
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0],
                  "warning: The read did not finish; " + path + " was not created. " +
                      (c.fileSize ? "What was read (130816 bytes) is in " + path + ".part."
                                  : std::string("Nothing was read.")));
        EXPECT_EQ(outcome().kind, OutcomeKind::Failed);
        EXPECT_EQ(outcome().step, c.step);
        // The gauge counts whole blocks: 130816/256 = 511, and 0 when nothing was read.
        EXPECT_EQ(ui.gauge(kReadGauge), static_cast<int>(c.fileSize / 256));
        EXPECT_EQ(hostBytes().back(), 'O');
        EXPECT_FALSE(session->busy());
        for (const char* b : kFourButtons) EXPECT_EQ(ui.enabled(b), true) << b;
    }
}

TEST_F(IteSessionTest, AFailedReadLeavesAnExistingFileAlone) {
    open("jig3,ite-bad-block=3");
    applyZti();
    const std::string path = dir.file("good.bin");
    // The existing 100-byte file stays as it was. Block 3 fails, so the two blocks before it, 512
    // bytes, go to the part file.
    writeAllBytes(path, Bytes(100, 0x11));
    read(path);
    EXPECT_EQ(readAllBytes(path), Bytes(100, 0x11));
    EXPECT_EQ(readAllBytes(path + ".part").size(), 2u * 256);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].rfind("warning: ", 0), 0u);
}

TEST_F(IteSessionTest, CancellingAFileDialogSendsOAndCreatesNoFile) {
    struct Case {
        bool reading;
        const char* ru;
        const char* en;
    } cases[] = {
        {true, "Чтение отмененено пользователем. Все сворачиваем. (RD_DLG)",
         "Reading canceled by the user. All displace. (RD_DLG)"},
        {false, "Запись отмененена пользователем. Все сворачиваем. (WR_DLG)",
         "WRITE canceled by the user. all displace. (WR_DLG)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.en);
        open("jig2=ITE");
        applyZti();
        // No file queued: the dialog is cancelled.
        if (c.reading)
            session->ITE_READ_BitBtnClick();
        else
            session->ITE_WRITE_BitBtnClick();
        finish();
        expectReport(c.ru, c.en);
        // Only the identity and the failure byte are sent: the dialog comes before any command.
        EXPECT_EQ(hostBytes(), (Bytes{'B', 'O'}));
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(outcome().kind, OutcomeKind::Refused);
        EXPECT_EQ(outcome().reason, "no file chosen");
        for (const char* b : kFourButtons) EXPECT_EQ(ui.enabled(b), true) << b;
        // The folder holds the database only.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator{}),
                  1);
    }
}

TEST_F(IteSessionTest, SilenceInsideABlockEndsWithinTheTimeout) {
    // Silence inside block 3 names block 3. Silence after block 3 leaves block 4's command
    // unanswered, so block 4 is named.
    for (const char* options : {"jig3,ite-silent-in-block=3", "jig3,ite-silent-after-block=3"}) {
        SCOPED_TRACE(options);
        open(options, 300ms);
        applyZti();
        const auto start = std::chrono::steady_clock::now();
        read(dir.file("cut.bin"));
        // The bound checks that the wait ended near the 300 ms timeout and did not hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        const bool inside = std::string(options).find("in-block") != std::string::npos;
        const std::string block = inside ? "3" : "4";
        expectReport("Блок " + block + ": программатор не ответил за 300 мс",
                     "Block " + block + ": no answer from the programmer within 300 ms");
        expectReport("Ошибка при чтении блока ->" + block, "ERROR reading block ->" + block);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// --- write ---

// The write's exchange ends with its success byte; with "Verify after
// write" ticked the read's exchange follows on the same link and compares.
TEST_F(IteSessionTest, AWriteThenAReadGiveTheImageBackOnBothGenerations) {
    for (const char* options : {"jig2=ITE", "jig3"}) {
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::string(options) + (verify ? " verified" : " --no-verify"));
            open(options);
            applyZti();
            const Bytes image = iteImage(kIteFlash, 7);
            const std::string path = dir.file("image.bin");
            writeAllBytes(path, image);
            write(path, verify);
            EXPECT_EQ(session->lastOperationSucceeded(), true) << lastLine();
            EXPECT_EQ(flash(), image);
            EXPECT_TRUE(ui.messages().empty());
            expectReport("Мы все записали. ", "WRITE complete.");
            // The speed gauge ends full: 256 steps of 512 bytes on the third generation, or 1024
            // steps of 128 bytes on the second. Both come to 131072 bytes.
            EXPECT_EQ(ui.gauge(kSpeedGauge), jig3 ? 256 : 1024);
            EXPECT_EQ(ui.gaugeMax(kSpeedGauge), jig3 ? 256 : 1024);
            EXPECT_EQ(ui.colour(kReadGauge), kRed);
            Bytes expected = Bytes{'B'} + iteConnect(jig3) + writePreparation(jig3) +
                             iteCommand(jig3, {'Y', 0, 0, 0});
            // One 'w' command for each 128-byte piece of the image, in address order.
            for (size_t at = 0; at < kIteFlash; at += 128)
                expected = expected +
                           iteCommand(jig3, Bytes{'w'} +
                                                Bytes(image.begin() + static_cast<long>(at),
                                                      image.begin() + static_cast<long>(at + 128)));
            expected = expected + Bytes{'I'};
            // Verify reconnects and repeats the whole read exchange, including its own success
            // byte.
            if (verify)
                expected = expected + iteConnect(jig3) + readPreparation(jig3) +
                           repeatBytes(iteCommand(jig3, {'r'}), 512) + Bytes{'I'};
            EXPECT_EQ(hostBytes(), expected);
            EXPECT_EQ(has(en(), "Verify: the flash matches the file."), verify);
            EXPECT_EQ(has(ru(), "Проверка записи: флеш совпадает с файлом."), verify);
            EXPECT_EQ(ui.gauge(kReadGauge), verify ? 512 : 0);
            EXPECT_EQ(outcome().reason, verify ? "verified" : "");

            // A separate read of the flash afterwards gives the image back.
            read(dir.file("back.bin"));
            EXPECT_EQ(readAllBytes(dir.file("back.bin")), image);
        }
    }
}

// A flash that does not keep what was written: the write's own exchange
// succeeds, the read-back shows the difference and the write fails.
TEST_F(IteSessionTest, AVerifyThatFindsADifferenceFailsTheWrite) {
    // The corrupting simulator flips bit 0 of byte 0x1F4 as it is written, so the read-back
    // differs in exactly that one byte. The verify reports the address with five hex digits.
    for (const char* options : {"jig2=ITE,ite-corrupt=0x1F4", "jig3,ite-corrupt=0x1F4"}) {
        SCOPED_TRACE(options);
        open(options);
        applyZti();
        const Bytes image = iteImage(kIteFlash, 2);
        writeAllBytes(dir.file("image.bin"), image);
        write(dir.file("image.bin"));
        expectReport("Мы все записали. ", "WRITE complete.");
        expectReport("Проверка записи: флеш отличается от файла, адрес 0x001F4, байт: 1",
                     "Verify: the flash differs at 0x001F4 in 1 byte");
        EXPECT_FALSE(has(en(), "Verify: the flash matches the file."));
        EXPECT_EQ(outcome().kind, OutcomeKind::Failed);
        EXPECT_EQ(outcome().text(),
                  "verify: the flash read back differs at 0x001F4 in 1 byte from the image");
        EXPECT_EQ(hostBytes().back(), 'O');
        Bytes expected = image;
        expected[0x1F4] = static_cast<uint8_t>(expected[0x1F4] ^ 1);
        EXPECT_EQ(flash(), expected);
    }
}

// The read-back fails as a read does, named as the verify's step.
TEST_F(IteSessionTest, AVerifyThatCannotReadFailsTheWrite) {
    // Block 7 fails during the read-back, after the write itself has succeeded. The failure is
    // named as the verify's step.
    open("jig3,ite-bad-block=7");
    applyZti();
    writeAllBytes(dir.file("image.bin"), iteImage(kIteFlash, 4));
    write(dir.file("image.bin"));
    expectReport("Ошибка при чтении блока ->7", "ERROR reading block ->7");
    EXPECT_EQ(outcome().kind, OutcomeKind::Failed);
    EXPECT_EQ(outcome().step, "verify Block 7");
    EXPECT_EQ(hostBytes().back(), 'O');
    EXPECT_TRUE(ui.messages().empty()) << "no dump to speak of";
}

TEST_F(IteSessionTest, AShortImageLeavesTheRestErasedAndALongOneIsCut) {
    struct Case {
        size_t size;
        const char* count;
        const char* warning;
    } cases[] = {
        {65536, "65536", "65536 bytes shorter than the flash"},
        {262144, "0", "131072 bytes longer than the flash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        open("jig3");
        applyZti();
        // No FFh in the image itself, so that the count is the padding alone.
        Bytes image = iteImage(c.size, 3);
        std::replace(image.begin(), image.end(), uint8_t{0xFF}, uint8_t{0xFE});
        writeAllBytes(dir.file("image.bin"), image);
        write(dir.file("image.bin"));
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        // Expected flash: the image up to the flash size, then 0xFF for the rest.
        Bytes expected(image.begin(),
                       image.begin() + static_cast<long>(std::min(c.size, kIteFlash)));
        expected.resize(kIteFlash, 0xFF);
        EXPECT_EQ(flash(), expected);
        expectReport(std::string("Количество байт равных 0xFF в файле -> ") + c.count,
                     std::string("The number of bytes equal to the value of FFh -> ") + c.count);
        // Asked before the controller was touched, and answered Continue.
        EXPECT_TRUE(ui.messages().empty());
        const auto asked = confirmations();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(c.warning), std::string::npos) << asked[0];
    }
}

// Cancel, the question's default: nothing reaches the controller.
TEST_F(IteSessionTest, AWrongSizedImageCancelledChangesNothing) {
    open("jig3");
    applyZti();
    const Bytes before = flash();
    writeAllBytes(dir.file("small.bin"), iteImage(256, 1));
    // The queued false answers the size question with Cancel.
    ui.queueConfirm(false);
    write(dir.file("small.bin"));
    EXPECT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(hostBytes(), (Bytes{'B', 'O'}));
    EXPECT_EQ(flash(), before);
    expectReport("Запись отмененена пользователем. Все сворачиваем. (WR_DLG)",
                 "WRITE canceled by the user. all displace. (WR_DLG)");
    EXPECT_EQ(outcome().kind, OutcomeKind::Refused);
    EXPECT_NE(outcome().reason.find("small.bin is 256 bytes"), std::string::npos)
        << outcome().reason;
    EXPECT_NE(outcome().reason.find("nothing was changed"), std::string::npos) << outcome().reason;
}

TEST_F(IteSessionTest, AFileThatCannotBeWrittenNeverReachesTheController) {
    // Skipped where the platform cannot create a FIFO.
    ZJIG_SKIP_WITHOUT_FIFOS();
    open("jig3");
    const std::string empty = dir.file("empty.bin");
    // A file of zero bytes.
    writeAllBytes(empty, {});
    const std::string fifo = dir.file("pipe.bin");
    ASSERT_TRUE(test::makeFifo(fifo));
    struct Case {
        std::string path;
        std::string en;
    } cases[] = {
        {empty, "The file cannot be written: " + empty + ": the file is empty (WR_SIZE)"},
        {fifo, "The file cannot be written: " + fifo +
                   ": is a pipe (FIFO), not a regular file (WR_SIZE)"},
        {dir.path().string(), "The file cannot be written: " + dir.path().string() +
                                  ": is a directory, not a file (WR_SIZE)"},
        {dir.file("missing.bin"), "Error opening the file. (WR_OPN_DLG)"},
    };
    applyZti();
    const Bytes before = flash();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ui.clear();
        write(c.path);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        EXPECT_TRUE(has(en(), c.en)) << lastLine();
        // Each failure writes the same number of lines to both memos.
        EXPECT_EQ(ru().size(), en().size());
        // The identity, then the failure byte: not even the connect command.
        EXPECT_EQ(hostBytes(), (Bytes{'B', 'O'}));
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(outcome().kind, OutcomeKind::Refused);
        // The reason begins with the path followed by ": ".
        EXPECT_EQ(outcome().reason.rfind(c.path + ": ", 0), 0u) << outcome().reason;
    }
    EXPECT_EQ(flash(), before);
}

TEST_F(IteSessionTest, AWriteThatFailsSaysWhereAndEndsWithO) {
    const Bytes image = iteImage(kIteFlash, 9);
    struct Case {
        const char* options;
        std::string en;
        std::string ru;
        // What the flash holds afterwards: untouched, or erased with the
        // first `chunks` chunks written.
        bool untouched;
        size_t chunks;
        // The outcome: where and why, in English.
        std::string outcome;
    } cases[] = {
        {"jig3,ite-refuse-register=1",
         "ITE we do not respond, check the connection and settings. MB powered? (T001)",
         "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB запитана? "
         "(T001)",
         true, 0,
         "(T001): the ITE controller does not respond (the programmer answered 65h): check the "
         "cable, the pin settings sent by APPLY and that the board is powered; the flash is "
         "unchanged"},
        {"jig2=ITE,ite-refuse-register=17",
         "ITE we do not respond, check the connection and settings. MB powered? (T017)",
         "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB запитана? "
         "(T017)",
         false, 0,
         "(T017): the ITE controller does not respond (the programmer answered 65h): check the "
         "cable, the pin settings sent by APPLY and that the board is powered; the flash may be "
         "erased already"},
        {"jig3,ite-refuse-address", "Protocol error while sending addresses in a flash.",
         "Ошибка протокола при отправке адреса во флеш.", false, 0,
         "(Y): the programmer refused the write address (the programmer answered 65h); the "
         "flash is erased and nothing was written"},
        {"jig3,ite-refuse-chunk=3", "Error writing to flash or lost contact with ITE",
         "Ошибка записи во флеш или потеряна связь с ITE", false, 2,
         "Chunk 3: the programmer refused the chunk (the programmer answered 65h); the flash "
         "holds only the chunks before it"},
        {"jig2=ITE,ite-refuse-chunk=1024", "Error writing to flash or lost contact with ITE",
         "Ошибка записи во флеш или потеряна связь с ITE", false, 1023,
         "Chunk 1024: the programmer refused the chunk (the programmer answered 65h); the flash "
         "holds only the chunks before it"},
        {"jig3,ite=absent",
         "ITE we do not respond, check the connection and settings. MB powered? (Wxxx)",
         "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB запитана? "
         "(Wxxx)",
         true, 0,
         "(Wxxx): the ITE controller does not respond (the programmer answered 65h): check the "
         "cable, the pin settings sent by APPLY and that the board is powered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        applyZti();
        const Bytes before = flash();
        writeAllBytes(dir.file("image.bin"), image);
        write(dir.file("image.bin"));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        expectReport(c.ru, c.en);
        EXPECT_FALSE(has(en(), "WRITE complete."));
        EXPECT_EQ(hostBytes().back(), 'O');
        Bytes expected = before;
        // Unless untouched, the flash must be all 0xFF with the first chunks*128 image bytes
        // written. refuse-chunk=3 leaves 2 chunks, and refuse-chunk=1024 leaves everything but the
        // last 128 bytes.
        if (!c.untouched) {
            expected.assign(kIteFlash, 0xFF);
            std::copy_n(image.begin(), c.chunks * 128, expected.begin());
        }
        EXPECT_EQ(flash(), expected);
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(outcome().kind, OutcomeKind::Failed);
        EXPECT_EQ(outcome().text(), c.outcome);
    }
}

TEST_F(IteSessionTest, ASecondGenerationJigGoesOnWhateverItAnswersTheAddress) {
    open("jig2=ITE,ite-refuse-address");
    applyZti();
    const Bytes image = iteImage(kIteFlash, 1);
    writeAllBytes(dir.file("image.bin"), image);
    write(dir.file("image.bin"));
    // The chunks after a refused address are refused too: the JIG says so
    // on the first one.
    expectReport("Ошибка записи во флеш или потеряна связь с ITE",
                 "Error writing to flash or lost contact with ITE");
    const Bytes sent = hostBytes();
    const Bytes chunk = Bytes{'w'} + Bytes(image.begin(), image.begin() + 128);
    // The second generation did not notice the refused address, so the first chunk still went out
    // as 'w' plus 128 bytes without a prefix, and the JIG refused it.
    EXPECT_NE(std::search(sent.begin(), sent.end(), chunk.begin(), chunk.end()), sent.end());
}

TEST_F(IteSessionTest, SilenceAfterAChunkEndsWithinTheTimeout) {
    open("jig3,ite-silent-after-chunk=10", 300ms);
    applyZti();
    writeAllBytes(dir.file("image.bin"), iteImage(kIteFlash, 2));
    const auto start = std::chrono::steady_clock::now();
    write(dir.file("image.bin"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    expectReport("Кусок 11: программатор не ответил за 300 мс",
                 "Chunk 11: no answer from the programmer within 300 ms");
    expectReport("Ошибка записи во флеш или потеряна связь с ITE",
                 "Error writing to flash or lost contact with ITE");
    // Ten chunks are 1280 bytes, which is two full 512-byte steps of the third-generation speed
    // gauge.
    EXPECT_EQ(ui.gauge(kSpeedGauge), 10 * 128 / 512);
}

// --- while an operation runs ---

TEST_F(IteSessionTest, DuringAReadOtherPressesAreIgnoredAndExitThenClearsTheMemos) {
    // speed=real makes the read slow enough for the presses below to arrive while it runs.
    open("jig3,speed=real");
    applyZti();
    ui.queueFile(dir.file("slow.bin"));
    session->ITE_READ_BitBtnClick();
    ASSERT_TRUE(session->busy());
    // The worker reaches its blocks; the read takes its time on the wire.
    ASSERT_TRUE(waitUntil([&] { return has(ui.memoHistory(kEn), "READ, please wait ..."); }));
    ASSERT_TRUE(session->busy());
    for (const char* b : kFourButtons) EXPECT_EQ(ui.enabled(b), false) << b;
    // Line count before the ignored presses. EXIT is ignored too, so the main form TForm1 stays
    // hidden.
    const size_t lines = ui.memoHistory(kEn).size();
    session->ITE_READ_BitBtnClick();
    session->ITE_WRITE_BitBtnClick();
    session->ITE_EXIT_BitBtnClick();
    session->ITE_CHECK_CON_BitBtnClick();
    session->ITE_SETUP_BitBtnClick();
    EXPECT_FALSE(ui.visible("TForm1"));
    EXPECT_LE(ui.memoHistory(kEn).size(), lines + 1);  // at most the worker's own line
    finish();
    EXPECT_EQ(session->lastOperationSucceeded(), true);

    // Once the read has ended, EXIT works: both memos are emptied, the main form is shown and the
    // read gauge goes back to 0.
    session->ITE_EXIT_BitBtnClick();
    EXPECT_TRUE(ui.memo(kRu).empty());
    EXPECT_TRUE(ui.memo(kEn).empty());
    EXPECT_TRUE(ui.visible("TForm1"));
    EXPECT_EQ(ui.gauge(kReadGauge), 0);
}

// A stop at the very moment a block or chunk has been taken: the next one is
// not begun, and the failure byte follows the last whole one on the wire.
TEST_F(IteSessionTest, AStopNeverSplitsABlock) {
    // The read stops when the read gauge reaches 3, so three blocks are taken and Block 4 is never
    // begun. The write stops at speed step 2, which is 2*512/128 = 8 chunks, so Chunk 9 is never
    // begun.
    struct Case {
        bool write;
        int stopAtGauge;
        const char* stoppedAt;
        Bytes tail;  // the last command before 'O'
    } cases[] = {
        {false, 3, "Block 4", {'T', 'r'}}, {true, 2, "Chunk 9", {}},  // chunk 8, its data below
    };
    const Bytes image = iteImage(kIteFlash, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stoppedAt);
        open("jig3");
        applyZti();
        const char* gauge = c.write ? kSpeedGauge : kReadGauge;
        // The hook presses STOP from inside the gauge update, at the moment the chosen progress is
        // shown.
        ui.onGauge = [&](const std::string& g, int progress) {
            if (g == gauge && progress == c.stopAtGauge) session->ITE_STOP_BitBtnClick();
        };
        const std::string dump = dir.file("stopped.bin");
        if (c.write) {
            writeAllBytes(dir.file("image.bin"), image);
            write(dir.file("image.bin"));
        } else {
            read(dump);
        }
        ui.clearHooks();
        EXPECT_EQ(outcome().kind, OutcomeKind::Stopped);
        EXPECT_EQ(outcome().step, c.stoppedAt);
        const Bytes sent = hostBytes();
        // Ensures the wire is long enough for the tail slice below.
        ASSERT_GT(sent.size(), 1 + (c.write ? 130u : 2u));
        EXPECT_EQ(sent.back(), 'O');
        // For the write, the tail is chunk 8: 'T','w' followed by image bytes 7*128 up to 8*128.
        const Bytes tail =
            c.write ? Bytes{'T', 'w'} + Bytes(image.begin() + 7 * 128, image.begin() + 8 * 128)
                    : c.tail;
        EXPECT_EQ(Bytes(sent.end() - 1 - static_cast<long>(tail.size()), sent.end() - 1), tail);
        if (c.write) {
            const Bytes now = flash();
            EXPECT_EQ(Bytes(now.begin(), now.begin() + 8 * 128),
                      Bytes(image.begin(), image.begin() + 8 * 128));
            // The first byte after the 8 written chunks is still erased.
            EXPECT_EQ(now[8 * 128], 0xFF);
        } else {
            // Three 'r' bytes are expected: one block command for each of the three blocks taken.
            // The part file holds 3*256 = 768 bytes and no dump exists.
            EXPECT_EQ(std::count(sent.begin(), sent.end(), 'r'), 3);
            EXPECT_EQ(readAllBytes(dump + ".part").size(), 3u * 256);
            EXPECT_FALSE(std::filesystem::exists(dump));
        }
        expectReport(
            std::string(c.write ? "Кусок 9" : "Блок 4") + ": остановлено, программа закрывается",
            std::string(c.stoppedAt) + ": stopped, the program is closing");
        // A stop is reported as stopped, never as a read or write error.
        EXPECT_FALSE(has(en(), "ERROR reading block ->4"));
        EXPECT_FALSE(has(en(), "Error writing to flash or lost contact with ITE"));
    }
}

TEST_F(IteSessionTest, StoppingAReadSendsOAndLetsTheLinkGo) {
    open("jig3,speed=real");
    applyZti();
    ui.queueFile(dir.file("stopped.bin"));
    session->ITE_READ_BitBtnClick();
    ASSERT_TRUE(waitUntil([&] { return has(ui.memoHistory(kEn), "READ, please wait ..."); }));
    ASSERT_TRUE(session->busy());
    // shutdown returns only after the worker has ended: busy is false, 'O' is last on the wire and
    // the memo holds the stopped line.
    session->shutdown();
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    EXPECT_EQ(hostBytes().back(), 'O');
    const auto lines = en();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(": stopped, the program is closing") != std::string::npos;
    }));
}

}  // namespace
}  // namespace zjig::test
