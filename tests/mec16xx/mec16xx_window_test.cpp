// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx window's wiring in the desktop program: its controls and
// captions, presses and check boxes that reach the session, the erase's
// question, the status line, and STOP or a close while a press waits on the
// JIG, on the simulated JIG.
#include "mec16xx/mec16xx_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "base/modes.h"
#include "base/names.h"
#include "gui/event_wait.h"
#include "gui/gui_app.h"
#include "gui/gui_app_fixture.h"
#include "mec16xx/mec16xx_session.h"

namespace zjig::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class MecWindowTest : public test::GuiAppFixture {
  protected:
    // The program on one simulated JIG, with the MEC window open.
    void start(const std::string& options, std::optional<std::chrono::milliseconds> timeout = {}) {
        startApp({options}, timeout);
        app->port().setConfirmHandler([this](MessageKind, const std::string& text) {
            questions.push_back(text);
            return proceed;
        });
        ASSERT_TRUE(openMode(kModeMec));
    }
    bool settle() { return waitIdle(session()); }
    bool red(QWidget* w) const {
        const QColor c = w->palette().color(QPalette::Window);
        return c.red() > c.green();
    }
    // The buttons that start a press, and HELP: disabled while one runs.
    std::vector<QPushButton*> pressButtons() {
        Mec16Window& w = mec();
        return {w.checkButton(), w.readButton(), w.eraseButton(), w.writeButton(), w.helpButton()};
    }
    // The window thread's latency while the press waits. The window is put
    // on the test screen first: this window is wider than the offscreen
    // screen's 800 pixels, which would otherwise keep it from moving freely.
    std::chrono::milliseconds latency() {
        mec().move(10, 10);
        waitFor([&] { return mec().pos() == QPoint(10, 10); }, 1s);
        return eventLoopLatency(mec(), session());
    }
    std::vector<std::string> questions;
    bool proceed = true;
    Mec16Window& mec() { return *static_cast<Mec16Window*>(app->window(names::kMecWindow)); }
    Mec16Session& session() { return *static_cast<Mec16Session*>(app->session(names::kMecWindow)); }
};

TEST_F(MecWindowTest, ControlsCaptionsAndStandingNotes) {
    start("jig3");
    Mec16Window& w = mec();
    EXPECT_EQ(w.windowTitle(), "Read and Write MEC   19_03_17");
    EXPECT_EQ(w.size(), QSize(905 + kFlashPanelWidth, 590));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const struct {
        QWidget* widget;
        const char* name;
        const char* caption;
    } controls[] = {
        {w.checkButton(), "BitBtn_MEC16", "Check connect to MEC"},
        {w.bootLockLabel(), "Label_BootLock_MEC", "If Green - no Boot_Lock"},
        {w.fwpLabel(), "Label_MEC16_FWP", "If Green - Erase/Write allowed"},
        {w.readInfoBox(), "CheckBox_MEC16_RD", "Also need read INFO"},
        {w.readButton(), "BitBtn_RD_MEC16", "Read FLASH MEC "},
        {w.eraseInfoBox(), "CheckBox_erase_mec16", "Also need erase INFO"},
        {w.eraseButton(), "BitBtn_MEC16_ERASE", "Erase FLASH MEC16"},
        {w.writeInfoBox(), "CheckBox_write_mec16", "Also need write INFO"},
        {w.writeButton(), "BitBtn_MEC16_WRITE", "Write FLASH MEC16"},
        {w.exitButton(), "EXIT_MEC16", "STOP and EXIT"},
        {w.helpButton(), "BitBtn_MEC16_HELP", "HELP"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), c.name);
        const QString shown = qobject_cast<QAbstractButton*>(c.widget)
                                  ? qobject_cast<QAbstractButton*>(c.widget)->text()
                                  : qobject_cast<QLabel*>(c.widget)->text();
        EXPECT_EQ(shown, text(c.caption));
    }
    for (QCheckBox* box : {w.readInfoBox(), w.eraseInfoBox(), w.writeInfoBox()})
        EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(w.writeInfoBox()->isEnabled());
    // The write's safeguards, ticked from the start.
    EXPECT_EQ(w.eraseFirstBox()->objectName(), "CheckBox_erase_before_write_mec16");
    EXPECT_EQ(w.eraseFirstBox()->text(), "Erase before write");
    EXPECT_EQ(w.verifyBox()->objectName(), "CheckBox_verify_mec16");
    EXPECT_EQ(w.verifyBox()->text(), "Verify after write");
    EXPECT_TRUE(w.eraseFirstBox()->isChecked());
    EXPECT_TRUE(w.verifyBox()->isChecked());
    EXPECT_TRUE(w.statusLine()->isVisible());
    EXPECT_EQ(w.statusLine()->text(), "");
    EXPECT_EQ(w.bootLockShape()->objectName(), "Shape_BootLock_MEC");
    EXPECT_EQ(w.fwpShape()->objectName(), "Shape_FWP_MEC16");
    EXPECT_EQ(w.bootLockShape()->fill(), QColor(0, 0, 0));
    EXPECT_EQ(w.fwpShape()->fill(), QColor(0, 0, 0));
    EXPECT_EQ(w.memo()->objectName(), "Memo_MEC16");
    EXPECT_TRUE(w.memo()->isReadOnly());
    const QStringList notes = w.memo()->lines();
    ASSERT_EQ(notes.size(), 11);
    EXPECT_EQ(notes[0], text("Не готова запись INFO блока "));
    EXPECT_EQ(notes[4], "");
    EXPECT_EQ(notes[10], text("запись на тройку доделать!"));
    EXPECT_EQ(w.gauge()->objectName(), "CGauge_MEC16");
    EXPECT_EQ(w.gauge()->maximum(), 768);
}

