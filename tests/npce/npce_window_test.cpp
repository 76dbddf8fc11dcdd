// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI window's wiring: its frame, controls and captions, presses
// that reach the session, the dialogs it asks, and a close during a read.
#include "npce/npce_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "base/modes.h"
#include "gui/event_wait.h"
#include "gui/gui_app.h"
#include "gui/gui_app_fixture.h"
#include "support/temp_dir.h"

namespace zjig::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class NpceWindowTest : public test::GuiAppFixture {
  protected:
    void startApp(const std::string& simOptions,
                  std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        GuiAppFixture::startApp({simOptions}, timeout);
        ASSERT_TRUE(openMode(kModeNpce));
    }

    NpceWindow& npce() { return *static_cast<NpceWindow*>(app->window(names::kNpceWindow)); }
    ModeSession& session() { return *app->session(names::kNpceWindow); }
};

TEST_F(NpceWindowTest, FrameControlsAndCaptions) {
    startApp("jig3");
    NpceWindow& w = npce();
    EXPECT_EQ(w.windowTitle(), "NPCE288N/388N 02_02_2017");
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    struct Button {
        QPushButton* button;
        const char* name;
        const char* caption;
    } buttons[] = {{w.readButton(), "NPCE_READ", "Nuvoton_READ"},
                   {w.writeButton(), "NPCE_WRITE", "Nuvoton_WRITE"},
                   {w.exitButton(), "EXIT_NPCE", "EXIT"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->objectName(), b.name);
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_TRUE(b.button->isEnabled()) << b.name;
    }
    const QColor readText = w.readButton()->palette().color(QPalette::ButtonText);
    EXPECT_GT(readText.green(), 100);
    EXPECT_EQ(readText.red(), 0);
    EXPECT_EQ(w.writeButton()->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(w.memo()->objectName(), "NPCE_Memo");
    EXPECT_TRUE(w.memo()->isReadOnly());
    EXPECT_EQ(w.gauge()->objectName(), "CGauge_NPCE");
    EXPECT_EQ(w.gauge()->maximum(), 512);
    EXPECT_TRUE(w.gauge()->font().bold());
    EXPECT_GT(w.gauge()->font().pointSizeF(), w.memo()->font().pointSizeF());

    w.exitButton()->click();
    EXPECT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w.isVisible(); }));
}

TEST_F(NpceWindowTest, ReadAndWriteThroughTheWindow) {
    startApp("jig3");
    NpceWindow& w = npce();
    const fs::path dump = dir / "flash.bin";
    answers.push_back(dump.string());
    w.readButton()->click();
    ASSERT_TRUE(waitFor([&] { return session().lastOperationSucceeded().has_value(); }));
    ASSERT_TRUE(
        waitFor([&] { return w.exitButton()->isEnabled() && w.writeButton()->isEnabled(); }));
    EXPECT_EQ(session().lastOperationSucceeded(), std::optional<bool>(true));
    EXPECT_EQ(fs::file_size(dump), 131072u);
    EXPECT_EQ(w.gauge()->value(), 512);
    EXPECT_EQ(w.gauge()->barColor(), QColor(0, 255, 0));

    answers.push_back(dump.string());
    w.writeButton()->click();
    ASSERT_TRUE(waitFor([&] { return session().lastOperationSucceeded().has_value(); }));
    ASSERT_TRUE(
        waitFor([&] { return w.exitButton()->isEnabled() && w.readButton()->isEnabled(); }));
    EXPECT_EQ(session().lastOperationSucceeded(), std::optional<bool>(true));
    ASSERT_TRUE(waitFor(
        [&] { return w.memo()->lines().contains("Nuvoton chip is programmed succesfully!"); }));
    EXPECT_EQ(w.gauge()->barColor(), QColor(255, 255, 0));

    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].dialog, "SaveDialog_NPCE");
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].title, "Save file");
    EXPECT_EQ(dialogs[0].filter, "BIN file NPCE (*.bin)|*.bin");
    EXPECT_EQ(dialogs[0].defaultExt, ".bin");
    EXPECT_EQ(dialogs[0].initialName, "NPCE_");
    EXPECT_TRUE(dialogs[0].confirmOverwrite);
    EXPECT_EQ(dialogs[1].dialog, "OpenDialog_NPCE");
    EXPECT_FALSE(dialogs[1].save);
    EXPECT_EQ(dialogs[1].title, "Read file");
    EXPECT_EQ(dialogs[1].filter, "BIN file NPCE (*.bin)|*.bin|other|*.*");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(app->port().unknownNames().empty());
}

