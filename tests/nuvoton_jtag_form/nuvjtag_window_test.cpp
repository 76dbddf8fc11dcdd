// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton JTAG window's wiring in the desktop program: its controls,
// captions and first state, its fit on a laptop screen, presses that reach
// the session through the steps of the memo on the simulated JIG, a window
// that stays alive while the JIG stalls, and EXIT as the stop.
#include "nuvoton_jtag_form/nuvjtag_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <filesystem>

#include "base/modes.h"
#include "gui/event_wait.h"
#include "gui/flash_map.h"
#include "gui/gui_app_fixture.h"
#include "support/temp_dir.h"

namespace zjig::gui {
namespace {

using namespace std::chrono_literals;

class NuvWindowTest : public test::GuiAppFixture {
  protected:
    void SetUp() override {
        GuiAppFixture::SetUp();
        firmwareDir = ZJIG_SIM_FIRMWARE_DIR;
        startApp({"jig3"});
    }

    NuvotonJtagWindow& window() {
        return *static_cast<NuvotonJtagWindow*>(app->window(names::kNuvotonJtagWindow));
    }
    ModeSession& session() { return *app->session(names::kNuvotonJtagWindow); }
    bool waitFor(const std::function<bool()>& done) { return processEventsUntil(done, 30s); }
    bool settled() { return waitIdle(session()); }

    // "Send settings", then "Check connect to Nuvoton" with the default script.
    void settingsAndCheck() {
        NuvotonJtagWindow& w = window();
        w.settingsButton()->click();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(w.connectButton()->isEnabled());
        w.connectButton()->click();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(w.readButton()->isEnabled());
    }

    // EXIT while the JIG works: the user is asked, says yes, and the work
    // stops; the window then leaves as EXIT does.
    void exitMidOperation() {
        NuvotonJtagWindow& w = window();
        int asked = 0;
        const auto ask = std::move(w.confirmStop);
        w.confirmStop = [&] {
            ++asked;
            return true;
        };
        const auto started = std::chrono::steady_clock::now();
        w.exitButton()->click();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w.isVisible(); }));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_TRUE(settled());
        w.confirmStop = ask;
    }
};

TEST_F(NuvWindowTest, ControlsCaptionsAndFirstState) {
    NuvotonJtagWindow& w = window();
    EXPECT_EQ(w.windowTitle(), "NUVOTON JTAG 11_03_2017");
    EXPECT_EQ(w.size(), QSize(723 + kFlashPanelWidth, 660));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));

    struct Control {
        QWidget* widget;
        const char* name;
        QString caption;
        bool enabled;
    } controls[] = {
        {w.cableBox(), "CheckBox1",
         "Pin 1 connected  to pin 1 on the MB keyboard connector (30 pin FFC)", true},
        {w.settingsButton(), "BitBtn_SETTINGS", "Send settings", true},
        {w.connectButton(), "BitBtn_CONNECT", "Check connect to Nuvoton", false},
        {w.readButton(), "BitBtn_NUV_JTAG_RD", "READ", false},
        {w.writeButton(), "BitBtn_NUV_JTAG_WR", "WRITE", false},
        {w.exitButton(), "BitBtn_EXIT_NUV", "EXIT", true},
        {w.scriptButton(), "BitBtnFILE_OPEN", "###", true},
        {w.verifyBox(), "CheckBox_NUV_VERIFY", "Verify after write", true},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), c.name);
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
            EXPECT_EQ(b->text(), c.caption);
        }
        EXPECT_EQ(c.widget->isEnabled(), c.enabled);
    }
    EXPECT_TRUE(w.cableBox()->isChecked());
    EXPECT_TRUE(w.verifyBox()->isChecked());
    EXPECT_EQ(w.statusLine()->text(), "");
    EXPECT_TRUE(w.settingsButton()->isDefault());
    EXPECT_EQ(w.lineCounter()->objectName(), "StaticText_in_counter");
    EXPECT_TRUE(w.lineCounter()->isHidden());
    EXPECT_EQ(w.gauge()->objectName(), "CGauge_progrss");
    EXPECT_EQ(w.gauge()->maximum(), 512);
    app->port().flush();
    const QStringList lines = w.memo()->lines();
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], " Your steps:");
    EXPECT_EQ(lines[4], QString::fromUtf8("4\u00A0Click \"Send settings\"."));
}