TEST_F(MecWindowTest, PressesAndCheckBoxesReachTheSession) {
    start("jig3,mec-boot-lock");
    Mec16Window& w = mec();
    w.checkButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(w.bootLockShape()->fill(), QColor(255, 0, 0));
    EXPECT_EQ(w.fwpShape()->fill(), QColor(0, 255, 0));
    EXPECT_TRUE(w.memo()->lines().contains("ID from MEC -> 5A16 C307h"));

    w.helpButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.memo()->lines().contains("6-GND"); }));

    // "Also need read INFO" makes the read a main+INFO one.
    w.readInfoBox()->click();
    const fs::path dump = dir / "dump.bin";
    answers.push_back(dump.string());
    w.readButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(session().lastOperationSucceeded(), std::optional<bool>(true));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog, "SaveDialog_MEC16");
    EXPECT_EQ(dialogs[0].title, "Укажите имя файла для сохранения.");
    EXPECT_EQ(dialogs[0].filter, "BIN файл MEC16 (*.bin)|*.bin");
    EXPECT_TRUE(dialogs[0].confirmOverwrite);
    EXPECT_EQ(fs::file_size(dump), 198656u);
    ASSERT_TRUE(waitFor([&] { return w.gauge()->value() == 192; }));
    EXPECT_EQ(w.gauge()->barColor(), QColor(0, 255, 0));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(app->port().unknownNames().empty());

    w.exitButton()->click();
    ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w.isVisible(); }));
}

TEST_F(MecWindowTest, ClosingInTheMiddleOfAReadAsksThenStopsIt) {
    // The JIG falls silent after block 3; the user's time-out is far away.
    start("jig3,mec-stall-block=3", 10min);
    Mec16Window& w = mec();
    // The file exists: the stopped read leaves it and says where its blocks are.
    const fs::path dump = dir / "dump.bin";
    std::ofstream(dump) << "an earlier dump";
    answers.push_back(dump.string());
    w.readButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.gauge()->value() == 3; }));

    closeMidOperation(w, session());
    EXPECT_EQ(session().lastOperationSucceeded(), std::optional<bool>(false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("warning: ", 0), 0u);
    EXPECT_EQ(fs::file_size(dump.string() + ".part"), 3072u);
}

// An erase whose flash stays busy for ever: the window keeps repainting and
// moving, shows the lines as they come, keeps what would be refused
// disabled, and "STOP and EXIT" stops the erase; the close box does too.
TEST_F(MecWindowTest, StaysResponsiveDuringAnEraseThatNeverEndsAndStopActs) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "the close box" : "STOP and EXIT");
        app.reset();
        devices = DeviceList();
        questions.clear();
        start("jig3,mec-busy=never", 10min);
        Mec16Window& w = mec();
        w.eraseButton()->click();
        ASSERT_TRUE(waitFor(
            [&] { return w.memo()->lines().contains(text("Отправили команду стирания.")); }));
        ASSERT_EQ(questions.size(), 1u);
        for (QPushButton* b : pressButtons())
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w.exitButton()->isEnabled());
        EXPECT_TRUE(w.eraseFirstBox()->isEnabled());
        EXPECT_LT(latency(), 1000ms);

        if (closeBox) {
            closeMidOperation(w, session());
        } else {
            w.exitButton()->click();
            ASSERT_TRUE(settle());
            EXPECT_TRUE(w.isVisible());
        }
        const auto outcome = session().lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
        EXPECT_TRUE(w.memo()->lines().contains("User break erase ..."));
        EXPECT_FALSE(w.memo()->lines().contains(text("Стирание завершено успешно.")));
        EXPECT_EQ(w.statusLine()->text(), "erase stopped at Erase");
        EXPECT_TRUE(red(w.statusLine()));
        for (QPushButton* b : pressButtons()) EXPECT_TRUE(b->isEnabled());
    }
}

