// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX window in the desktop program on the simulated JIG: it stays
// responsive while a press waits on the JIG, its close box and EXIT stop a
// press, its status line shows how a press ended, its questions and buttons
// follow the press, and it fits a laptop's screen.
#include "kb901x_form/kb901x_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/modes.h"
#include "base/names.h"
#include "gui/event_wait.h"
#include "gui/gui_app.h"
#include "gui/gui_app_fixture.h"
#include "gui/qt_port.h"

namespace zjig::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kDatabase = "ZTB-200 demo board  KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=9\n";

class EneWindowTest : public test::GuiAppFixture {
  protected:
    // The program on one simulated JIG, the motherboard database in its folder.
    void start(const std::string& options,
               std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        std::ofstream(dir / "MB connection ENE.txt", std::ios::binary) << kDatabase;
        startApp({options}, timeout);
        ASSERT_TRUE(openMode(kModeEne));
    }
    Kb901xWindow& window() {
        return *static_cast<Kb901xWindow*>(app->window(names::kKb901xWindow));
    }
    ModeSession& session() { return *app->session(names::kKb901xWindow); }
    void settle() { ASSERT_TRUE(waitIdle(session())); }

    // What a user's pick does: the list takes its choice, then the event fires.
    static void pick(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // The board and an 18-pin cable chosen, "Apply settings" pressed; returns
    // once the press waits for the CPLD's answer to its first command.
    void applyAndWaitForTheCpld() {
        Kb901xWindow& w = window();
        pick(w.motherboards(), 0);
        pick(w.cables(), 0);
        w.applyButton()->click();
        ASSERT_TRUE(waitFor([&] {
            return w.memo()->lines().contains("Communication with programmer installed.");
        }));
    }
    bool statusIsRed() {
        const QColor c = window().statusLine()->palette().color(QPalette::Window);
        return c.red() > c.green();
    }
};

// "Apply settings" waits for a CPLD that never answers: the window repaints,
// moves and shows its memo meanwhile, the buttons that would be refused are
// disabled, and the close box stops the apply (after asking) and leaves.
TEST_F(EneWindowTest, StaysResponsiveDuringAStalledApplyAndTheCloseBoxStopsIt) {
    start("jig3,cpld=silent", 10min);
    Kb901xWindow& w = window();
    applyAndWaitForTheCpld();
    EXPECT_FALSE(w.applyButton()->isEnabled());
    EXPECT_FALSE(w.readButton()->isEnabled());
    EXPECT_FALSE(w.writeButton()->isEnabled());
    EXPECT_TRUE(w.exitButton()->isEnabled()) << "EXIT stops the apply, it does not do nothing";
    EXPECT_LT(eventLoopLatency(w, session()), 1000ms);

    closeMidOperation(w, session());
    const auto outcome = session().lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
    EXPECT_EQ(w.statusLine()->text(), "apply stopped at (RESET_ALTERA)");
    EXPECT_TRUE(statusIsRed());
    EXPECT_TRUE(w.applyButton()->isEnabled());
    EXPECT_TRUE(w.readButton()->isEnabled());
    EXPECT_TRUE(w.writeButton()->isEnabled());
}

// EXIT during the apply is the close box: it asks, then stops and leaves.
TEST_F(EneWindowTest, ExitDuringAnApplyAsksThenStopsIt) {
    start("jig3,cpld=silent", 10min);
    Kb901xWindow& w = window();
    applyAndWaitForTheCpld();
    int asked = 0;
    w.confirmStop = [&] {
        ++asked;
        return true;
    };
    w.exitButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(session().busy());
    EXPECT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w.isVisible(); }));
    EXPECT_EQ(session().lastOutcome()->kind, OutcomeKind::Stopped);
}