TEST_F(NuvWindowTest, TheStepsOfTheMemoThroughTheWindow) {
    app->mainWindow().selector()->setCurrentText(QString::fromLatin1("NUVOTON jtag"));
    app->mainWindow().startButton()->click();
    NuvotonJtagWindow& w = window();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }));
    ModeSession& session = *app->session(names::kNuvotonJtagWindow);

    w.scriptButton()->click();  // cancelled: the default script stays
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog, "OpenDialogTXT");
    ASSERT_TRUE(waitFor([&] { return w.lineCounter()->isVisible(); }));

    w.settingsButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.connectButton()->isEnabled(); }));
    EXPECT_FALSE(w.settingsButton()->isEnabled());
    w.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.readButton()->isEnabled() && !session.busy(); }));
    EXPECT_TRUE(w.memo()->lines().contains("I`m ready to READ or WRITE."));

    const std::string dump = (dir / "dump.bin").string();
    answers.push_back(dump);
    w.readButton()->click();
    ASSERT_TRUE(waitFor([&] { return !session.busy(); }));
    EXPECT_EQ(std::filesystem::file_size(dump), 131072u);
    EXPECT_EQ(w.gauge()->value(), 512);
    EXPECT_EQ(messages.back(), "warning: Please disconnect the power supply from the motherboard!");
    ASSERT_TRUE(waitFor([&] { return w.settingsButton()->isEnabled(); }));
    EXPECT_FALSE(w.readButton()->isEnabled());

    w.exitButton()->click();
    ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w.isVisible(); }));
    EXPECT_TRUE(w.memo()->lines().isEmpty());
    EXPECT_TRUE(app->port().unknownNames().empty());
}

// A laptop screen of 1366 x 768 holds the whole window with its title bar
// and the desktop's panel, every control inside it at no less than its
// own smallest size.
TEST_F(NuvWindowTest, FitsALaptopScreen) {
    NuvotonJtagWindow& w = window();
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }));
    EXPECT_LE(w.width(), 1340);
    EXPECT_LE(w.height(), 700);
    EXPECT_LE(w.layout()->minimumSize().height(), w.height());
    EXPECT_LE(w.layout()->minimumSize().width(), w.width());
    const QList<QWidget*> controls = {w.cableBox(),     w.settingsButton(), w.connectButton(),
                                      w.readButton(),   w.writeButton(),    w.verifyBox(),
                                      w.scriptButton(), w.exitButton(),     w.memo(),
                                      w.gauge(),        w.statusLine()};
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().toStdString());
        const QRect inWindow(c->mapTo(&w, QPoint(0, 0)), c->size());
        EXPECT_TRUE(w.rect().contains(inWindow));
        EXPECT_GE(c->height(), c->minimumSizeHint().height());
    }
    EXPECT_GE(w.memo()->height(), 200);
}

TEST_F(NuvWindowTest, StatusLineShowsEachPressInGreenOrRed) {
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    w.settingsButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(w.statusLine()->text(), "settings: done");
    const QColor good = w.statusLine()->palette().color(QPalette::Window);
    EXPECT_GT(good.green(), good.red());

    // A script that prepares nothing is refused by the check.
    const std::string script = (dir / "empty.vss").string();
    zjig::test::writeFile(script, "; nothing\r\n");
    answers.push_back(script);
    w.scriptButton()->click();
    w.connectButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(w.statusLine()->text(),
              QString::fromStdString("check failed: " + script + " holds no command"));
    const QColor bad = w.statusLine()->palette().color(QPalette::Window);
    EXPECT_GT(bad.red(), bad.green());
    // The sequence starts again from "Send settings".
    EXPECT_TRUE(w.settingsButton()->isEnabled());
    EXPECT_FALSE(w.readButton()->isEnabled());
}