// A JIG that falls silent after the ID: the check waits on the first
// register, the window goes on, and the close box ends the check at once.
TEST_F(MecWindowTest, CheckOnAJigSilentAfterTheIdStaysResponsiveAndTheCloseBoxStopsIt) {
    start("jig3,mec-silent-after-id", 10min);
    Mec16Window& w = mec();
    w.checkButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.memo()->lines().contains("ID from MEC -> 5A16 C307h"); }));
    EXPECT_FALSE(w.checkButton()->isEnabled());
    EXPECT_LT(latency(), 1000ms);
    const auto start = std::chrono::steady_clock::now();
    closeMidOperation(w, session());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    const auto outcome = session().lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
    EXPECT_EQ(w.statusLine()->text(), "check stopped at REG FFFD00h read");
    EXPECT_TRUE(w.memo()->lines().contains("User break"));
}

// ERASE asks first: Cancel leaves the JIG untouched. The status line shows
// each press's outcome, green or red; a write whose read-back differs is red
// with the address.
TEST_F(MecWindowTest, TheEraseAsksAndTheStatusLineShowsEachOutcome) {
    start("jig3,mec-corrupt=0x1F4");
    Mec16Window& w = mec();
    proceed = false;
    w.eraseButton()->click();
    ASSERT_TRUE(settle());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "The main flash of the MEC16xx will be erased.\n\nErase it now?");
    EXPECT_EQ(w.statusLine()->text(),
              "erase not started: the erase was cancelled: nothing was changed");
    EXPECT_TRUE(red(w.statusLine()));
    EXPECT_TRUE(w.memo()->lines().endsWith(text("--> Каманда стирания отменена.")));

    proceed = true;
    w.checkButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(w.statusLine()->text(), "check: done");
    EXPECT_FALSE(red(w.statusLine()));

    // The write as it comes: erase first, then read back; the simulated
    // flash keeps one byte wrong.
    const fs::path image = dir / "image.bin";
    {
        std::ofstream out(image, std::ios::binary);
        for (int i = 0; i < 196608; ++i) out.put(static_cast<char>(i * 7));
    }
    answers.push_back(image.string());
    w.writeButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(w.statusLine()->text(),
              "write failed: verify: the flash differs at 0x001F4 in 1 byte from the image");
    EXPECT_TRUE(red(w.statusLine()));
    EXPECT_TRUE(
        w.memo()->lines().contains("Verify FLASH error: the flash differs at 0x001F4 in 1 byte"));
    EXPECT_TRUE(w.memo()->lines().contains(text("Стирание завершено успешно.")));

    // Unticked, the read-back is left out and the same write is "done".
    w.verifyBox()->click();
    answers.push_back(image.string());
    w.writeButton()->click();
    ASSERT_TRUE(settle());
    // The test image's halves are equal, which the status line warns of.
    EXPECT_TRUE(w.statusLine()->text().startsWith("write: done"))
        << w.statusLine()->text().toStdString();
}

// The window, with its title bar and frame, fits a 1366x768 laptop screen,
// and its layout fits the window, so no control is squeezed away.
TEST_F(MecWindowTest, FitsALaptopScreen) {
    start("jig3");
    Mec16Window& w = mec();
    const QSize needed = w.layout()->minimumSize();
    EXPECT_LE(needed.width(), w.width());
    EXPECT_LE(needed.height(), w.height());
    // Room for a title bar and a panel: at most about 1340x700 of client area.
    EXPECT_LE(w.width(), 1340);
    EXPECT_LE(w.height(), 700);
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (!child->isVisible() || child->objectName().isEmpty()) continue;
        const QRect inside = QRect(child->mapTo(&w, QPoint(0, 0)), child->size());
        EXPECT_TRUE(w.rect().contains(inside)) << child->objectName().toStdString();
    }
}

}  // namespace
}  // namespace zjig::gui