TEST_F(NpceWindowTest, CloseDuringAReadAsksBeforeStoppingIt) {
    // The JIG stops sending after a few blocks; the user's time-out is far away.
    startApp("jig3,npce-stall-block=3", std::chrono::minutes(10));
    NpceWindow& w = npce();
    // An earlier dump the stopped read must leave alone.
    zjig::test::writeFile((dir / "flash.bin").string(), "earlier dump");
    answers.push_back((dir / "flash.bin").string());
    w.readButton()->click();
    ASSERT_TRUE(waitFor([&] { return session().busy() && !w.exitButton()->isEnabled(); }));
    EXPECT_FALSE(w.writeButton()->isEnabled());
    EXPECT_FALSE(w.readButton()->isEnabled()) << "a second press would be refused";
    // Block 3 has come; the JIG is silent from here on.
    ASSERT_TRUE(waitFor([&] { return w.gauge()->value() == 6; }));

    // The stopped read ends by saying where its blocks are, a dialog its
    // worker waits on: the close answers it rather than wait for the worker.
    closeMidOperation(w, session());
    EXPECT_EQ(session().lastOperationSucceeded(), std::optional<bool>(false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("warning: The read did not finish; ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("flash.bin.part"), std::string::npos) << messages[0];
    EXPECT_EQ(zjig::test::readFile((dir / "flash.bin").string()), "earlier dump");
    EXPECT_EQ(fs::file_size(dir / "flash.bin.part") % 512, 0u);
    EXPECT_EQ(w.statusLine()->text(), "read stopped at Block 4 of 256");
}

// The erase and the blank check ran inside the press on the window thread;
// now they wait on the worker. While they wait on a JIG that has stalled the
// window repaints and moves, READ, WRITE and EXIT are disabled, and the
// close box asks, then stops the write and leaves.
TEST_F(NpceWindowTest, StaysResponsiveDuringAStalledEraseOrBlankCheckAndTheCloseBoxStopsIt) {
    struct Case {
        const char* options;
        const char* waitingLine;
        const char* status;
    } cases[] = {
        {"jig3,npce-stall-erase", "Erase ...", "write stopped at Erase"},
        {"jig3,npce-stall-clear", "Check clear data ...", "write stopped at Check clear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        app.reset();
        devices = DeviceList();
        startApp(c.options, std::chrono::minutes(10));
        NpceWindow& w = npce();
        const fs::path image = dir / "image.bin";
        zjig::test::writeFile(image.string(), std::string(131072, '\x5A'));
        answers.push_back(image.string());
        w.writeButton()->click();
        ASSERT_TRUE(waitFor([&] {
            return w.memo()->lines().contains(c.waitingLine) && !w.exitButton()->isEnabled();
        }));
        EXPECT_FALSE(w.readButton()->isEnabled());
        EXPECT_FALSE(w.writeButton()->isEnabled());
        EXPECT_FALSE(w.exitButton()->isEnabled());
        EXPECT_LT(eventLoopLatency(w, session()), 1000ms);

        closeMidOperation(w, session());
        const auto outcome = session().lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
        EXPECT_EQ(w.statusLine()->text(), c.status);
        EXPECT_TRUE(w.readButton()->isEnabled());
        EXPECT_TRUE(w.writeButton()->isEnabled());
        EXPECT_TRUE(w.exitButton()->isEnabled());
    }
}

// An image of the wrong size: the real question comes before the erase,
// with Cancel the default; Cancel writes nothing and the status line says so
// in red. A write that verifies says so in green.
TEST_F(NpceWindowTest, WrongSizeImageIsAskedAboutAndTheStatusLineShowsTheOutcome) {
    startApp("jig3");
    NpceWindow& w = npce();
    const fs::path small = dir / "small.bin";
    zjig::test::writeFile(small.string(), std::string(256, '\x11'));
    // The question is answered with its default button once it is up.
    QString question, defaultButton;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        answer.stop();
        question = box->text();
        QPushButton* chosen = box->defaultButton();
        if (!chosen) return box->reject();
        defaultButton = chosen->text();
        chosen->click();
    });
    answer.start(10);
    answers.push_back(small.string());
    w.writeButton()->click();
    ASSERT_TRUE(waitIdle(session()));
    EXPECT_TRUE(question.startsWith(QString::fromStdString(small.string()) +
                                    " is 256 bytes, 130816 bytes shorter than the flash"))
        << question.toStdString();
    EXPECT_EQ(defaultButton, "Cancel");
    EXPECT_EQ(session().lastOutcome()->kind, OutcomeKind::Refused);
    EXPECT_FALSE(w.memo()->lines().contains("Erase ..."));
    EXPECT_TRUE(w.statusLine()->text().startsWith("write not started: "))
        << w.statusLine()->text().toStdString();
    const QColor bad = w.statusLine()->palette().color(QPalette::Window);
    EXPECT_GT(bad.red(), bad.green());

    const fs::path whole = dir / "whole.bin";
    zjig::test::writeFile(whole.string(), std::string(131072, '\x22'));
    answers.push_back(whole.string());
    w.writeButton()->click();
    ASSERT_TRUE(waitIdle(session()));
    // Done, and the image's one repeated byte is named where it is seen first.
    EXPECT_EQ(w.statusLine()->text(),
              "write: done (warning: the image holds one byte repeated (every byte 22h))");
    // Amber, not green: done, with a warning to read.
    const QColor warned = w.statusLine()->palette().color(QPalette::Window);
    EXPECT_GT(warned.red(), warned.blue());
    EXPECT_GT(warned.green(), warned.blue());
    EXPECT_GT(warned.red(), warned.green());
}

// The whole frame fits a 1366x768 laptop screen with room for a title bar
// and a panel.
TEST_F(NpceWindowTest, FitsASmallLaptopScreen) {
    startApp("jig3");
    NpceWindow& w = npce();
    EXPECT_LE(w.frameGeometry().width(), 1340);
    EXPECT_LE(w.frameGeometry().height(), 700);
    EXPECT_TRUE(w.statusLine()->isVisible());
}

}  // namespace
}  // namespace zjig::gui