// A write the flash does not hold fails at its verify, in red; with the box
// cleared the same write is not read back.
// READ twice and VERIFY bring the controller up again before each of their
// reads, as a technician would press the settings and the check.
TEST_F(NuvWindowTest, ReadTwiceAndVerifyBringTheControllerUpBeforeEachRead) {
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    settingsAndCheck();
    auto statusAfter = [&](QAbstractButton* button, const QString& prefix) {
        w.statusLine()->clear();
        button->click();
        EXPECT_TRUE(waitFor([&] { return w.statusLine()->text().startsWith(prefix); }))
            << w.statusLine()->text().toStdString();
        return w.statusLine()->text().toStdString();
    };
    const std::filesystem::path dump = dir / "twice.bin";
    w.readTwiceBox()->setChecked(true);
    answers.push_back(dump.string());
    EXPECT_EQ(
        statusAfter(w.readButton(), "read twice").rfind("read twice: the two reads are equal (", 0),
        0u);
    ASSERT_EQ(std::filesystem::file_size(dump), 131072u);
    EXPECT_FALSE(w.flashMap()->picture().contains(QLatin1Char('.')));

    answers.push_back(dump.string());
    EXPECT_EQ(statusAfter(w.verifyButton(), "verify").rfind("verify: the chip holds ", 0), 0u);
    QFile in(QString::fromStdString(dump.string()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray off = in.readAll();
    off[0x1234] = static_cast<char>(off[0x1234] ^ 0x80);
    QFile out(QString::fromStdString((dir / "off.bin").string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(off);
    out.close();
    answers.push_back((dir / "off.bin").string());
    EXPECT_EQ(statusAfter(w.verifyButton(), "verify")
                  .rfind("verify failed: the chip differs at 0x01234 in 1 byte from ", 0),
              0u);
    EXPECT_EQ(w.flashMap()->picture()[1], QLatin1Char('X'));
    EXPECT_EQ(w.flashMap()->picture().count(QLatin1Char('X')), 1);
}

TEST_F(NuvWindowTest, VerifyAfterWriteIsTheCheckBoxs) {
    app.reset();
    devices = DeviceList();
    startApp({"jig3,nuv-corrupt=4096"});
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    const std::string image = (dir / "image.bin").string();
    zjig::test::writeFile(image, std::string(131072, '\x5A'));

    settingsAndCheck();
    answers.push_back(image);
    messages.clear();
    w.writeButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(w.statusLine()->text(),
              "write failed: Verify: the flash read back differs at 0x01000 in 1 byte");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "error: Verify error: the flash read back differs at 0x01000 in 1 byte from the "
              "file.\nPlease disconnect the power supply from the motherboard!");

    w.verifyBox()->click();
    EXPECT_FALSE(w.verifyBox()->isChecked());
    settingsAndCheck();
    answers.push_back(image);
    w.writeButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(w.statusLine()->text().startsWith("write: done"))
        << w.statusLine()->text().toStdString();
    EXPECT_FALSE(w.memo()->lines().contains(QStringLiteral("Verify complete! ")));
}

// An image of the wrong size is asked about before the erase; Cancel (the
// default) leaves the controller alone.
TEST_F(NuvWindowTest, AWrongSizeImageIsAskedAboutFirst) {
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    const std::string image = (dir / "small.bin").string();
    zjig::test::writeFile(image, std::string(256, '\x00'));
    std::vector<std::string> asked;
    app->port().setConfirmHandler([&](MessageKind, const std::string& text) {
        asked.push_back(text);
        return false;
    });
    settingsAndCheck();
    answers.push_back(image);
    w.writeButton()->click();
    ASSERT_TRUE(settled());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], image +
                            " is 256 bytes, 130816 bytes shorter than the flash (131072 bytes); "
                            "the rest is padded with FF.\n\nWrite it all the same?");
    EXPECT_EQ(w.statusLine()->text(),
              QString::fromStdString("write not started: " + image +
                                     " is 256 bytes, 130816 bytes shorter than the flash (131072 "
                                     "bytes); the rest is padded with FF. The write was "
                                     "cancelled; nothing was changed."));
    EXPECT_FALSE(w.memo()->lines().contains(QString::fromStdString("Write from file: " + image)));
}

// The JIG takes "Send settings" and never answers: the window goes on
// (repaints, moves, shows the memo) and EXIT stops the press.
TEST_F(NuvWindowTest, StaysResponsiveDuringStalledSettingsAndExitStopsThem) {
    app.reset();
    devices = DeviceList();
    startApp({"jig3,cpld=silent"}, 10min);
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    w.settingsButton()->click();
    ASSERT_TRUE(waitFor([&] {
        const QStringList lines = w.memo()->lines();
        return !lines.isEmpty() && lines.last().startsWith(QStringLiteral("Current time  "));
    }));
    EXPECT_FALSE(w.settingsButton()->isEnabled());
    EXPECT_TRUE(w.exitButton()->isEnabled());
    EXPECT_LT(eventLoopLatency(w, session()), 1000ms);

    // Neither the stop nor EXIT's own release waits for the user's
    // 10-minute time-out on the silent CPLD.
    exitMidOperation();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(w.connectButton()->isEnabled());
    EXPECT_TRUE(w.settingsButton()->isEnabled());
}

// The check stalls on the controller's ID: the same, and the status line
// says where the check stopped before EXIT leaves.
TEST_F(NuvWindowTest, StaysResponsiveDuringAStalledCheckAndTheStopIsShown) {
    app.reset();
    devices = DeviceList();
    startApp({"jig3,nuv-silent-shift=4"}, 10min);
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    w.settingsButton()->click();
    ASSERT_TRUE(settled());
    w.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return session().busy(); }));
    EXPECT_FALSE(w.connectButton()->isEnabled());
    EXPECT_LT(eventLoopLatency(w, session()), 1000ms);

    session().requestStop();
    ASSERT_TRUE(settled());
    EXPECT_EQ(w.statusLine()->text(), "check stopped at DR_SHIFT_32");
    EXPECT_TRUE(w.settingsButton()->isEnabled());
    EXPECT_FALSE(w.readButton()->isEnabled());
}

