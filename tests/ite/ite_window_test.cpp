// SPDX-License-Identifier: GPL-3.0-or-later
// The ITE window's wiring in the desktop program on the simulated JIG: its
// controls, captions and colours, both memos and their switch, and presses
// and choices that reach the session.
#include "ite/ite_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <filesystem>
#include <fstream>

#include "base/modes.h"
#include "gui/event_wait.h"
#include "gui/gui_app.h"
#include "gui/gui_app_fixture.h"
#include "ite/ite_controls.h"
#include "ite_test_support.h"
#include "support/temp_dir.h"

namespace zjig::gui {
namespace {

using namespace std::chrono_literals;
using ite::IteSignal;
namespace fs = std::filesystem;

class IteWindowTest : public test::GuiAppFixture {
  protected:
    void SetUp() override {
        GuiAppFixture::SetUp();
        std::ofstream(dir / "MB connection ITE.txt", std::ios::binary) << zjig::test::kIteDatabase;
    }
    void start(const std::string& options,
               std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        startApp({options}, timeout);
    }
    bool openIte() { return openMode(kModeIte); }
    IteWindow& window() { return *static_cast<IteWindow*>(app->window(names::kIteWindow)); }
    IteSession& session() { return static_cast<IteSession&>(*app->session(names::kIteWindow)); }
    bool memoHas(MemoBox* memo, const char* line) {
        return processEventsUntil([&] { return memo->lines().contains(QString::fromUtf8(line)); },
                                  20s);
    }
    // The first record chosen and APPLY pressed, as a technician starts.
    void applyZti() {
        IteWindow& w = window();
        emit w.motherboards()->activated(1);
        w.applyButton()->click();
        ASSERT_TRUE(memoHas(w.memoRu(), "Настройки все отправлены."));
        ASSERT_TRUE(waitIdle(session()));
    }
    QString status() { return window().statusLine()->text(); }
    bool statusIsRed() {
        const QColor c = window().statusLine()->palette().color(QPalette::Window);
        return c.red() > c.green();
    }
};

TEST_F(IteWindowTest, ControlsCaptionsAndColours) {
    start("jig3");
    IteWindow& w = window();
    EXPECT_EQ(w.windowTitle(), "ITE 14_03_2017");
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(w.motherboards()->objectName(), "ITE_ComboBox_MB_SWITCH");
    EXPECT_EQ(w.motherboards()->count(), 5);
    EXPECT_EQ(w.motherboards()->itemText(1), zjig::test::kZtiRecord);
    EXPECT_EQ(w.motherboards()->currentText(), "Please select MOTHERBOARD");
    EXPECT_TRUE(w.cableBox()->isChecked());
    EXPECT_FALSE(w.cableBox()->isEnabled());
    EXPECT_EQ(w.pinFrame()->title(), "Pin ITE mcu -> pin keyboard connector");
    EXPECT_EQ(w.label(IteSignal::STB)->text(), "STB# (58 KSI0) WR/RD 0/1");
    EXPECT_EQ(w.label(IteSignal::STB)->objectName(), "Label9");
    EXPECT_EQ(w.label(IteSignal::STB)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w.label(IteSignal::PD3)->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(w.label(IteSignal::BUSY)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QComboBox* busy = w.dropDown(IteSignal::BUSY);
    EXPECT_EQ(busy->objectName(), "ComboBox13");
    EXPECT_TRUE(busy->isEditable());
    EXPECT_EQ(busy->lineEdit()->maxLength(), 2);
    EXPECT_EQ(busy->count(), 33);
    EXPECT_EQ(busy->currentText(), "NC");
    EXPECT_EQ(w.applyButton()->text(), "APPLY");
    EXPECT_EQ(w.stopButton()->objectName(), "ITE_STOP_BitBtn");
    EXPECT_EQ(w.stopButton()->text(), "STOP");
    EXPECT_FALSE(w.stopButton()->isEnabled());
    EXPECT_EQ(w.verifyBox()->objectName(), "ITE_VERIFY_CheckBox");
    EXPECT_EQ(w.verifyBox()->text(), "Verify after write");
    EXPECT_TRUE(w.verifyBox()->isChecked());
    EXPECT_EQ(w.checkButton()->text(), "Check connection");
    EXPECT_EQ(w.exitButton()->objectName(), "ITE_EXIT_BitBtn");
    EXPECT_TRUE(w.languageBox()->isChecked());
    EXPECT_EQ(w.memoRu()->lines().size(), 17);
    EXPECT_EQ(w.memoEng()->lines().size(), 15);
    EXPECT_EQ(w.readGauge()->maximum(), 512);
    EXPECT_EQ(w.speedGauge()->maximum(), 256);
    EXPECT_EQ(w.speedGauge()->barColor(), QColor(255, 255, 0));
}

TEST_F(IteWindowTest, ChoicesAndPressesReachTheSession) {
    start("jig3");
    ASSERT_TRUE(openIte());
    IteWindow& w = window();
    EXPECT_TRUE(w.memoRu()->isVisible());
    EXPECT_FALSE(w.memoEng()->isVisible());

    emit w.motherboards()->activated(1);
    ASSERT_TRUE(processEventsUntil(
        [&] { return w.dropDown(IteSignal::INIT)->currentText() == "22"; }, 20s));
    EXPECT_TRUE(w.cableBox()->isEnabled());
    // The user types a contact: the session takes it as that drop-down's.
    emit w.dropDown(IteSignal::KSI5)->lineEdit()->textEdited("x");
    EXPECT_FALSE(session().selection()[static_cast<size_t>(IteSignal::KSI5)]);
    emit w.dropDown(IteSignal::KSI5)->lineEdit()->textEdited("25");
    EXPECT_EQ(session().selection()[static_cast<size_t>(IteSignal::KSI5)], 25);

    w.applyButton()->click();
    EXPECT_TRUE(memoHas(w.memoRu(), "Настройки все отправлены."));
    ASSERT_TRUE(waitIdle(session()));
    w.languageBox()->click();
    ASSERT_TRUE(processEventsUntil(
        [&] { return w.memoEng()->isVisible() && !w.memoRu()->isVisible(); }, 20s));
    EXPECT_TRUE(memoHas(w.memoEng(), "All settings sent."));

    answers.push_back((dir / "dump.bin").string());
    w.readButton()->click();
    EXPECT_TRUE(memoHas(w.memoEng(), "Reading complete. "));
    ASSERT_TRUE(
        processEventsUntil([&] { return !session().busy() && w.exitButton()->isEnabled(); }, 20s));
    EXPECT_EQ(w.readGauge()->value(), 512);
    EXPECT_EQ(fs::file_size(dir / "dump.bin"), zjig::test::kIteFlash);

    w.exitButton()->click();
    ASSERT_TRUE(
        processEventsUntil([&] { return !w.isVisible() && app->mainWindow().isVisible(); }, 20s));
    EXPECT_TRUE(w.memoRu()->lines().isEmpty());
    EXPECT_TRUE(w.memoEng()->lines().isEmpty());
}

// A close during a read asks first; on yes the read stops at the next block
// boundary (a block whose command is out is taken whole), leaves an earlier
// dump alone and says where the blocks read are.
TEST_F(IteWindowTest, ClosingDuringAReadStopsItOnlyWhenTheUserSaysSo) {
    start("jig3,speed=real");
    ASSERT_TRUE(openIte());
    IteWindow& w = window();
    emit w.motherboards()->activated(1);
    w.applyButton()->click();
    ASSERT_TRUE(memoHas(w.memoEng(), "All settings sent."));
    ASSERT_TRUE(waitIdle(session()));
    // An earlier dump the stopped read must leave alone.
    std::ofstream(dir / "dump.bin", std::ios::binary) << "earlier dump";
    answers.push_back((dir / "dump.bin").string());
    // The close comes the moment the gauge shows the second block, while
    // the JIG sends the rest.
    bool closed = false;
    const auto watch =
        QObject::connect(w.readGauge(), &QProgressBar::valueChanged, &w, [&](int value) {
            if (closed || value < 2) return;
            closed = true;
            EXPECT_FALSE(w.exitButton()->isEnabled());
            EXPECT_FALSE(w.readButton()->isEnabled());
            EXPECT_FALSE(w.writeButton()->isEnabled());
            w.exitButton()->click();  // disabled, and refused while a press runs anyway
            EXPECT_TRUE(w.isVisible());
            closeMidOperation(w, session());
        });
    w.readButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return closed; }, 30s));
    QObject::disconnect(watch);
    EXPECT_FALSE(session().busy());
    const auto outcome = session().lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
    EXPECT_TRUE(status().startsWith("read stopped at Block ")) << status().toStdString();
    EXPECT_TRUE(statusIsRed());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("warning: The read did not finish; ", 0), 0u) << messages[0];
    EXPECT_EQ(zjig::test::readFile((dir / "dump.bin").string()), "earlier dump");
    const auto part = fs::file_size(dir / "dump.bin.part");
    EXPECT_EQ(part % 256, 0u) << "whole blocks only";
    EXPECT_GE(part, 2u * 256);
}