TEST_F(EneWindowTest, StatusLineShowsTheOutcomeInGreenOrRed) {
    start("jig3,ene-corrupt=4660");
    Kb901xWindow& w = window();
    answers.push_back((dir / "flash.bin").string());
    w.readButton()->click();
    settle();
    EXPECT_EQ(w.statusLine()->text(), "read: done");
    EXPECT_FALSE(statusIsRed());

    // The flash takes the image with one byte wrong: the verification fails.
    answers.push_back((dir / "flash.bin").string());
    w.writeButton()->click();
    settle();
    EXPECT_EQ(w.statusLine()->text(),
              "write failed: Verification, Block 19 of 512: the flash differs at 0x01234 in 1 "
              "byte of this block (the read-back stops at the first block that differs)");
    EXPECT_TRUE(statusIsRed());
    EXPECT_TRUE(w.memo()->lines().contains("!!! Data is written incorrectly !!! "));
}

// An image of another size is asked about before the flash is touched;
// Cancel (the default) leaves it alone.
TEST_F(EneWindowTest, AnImageOfAnotherSizeIsAskedAboutFirst) {
    start("jig3");
    Kb901xWindow& w = window();
    const fs::path image = dir / "short.bin";
    std::ofstream(image, std::ios::binary) << std::string(300, 'x');
    std::vector<std::string> questions;
    app->port().setConfirmHandler([&](MessageKind kind, const std::string& text) {
        EXPECT_EQ(kind, MessageKind::Warning);
        questions.push_back(text);
        return false;
    });
    answers.push_back(image.string());
    w.writeButton()->click();
    settle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("short.bin is 300 bytes, 130772 bytes shorter than the flash"),
              std::string::npos)
        << questions[0];
    EXPECT_EQ(w.memo()->lines().last(), "Write operation is interrupted.");
    EXPECT_FALSE(w.memo()->lines().contains("There is a writing KB90XX..."));
    EXPECT_TRUE(w.statusLine()->text().startsWith("write not started: "));
    EXPECT_TRUE(w.statusLine()->text().endsWith("The write was cancelled; nothing was changed."));
    EXPECT_TRUE(statusIsRed());
}

// A second-generation JIG has no CPLD routing: the shell disables the apply
// button, and a press does not enable it behind the shell's back.
TEST_F(EneWindowTest, APressLeavesTheApplyButtonAsTheShellSetIt) {
    start("jig2");
    Kb901xWindow& w = window();
    ASSERT_FALSE(w.applyButton()->isEnabled());
    w.readButton()->click();  // the save dialog is cancelled
    settle();
    EXPECT_EQ(w.statusLine()->text(), "read not started: no file chosen");
    EXPECT_FALSE(w.applyButton()->isEnabled());
    EXPECT_TRUE(w.readButton()->isEnabled());
}

// After EXIT and Start again nothing looks chosen whose routing is gone.
TEST_F(EneWindowTest, ExitClearsTheChoicesWithTheRouting) {
    start("jig3,ene-ffc=1:2:3:4:9");
    Kb901xWindow& w = window();
    pick(w.motherboards(), 0);
    pick(w.cables(), 0);
    w.pin1Box()->click();  // a cable turned over
    w.applyButton()->click();
    settle();
    ASSERT_EQ(w.statusLine()->text(), "apply: done");
    w.exitButton()->click();
    settle();
    ASSERT_TRUE(openMode(kModeEne));
    EXPECT_EQ(w.motherboards()->currentIndex(), -1);
    EXPECT_EQ(w.motherboards()->placeholderText(), "Select MB");
    EXPECT_EQ(w.cables()->currentIndex(), -1);
    EXPECT_TRUE(w.pin1Box()->isChecked());
    EXPECT_EQ(w.resultLabel()->text(), "");
}

// The whole window, title bar and a panel included, fits a 1366x768 laptop.
TEST_F(EneWindowTest, FitsALaptopScreen) {
    start("jig3");
    Kb901xWindow& w = window();
    EXPECT_LE(w.width(), 1340);
    EXPECT_LE(w.height(), 700);
    EXPECT_LE(w.minimumSizeHint().width(), 1340);
    EXPECT_LE(w.minimumSizeHint().height(), 700);
}

}  // namespace
}  // namespace zjig::gui