// The JIG falls silent after page 3 of a read; the user's time-out is far away.
class NuvStalledReadTest : public NuvWindowTest {
  protected:
    void SetUp() override {
        GuiAppFixture::SetUp();
        firmwareDir = ZJIG_SIM_FIRMWARE_DIR;
        startApp({"jig3,nuv-silent-page=3"}, 10min);
    }
};

TEST_F(NuvStalledReadTest, ClosingDuringAReadAsksThenStopsItAndAnswersItsDialogs) {
    ASSERT_TRUE(openMode(kModeNuvotonJtag));
    NuvotonJtagWindow& w = window();
    ModeSession& session = *app->session(names::kNuvotonJtagWindow);
    w.settingsButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.connectButton()->isEnabled(); }));
    w.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.readButton()->isEnabled() && !session.busy(); }));
    // An earlier dump the stopped read must leave alone.
    const std::filesystem::path dump = dir / "dump.bin";
    zjig::test::writeFile(dump.string(), "earlier dump");
    answers.push_back(dump.string());
    messages.clear();
    w.readButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.gauge()->value() == 3; }));

    // The stopped read ends by saying where its pages are, a dialog its
    // worker waits on: EXIT answers it rather than wait for the worker.
    exitMidOperation();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].rfind("warning: The read did not finish; ", 0), 0u) << messages[0];
    EXPECT_EQ(zjig::test::readFile(dump.string()), "earlier dump");
    EXPECT_EQ(std::filesystem::file_size(dump.string() + ".part"), 3u * 256);
}

}  // namespace
}  // namespace zjig::gui