// The short presses wait on the JIG on the worker: while the JIG is stalled
// the window repaints and moves, the buttons that would be refused are
// disabled, and STOP or the close box ends the press.
TEST_F(IteWindowTest, StaysResponsiveDuringAStalledCheckOrApplyAndStopActs) {
    struct Case {
        const char* options;
        bool check;
        bool byClose;  // the close box, else STOP
        const char* waitingLine;
        const char* status;
    } cases[] = {
        {"jig3,ite-silent-connect", true, true,
         "Теперь, как можно быстрее, подключите адаптер (5 сек) ! ", "check stopped at (00)"},
        {"jig3,ite-silent-setup", false, false, "Отправляем настройки под MB.",
         "apply stopped at (SETUP)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        app.reset();
        devices = DeviceList();
        // Only the stop can end the wait.
        start(c.options, std::chrono::minutes(10));
        ASSERT_TRUE(openIte());
        IteWindow& w = window();
        emit w.motherboards()->activated(1);
        if (c.check) {
            // The JIG takes the connect command and never answers it.
            w.checkButton()->click();
        } else {
            w.applyButton()->click();
        }
        ASSERT_TRUE(memoHas(w.memoRu(), c.waitingLine));
        for (QPushButton* b : {w.applyButton(), w.checkButton(), w.readButton(), w.writeButton()})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w.stopButton()->isEnabled());
        // The test screen (800x600) is smaller than a laptop's: centred, the
        // window starts left of it, where a move is not taken as asked.
        w.move(10, 10);
        EXPECT_LT(eventLoopLatency(w, session()), 1000ms);

        if (c.byClose) {
            closeMidOperation(w, session());
        } else {
            const auto start = std::chrono::steady_clock::now();
            w.stopButton()->click();
            ASSERT_TRUE(waitIdle(session()));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            EXPECT_TRUE(w.isVisible());
        }
        const auto outcome = session().lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(statusIsRed());
        EXPECT_FALSE(w.stopButton()->isEnabled());
        EXPECT_TRUE(w.checkButton()->isEnabled());
    }
}

// A write that the read-back finds wrong ends red with where it differs;
// with "Verify after write" unticked the write's own exchange decides.
TEST_F(IteWindowTest, StatusLineShowsAFailedVerifyInRedAndTheVerifyBoxLeavesItOut) {
    start("jig3,ite-corrupt=500");
    ASSERT_TRUE(openIte());
    applyZti();
    IteWindow& w = window();
    EXPECT_EQ(status(), "apply: done");
    EXPECT_FALSE(statusIsRed());
    const fs::path image = dir / "image.bin";
    zjig::test::writeAllBytes(image.string(), zjig::test::iteImage(zjig::test::kIteFlash, 3));

    answers.push_back(image.string());
    w.writeButton()->click();
    ASSERT_TRUE(waitIdle(session()));
    EXPECT_TRUE(memoHas(w.memoRu(),
                        "Проверка записи: флеш отличается от файла, адрес 0x001F4, "
                        "байт: 1"));
    EXPECT_EQ(status(),
              "write failed: verify: the flash read back differs at 0x001F4 in 1 byte from the "
              "image");
    EXPECT_TRUE(statusIsRed());

    w.verifyBox()->click();
    EXPECT_FALSE(session().verifyAfterWrite());
    answers.push_back(image.string());
    w.writeButton()->click();
    ASSERT_TRUE(waitIdle(session()));
    EXPECT_EQ(status(), "write: done");
    EXPECT_FALSE(statusIsRed());
}

// A wrong-sized image is asked about first, Cancel the default: the
// controller is not touched and the status line says why.
TEST_F(IteWindowTest, AWrongSizedImageIsAskedAboutBeforeTheWrite) {
    start("jig3");
    ASSERT_TRUE(openIte());
    applyZti();
    std::vector<std::string> asked;
    app->port().setConfirmHandler([&](MessageKind, const std::string& text) {
        asked.push_back(text);
        return false;
    });
    const fs::path image = dir / "small.bin";
    zjig::test::writeAllBytes(image.string(), zjig::test::iteImage(256, 1));
    answers.push_back(image.string());
    window().writeButton()->click();
    ASSERT_TRUE(waitIdle(session()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("131072 bytes"), std::string::npos) << asked[0];
    EXPECT_TRUE(
        memoHas(window().memoRu(), "Запись отмененена пользователем. Все сворачиваем. (WR_DLG)"));
    EXPECT_TRUE(status().startsWith("write not started: " + QString::fromStdString(image.string()) +
                                    " is 256 bytes"))
        << status().toStdString();
    EXPECT_TRUE(status().endsWith("nothing was changed.")) << status().toStdString();
    EXPECT_TRUE(statusIsRed());
}

// The window and its frame fit a 1366x768 laptop screen with room for the
// title bar and a panel, and every control keeps its place in it.
TEST_F(IteWindowTest, FitsALaptopScreen) {
    start("jig3");
    ASSERT_TRUE(openIte());
    IteWindow& w = window();
    const QSize least = w.minimumSizeHint();
    EXPECT_LE(least.width(), 1340);
    EXPECT_LE(least.height(), 700);
    EXPECT_LE(w.width(), 1340);
    EXPECT_LE(w.height(), 700);
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.motherboards(), w.cableBox(), w.pinFrame(), w.applyButton(), w.checkButton(),
             w.readButton(), w.writeButton(), w.stopButton(), w.exitButton(), w.verifyBox(),
             w.languageBox(), w.memoRu(), w.readGauge(), w.speedGauge(), w.statusLine()}) {
        SCOPED_TRACE(c->objectName().toStdString());
        EXPECT_TRUE(c->isVisible());
        EXPECT_TRUE(w.rect().contains(QRect(c->mapTo(&w, QPoint(0, 0)), c->size())));
    }
}

}  // namespace
}  // namespace zjig::gui
