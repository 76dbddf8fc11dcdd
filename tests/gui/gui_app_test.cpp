// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's wiring: its windows, their controls and captions,
// and presses that reach the shell and the ENE session, on the simulated JIG.
#include "gui/gui_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/dump_check.h"
#include "base/image_compare.h"
#include "base/modes.h"
#include "base/names.h"
#include "frontend/options.h"
#include "gui/event_wait.h"
#include "gui/flash_map.h"
#include "gui/gui_app_fixture.h"
#include "gui/hex_view.h"
#include "gui/mode_window.h"
#include "gui/remembered.h"
#include "gui/window_order.h"
#include "ite/ite_controls.h"
#include "kb901x_form/kb901x_controls.h"
#include "kb901x_form/kb901x_window.h"

namespace zjig::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The map a window should show for `bytes` in blocks of `block`: 'F' blank,
// '0' zero, 'D' data, and 'X' where `other` (when given) differs.
QString expectedPicture(const std::string& bytes, size_t block,
                        const std::string* other = nullptr) {
    QString picture;
    for (size_t at = 0; at < bytes.size(); at += block) {
        const size_t n = std::min(block, bytes.size() - at);
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        if (other && other->compare(at, n, bytes, at, n) != 0) {
            picture += QLatin1Char('X');
            continue;
        }
        switch (blockFill(b, n)) {
            case BlockFill::Blank:
                picture += QLatin1Char('F');
                break;
            case BlockFill::Zero:
                picture += QLatin1Char('0');
                break;
            default:
                picture += QLatin1Char('D');
        }
    }
    return picture;
}

// The hex view a window opened last, or nullptr.
HexView* openedHexView() {
    HexView* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<HexView*>(w); view && view->isVisible()) found = view;
    return found;
}

class GuiAppTest : public test::GuiAppFixture {
  protected:
    void writeDatabase(const std::string& content) {
        std::ofstream(dir / "MB connection ENE.txt", std::ios::binary) << content;
    }

    QWidget* window(const char* name) { return app->window(name); }
    Kb901xWindow& eneWindow() {
        return *static_cast<Kb901xWindow*>(app->window(names::kKb901xWindow));
    }
    ModeSession& eneSession() { return *app->session(names::kKb901xWindow); }
};

TEST_F(GuiAppTest, WindowsAreCreatedInStartUpOrderAllHiddenButTheMainWindow) {
    startApp({"jig3"});
    EXPECT_EQ(QCoreApplication::applicationName(), "Zentravox_JIG");
    const std::vector<std::pair<const char*, const char*>> expected = {
        {names::kMainWindow, "Zentravox_JIG  VER 4.A   24/03/2017   for PCB2 and PCB3"},
        {names::kEdidWindow, "EEPROM LCD read/write 09/01/2017"},
        {names::kKb901xWindow, "KB9010/9012/9016/9022  03/03/2017"},
        {names::kKeyboardWindow, "Keyboard_testing 02_03_2017"},
        {names::kTestingWindow, "Test vcom port and device"},
        {names::kMecWindow, "Read and Write MEC   19_03_17"},
        {names::kIteWindow, "ITE 14_03_2017"},
        {names::kNpceWindow, "NPCE288N/388N 02_02_2017"},
        {names::kUpdateWindow, "Update FW for PCB2 and PCB3"},
        {names::kNuvotonJtagWindow, "NUVOTON JTAG 11_03_2017"},
    };
    const auto windows = app->windows();
    ASSERT_EQ(windows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(windows[i]->objectName(), expected[i].first);
        EXPECT_EQ(windows[i]->windowTitle(), QString::fromUtf8(expected[i].second));
        EXPECT_EQ(windows[i]->isVisible(), i == 0);
    }
}

TEST_F(GuiAppTest, MainWindowHasTheModeListStartAndExit) {
    startApp({"jig3"});
    MainWindow& main = app->mainWindow();
    QComboBox* selector = main.selector();
    EXPECT_EQ(selector->objectName(), names::kMainSelector);
    // The version rests in the window's tooltip; the caption keeps its text.
    EXPECT_TRUE(main.toolTip().endsWith(QString::fromLatin1(frontend::programVersion())));
    ASSERT_EQ(selector->count(), static_cast<int>(kSelectorItems.size()));
    for (size_t i = 0; i < kSelectorItems.size(); ++i)
        EXPECT_EQ(selector->itemText(static_cast<int>(i)), text(kSelectorItems[i]));
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(background(selector), QColor(255, 255, 0));
    EXPECT_TRUE(selector->font().bold());
    EXPECT_GT(QFontInfo(selector->font()).pointSize(), QFontInfo(QApplication::font()).pointSize());

    EXPECT_EQ(main.startButton()->objectName(), names::kMainConnect);
    EXPECT_EQ(main.startButton()->text(), "Start");
    EXPECT_TRUE(main.startButton()->font().bold());
    EXPECT_EQ(main.startButton()->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    EXPECT_EQ(main.exitButton()->text(), "Exit");

    // Fixed size, a caption but no caption buttons.
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    const Qt::WindowFlags flags = main.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(GuiAppTest, OpenDataFolderShowsTheFolderOfTheRunLogAndDatabases) {
    startApp({"jig3"});
    std::vector<QString> shown;
    bool opens = true;
    app->openFolder = [&](const QString& folder) {
        shown.push_back(folder);
        return opens;
    };
    QPushButton* button = app->mainWindow().openDataFolderButton();
    EXPECT_EQ(button->text(), "Open data folder");
    EXPECT_TRUE(button->toolTip().endsWith(QString::fromStdString(dir.string() + "/")));
    button->click();
    EXPECT_EQ(shown, (std::vector<QString>{QString::fromStdString(dir.string() + "/")}));
    EXPECT_TRUE(messages.empty());

    // No file manager: the user is told where the folder is instead.
    opens = false;
    button->click();
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{"warning: No file manager could be started to show the folder\n" +
                                  dir.string() + "/"}));
}

TEST_F(GuiAppTest, EveryModeOpensThroughStartAndReturnsWithExit) {
    startApp({"jig3"});
    for (size_t i = 1; i < kSelectorItems.size(); ++i) {
        const std::string_view mode = kSelectorItems[i];
        SCOPED_TRACE(std::string(mode));
        const char* name = modeWindow(mode);
        ASSERT_TRUE(openMode(mode));
        EXPECT_NE(readFile(dir / "Start_log.txt").find("User select -> " + std::string(mode)),
                  std::string::npos);

        auto* w = static_cast<FormWindow*>(window(name));
        QPushButton* exit = w->exitButton();
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->text(), mode == kModeMec ? "STOP and EXIT" : "EXIT");
        exit->click();
        ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w->isVisible(); }));
    }
    EXPECT_TRUE(messages.empty());
    // Every control the shell and the ENE session spoke to exists.
    EXPECT_TRUE(app->port().unknownNames().empty());
}

TEST_F(GuiAppTest, ClosingAModeWindowIsItsExit) {
    startApp({"jig3"});
    for (std::string_view mode : {kModeEne, kModeMec}) {
        SCOPED_TRACE(std::string(mode));
        ASSERT_TRUE(openMode(mode));
        QWidget* w = window(modeWindow(mode));
        w->close();
        ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w->isVisible(); }));
    }
}

TEST_F(GuiAppTest, StartWithThePromptSelectedDoesNothing) {
    startApp({"jig3"});
    app->mainWindow().startButton()->click();
    EXPECT_FALSE(fs::exists(dir / "Start_log.txt"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(app->mainWindow().isVisible());
}

TEST_F(GuiAppTest, StartWithoutAJigShowsTheErrorAndKeepsTheMainWindow) {
    startApp({});
    app->mainWindow().selector()->setCurrentText(text(kModeEdid));
    app->mainWindow().startButton()->click();
    EXPECT_EQ(messages, std::vector<std::string>{"error: JIG not connected to the USB port!"});
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_NE(readFile(dir / "Start_log.txt").find("Error numDevs = 0"), std::string::npos);
}

TEST_F(GuiAppTest, UpdateWindowShowsAFailedUpdateAndItsExitHidesIt) {
    // A second-generation JIG with the common firmware; the MEC mode needs
    // another one, and its file is not in the (empty) firmware folder.
    startApp({"jig2"});
    UpdateWindow& update = app->updateWindow();
    EXPECT_TRUE(update.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(update.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(update.exitButton()->isEnabled());
    EXPECT_EQ(update.exitButton()->text(), "EXIT");
    EXPECT_EQ(update.gauge()->barColor(), QColor(0, 0, 255));
    EXPECT_TRUE(update.memo()->isReadOnly());

    app->mainWindow().selector()->setCurrentText(text(kModeMec));
    app->mainWindow().startButton()->click();
    ASSERT_TRUE(
        waitFor([&] { return update.exitButton()->isEnabled() && !app->shell().updateRunning(); }));
    EXPECT_TRUE(update.isVisible());
    EXPECT_TRUE(update.memo()->lines().contains("User select -> MEC jtag"));
    EXPECT_FALSE(window(names::kMecWindow)->isVisible());

    // While EXIT is enabled a close from the window manager is EXIT.
    update.close();
    ASSERT_TRUE(waitFor([&] { return !update.isVisible(); }));
    EXPECT_TRUE(update.memo()->lines().isEmpty());
    EXPECT_FALSE(update.exitButton()->isEnabled());
    EXPECT_TRUE(app->mainWindow().isVisible());
}

// Exit or a close of the main window while the JIG's firmware is being
// updated asks first: "no" lets the update go on, "yes" stops it and quits.
TEST_F(GuiAppTest, LeavingDuringAFirmwareUpdateAsksFirst) {
    fs::copy_file(fs::path(ZJIG_SOURCE_DIR) / "sim-firmware" / "JFW_JIG3.vss",
                  dir / "JFW_JIG3.vss");
    // The technician never presses the reset button: the update waits.
    startApp({"jig3-old,reset=never"});
    int asked = 0;
    bool answer = false;
    app->confirmStopUpdate = [&] {
        ++asked;
        return answer;
    };
    app->mainWindow().selector()->setCurrentText(text(kModeEne));
    app->mainWindow().startButton()->click();
    ASSERT_TRUE(waitFor([&] { return app->shell().updateRunning(); }));

    const std::vector<std::pair<const char*, std::function<void()>>> leaving = {
        {"Exit", [&] { app->mainWindow().exitButton()->click(); }},
        {"close", [&] { app->mainWindow().close(); }},
    };
    for (const auto& [how, leave] : leaving) {
        SCOPED_TRACE(how);
        const int before = asked;
        leave();
        EXPECT_EQ(asked, before + 1);
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(app->shell().updateRunning()) << "answered no: the update goes on";
    }
    answer = true;
    app->mainWindow().close();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(app->shell().updateRunning()) << "answered yes: the update was stopped";
}

// The window a real dialog opened by `ask` belongs to: the dialog is
// answered with its escape button as soon as it shows (or after 5 s, so a
// dialog that never became modal cannot hang the test).
QWidget* parentOfDialog(const std::function<void()>& ask) {
    QWidget* parent = nullptr;
    bool seen = false;
    auto answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen) return;
        seen = true;
        parent = box->parentWidget();
        box->done(QMessageBox::No);
    };
    QTimer::singleShot(0, answer);
    QTimer::singleShot(5000, answer);
    ask();
    EXPECT_TRUE(seen) << "no dialog was shown";
    return parent;
}

// A question opens over the window on top, never hidden under it: the
// firmware update window stays on top of the main window, and a mode window
// is shown over it. Without a window manager nothing is active, so the order
// the windows came up in decides.
TEST_F(GuiAppTest, DialogsBelongToTheWindowOnTop) {
    startApp({"jig3"});
    app->port().flush();
    EXPECT_EQ(dialogParent(), &app->mainWindow());

    // The shell shows the update window over the main window.
    app->port().showWindow(names::kUpdateWindow);
    app->port().flush();
    ASSERT_TRUE(app->mainWindow().isVisible());
    EXPECT_EQ(dialogParent(), &app->updateWindow());
    // "Stop the update?" (Exit during an update) as the program asks it.
    EXPECT_EQ(parentOfDialog([&] { app->confirmStopUpdate(); }), &app->updateWindow());
    // A message box a session asks for through the port.
    app->port().setMessageBoxHandler(nullptr);
    EXPECT_EQ(parentOfDialog([&] { app->port().messageBox(MessageKind::Error, "x"); }),
              &app->updateWindow());

    // Update window gone, a mode window over the main window.
    app->port().hideWindow(names::kUpdateWindow);
    app->port().showWindow(names::kMecWindow);
    app->port().flush();
    ASSERT_TRUE(app->mainWindow().isVisible());
    EXPECT_EQ(dialogParent(), window(names::kMecWindow));
    EXPECT_EQ(parentOfDialog([&] { app->port().messageBox(MessageKind::Warning, "y"); }),
              window(names::kMecWindow));

    // Back to the main window alone: raised, it is on top again.
    app->port().hideWindow(names::kMecWindow);
    app->port().flush();
    EXPECT_EQ(dialogParent(), &app->mainWindow());
}

TEST_F(GuiAppTest, ConnectionTestWindowOpensFromTheMainWindowAndTests) {
    startApp({"jig3"});
    TestingWindow& testing = app->testingWindow();
    app->mainWindow().testConnectionButton()->click();
    ASSERT_TRUE(waitFor([&] { return testing.isVisible(); }));
    EXPECT_EQ(testing.testButton()->objectName(), "BitBtn1");
    EXPECT_EQ(testing.testButton()->text(), "Test connect");
    EXPECT_TRUE(testing.testButton()->font().bold());
    EXPECT_EQ(testing.testButton()->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_EQ(background(testing.memo()), QColor(192, 192, 192));
    EXPECT_TRUE(test::columnsLineUp(testing.memo()->font()));

    // The test runs off the window thread; a second press waits for the first.
    for (int round = 0; round < 2; ++round) {
        testing.testButton()->click();
        EXPECT_FALSE(testing.testButton()->isEnabled());
        ASSERT_TRUE(waitFor([&] { return testing.testButton()->isEnabled(); }));
    }
    app->port().flush();
    const QStringList lines = testing.memo()->lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "");
    // The identity ends with the JIG's line end, shown as blanks.
    EXPECT_EQ(lines.filter(QRegularExpression("^PROG version FW -> M328_EPM240_v16 *$")).size(), 2)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(testing.testButton()->isEnabled());
}

TEST_F(GuiAppTest, EneWindowControlsWithoutADatabase) {
    startApp({"jig3"});
    Kb901xWindow& ene = eneWindow();
    EXPECT_EQ(ene.helpGroup()->title(), " Help for FFC cable connection  ");
    for (QWidget* inGroup : std::initializer_list<QWidget*>{
             ene.motherboards(), ene.cables(), ene.pin1Box(), ene.applyButton(), ene.resultLabel()})
        EXPECT_TRUE(ene.helpGroup()->isAncestorOf(inGroup)) << inGroup->objectName().toStdString();
    EXPECT_EQ(ene.motherboards()->placeholderText(), "Select MB");
    EXPECT_EQ(ene.motherboards()->maxVisibleItems(), 20);
    EXPECT_EQ(ene.cables()->placeholderText(), "Select FFC cable you used");
    QStringList cables;
    for (int i = 0; i < ene.cables()->count(); ++i) cables << ene.cables()->itemText(i);
    EXPECT_EQ(cables, (QStringList{"18 pin", "20 pin", "24 pin", "25 pin", "26 pin", "28 pin",
                                   "30 pin", "32 pin"}));
    EXPECT_EQ(ene.pin1Box()->text(), "Pin 1 connected  to pin 1 on the MB keyboard connector");
    EXPECT_TRUE(ene.pin1Box()->isChecked());
    EXPECT_EQ(ene.applyButton()->text(), "Apply settings if use FFC  (only for JIG 3)");
    EXPECT_TRUE(ene.applyButton()->isEnabled());
    EXPECT_EQ(ene.readButton()->text(), "KB90XX_READ");
    EXPECT_EQ(ene.writeButton()->text(), "KB90XX_WRITE");
    EXPECT_EQ(ene.exitButton()->text(), "EXIT");
    EXPECT_EQ(ene.gauge()->maximum(), 32768);
    EXPECT_TRUE(ene.memo()->isReadOnly());
    EXPECT_EQ(ene.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // No database: the session says so and the lists stay off, in button colour.
    EXPECT_TRUE(ene.resultLabel()->text().startsWith("Create base of connections KB90XX !\n"));
    EXPECT_FALSE(ene.motherboards()->isEnabled());
    EXPECT_FALSE(ene.cables()->isEnabled());
    EXPECT_FALSE(ene.pin1Box()->isEnabled());
    EXPECT_EQ(background(ene.motherboards()), QColor(240, 240, 240));
}

TEST_F(GuiAppTest, EneListChoicesReachTheSession) {
    writeDatabase(
        "LA-1234P KSO3=12 KSI4=5 KSI5=6 KSI6=7 KSI7=8\n"
        "X KSO3=3 KSI4=10 KSI5=11 KSI6=12 KSI7=13\n");
    startApp({"jig3"});
    Kb901xWindow& ene = eneWindow();
    ASSERT_TRUE(ene.motherboards()->isEnabled());
    EXPECT_EQ(background(ene.motherboards()), QColor(255, 255, 0));
    EXPECT_EQ(background(ene.cables()), QColor(255, 255, 0));
    ASSERT_EQ(ene.motherboards()->count(), 2);
    EXPECT_EQ(ene.motherboards()->currentIndex(), -1);
    EXPECT_EQ(ene.resultLabel()->text(), "");

    // What a user's pick does: the list takes its choice, then the event fires.
    auto pick = [](QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    };
    pick(ene.motherboards(), 0);
    EXPECT_EQ(background(ene.motherboards()), QColor(240, 240, 240));
    pick(ene.cables(), 0);  // 18 pin
    EXPECT_EQ(ene.resultLabel()->text(),
              "Please connect GND and:  A12 B5 C8 D7 E6 (only for JIG 2)");
    pick(ene.motherboards(), 1);
    ene.pin1Box()->click();  // mirrored cable
    EXPECT_FALSE(ene.pin1Box()->isChecked());
    EXPECT_EQ(ene.resultLabel()->text(),
              "Please connect GND and:  A16 B9 C6 D7 E8 (only for JIG 2)");
}

TEST_F(GuiAppTest, EneReadThroughTheWindow) {
    startApp({"jig3"});
    ASSERT_TRUE(openMode(kModeEne));
    Kb901xWindow& ene = eneWindow();
    // The shell's help lines for a third-generation JIG reached the ENE memo.
    EXPECT_TRUE(ene.memo()->lines().contains(
        "1 Connect the motherboard and the programmer via a flexible cable."));

    const fs::path image = dir / "flash.bin";
    answers.push_back(image.string());
    ene.readButton()->click();
    ASSERT_TRUE(waitFor([&] { return eneSession().lastOperationSucceeded().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return !eneSession().busy() && ene.writeButton()->isEnabled(); }));
    EXPECT_EQ(eneSession().lastOperationSucceeded(), std::optional<bool>(true));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog, "SaveDialog_KB90");
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_TRUE(dialogs[0].confirmOverwrite);
    EXPECT_EQ(fs::file_size(image), 131072u);
    ASSERT_TRUE(
        waitFor([&] { return ene.memo()->lines().contains("Reading completed successfully."); }));
    EXPECT_EQ(ene.gauge()->value(), ene.gauge()->maximum());
    EXPECT_TRUE(ene.exitButton()->isEnabled());
    EXPECT_TRUE(app->port().unknownNames().empty());
}

// A JIG that stops sending after a few blocks keeps a read running until the
// operation is stopped (the user's time-out is far away).
class EneStalledReadTest : public GuiAppTest {
  protected:
    void SetUp() override {
        GuiAppTest::SetUp();
        startApp({"jig3,ene-stall=3"}, std::chrono::minutes(10));
        ASSERT_TRUE(openMode(kModeEne));
        // An earlier dump the stopped read must leave alone.
        std::ofstream(dir / "flash.bin", std::ios::binary) << "earlier dump";
        answers.push_back((dir / "flash.bin").string());
        eneWindow().readButton()->click();
        // A press is busy from its start; the read runs once its blocks come.
        ASSERT_TRUE(waitFor([&] { return eneWindow().gauge()->value() == 3 * 64; }));
        ASSERT_TRUE(eneSession().busy());
    }
};

TEST_F(EneStalledReadTest, ClosingTheWindowAsksBeforeStoppingTheRead) {
    Kb901xWindow& ene = eneWindow();
    // EXIT refuses while the read runs.
    EXPECT_FALSE(ene.exitButton()->isEnabled());
    // The stopped read ends by saying where its blocks are, a dialog the
    // worker waits on: the close must answer it rather than wait for the
    // worker it waits for.
    closeMidOperation(ene, eneSession());
    EXPECT_EQ(eneSession().lastOperationSucceeded(), std::optional<bool>(false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("warning: The read did not finish; "), std::string::npos)
        << messages[0];
    EXPECT_EQ(readFile(dir / "flash.bin"), "earlier dump");
    EXPECT_EQ(fs::file_size(dir / "flash.bin.part") % 256, 0u);
}

// A stopped read: the map shows the blocks it got, HEX VIEW (off while the
// read ran) opens what it kept in the part file, not the earlier dump.
TEST_F(EneStalledReadTest, HexViewAfterAStopShowsWhatTheReadKept) {
    Kb901xWindow& ene = eneWindow();
    EXPECT_FALSE(ene.hexButton()->isEnabled());
    stopOperation(eneSession());
    ASSERT_TRUE(waitIdle(eneSession()));
    ASSERT_TRUE(waitFor([&] { return ene.hexButton()->isEnabled(); }));
    EXPECT_EQ(ene.flashMap()->picture(), QStringLiteral("D") + QString(31, QLatin1Char('.')));
    ASSERT_TRUE(ene.showHexView());
    HexView* view = openedHexView();
    ASSERT_NE(view, nullptr);
    const std::string kept = readFile(dir / "flash.bin.part");
    EXPECT_EQ(kept.size(), 3u * 256);
    EXPECT_EQ(view->model()->bytes(), std::vector<uint8_t>(kept.begin(), kept.end()));
    view->close();
    EXPECT_EQ(readFile(dir / "flash.bin"), "earlier dump");
}

TEST_F(EneStalledReadTest, QuittingStopsAndJoinsTheRead) {
    app->quit();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(eneSession().busy());
    for (QWidget* w : app->windows()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST_F(GuiAppTest, ClosingTheMainWindowIsExit) {
    startApp({"jig3"});
    app->mainWindow().close();
    EXPECT_EQ(quits, 1);
    app->mainWindow().exitButton()->click();
    EXPECT_EQ(quits, 2);
}

}  // namespace
}  // namespace zjig::gui

namespace zjig::gui {
namespace {

// The next run opens with the mode chosen at the last Start selected and
// each window where it stood; file dialogs open in their last folder and a
// save dialog offers a dated name of the mode.
TEST_F(GuiAppTest, TheNextRunKeepsTheLastModeTheWindowPlacesAndTheDialogFolders) {
    settingsFile = (dir / "settings.ini").string();
    writeDatabase(
        "LA-1234P KSO3=12 KSI4=5 KSI5=6 KSI6=7 KSI7=8\n"
        "X KSO3=3 KSI4=10 KSI5=11 KSI6=12 KSI7=13\n");
    startApp({"jig3"});
    ASSERT_TRUE(openMode(kModeEne));
    auto* ene = static_cast<FormWindow*>(window(modeWindow(kModeEne)));
    ene->move(40, 30);
    const QPoint enePlace = ene->frameGeometry().topLeft();
    // The board and the cable, as a technician picks them.
    for (QComboBox* list : {eneWindow().motherboards(), eneWindow().cables()}) {
        list->setCurrentIndex(1);
        Q_EMIT list->activated(1);
    }
    const QString board = eneWindow().motherboards()->currentText();
    const QString cable = eneWindow().cables()->currentText();
    const QString pins = eneWindow().resultLabel()->text();
    ASSERT_FALSE(pins.isEmpty());

    // A save dialog, as READ opens it, with the window port's own dialog.
    app->port().setFileDialogHandler(nullptr);
    fs::create_directories(dir / "dumps");
    // The dialog runs its own event loop on the window thread: a timer
    // inside that loop answers it.
    auto saveDialog = [&](const std::function<void(QFileDialog&)>& answer) {
        FileDialogSpec spec =
            dumpSaveDialog("SaveDialog_KB90", "Save", "BIN file (*.bin)|*.bin", "Noname");
        std::optional<std::string> chosen;
        std::atomic<bool> returned{false};
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || answered) return;
            answered = true;
            answer(*dialog);
        });
        poll.start(50);
        std::thread asker([&] {
            chosen = app->port().fileDialog(spec);
            returned = true;
        });
        EXPECT_TRUE(waitFor([&] { return returned.load(); }, std::chrono::seconds(10)));
        asker.join();
        EXPECT_TRUE(answered);
        return chosen;
    };
    // The name offered is kept; the folder is changed, as a technician does.
    const QString dated = QDate::currentDate().toString(QStringLiteral("'ENE_'yyyy-MM-dd_"));
    const auto first = saveDialog([&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString((dir / "dumps").string()));
        static_cast<QDialog&>(d).accept();  // as the Save button does
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::path(*first).parent_path(), dir / "dumps");
    EXPECT_TRUE(QString::fromStdString(fs::path(*first).filename().string()).startsWith(dated))
        << *first;

    ene->exitButton()->click();
    ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !ene->isVisible(); }));
    app.reset();

    startApp({});
    EXPECT_EQ(app->mainWindow().selector()->currentText(), text(kModeEne));
    ene = static_cast<FormWindow*>(window(modeWindow(kModeEne)));
    ene->show();
    EXPECT_EQ(ene->frameGeometry().topLeft(), enePlace);
    // The board and cable are chosen again, and the session has heard of it.
    EXPECT_TRUE(waitFor([&] { return eneWindow().resultLabel()->text() == pins; }))
        << eneWindow().resultLabel()->text().toStdString();
    EXPECT_EQ(eneWindow().motherboards()->currentText(), board);
    EXPECT_EQ(eneWindow().cables()->currentText(), cable);
    app->port().setFileDialogHandler(nullptr);
    saveDialog([&](QFileDialog& d) {
        EXPECT_EQ(QDir(d.directory()).canonicalPath(),
                  QDir(QString::fromStdString((dir / "dumps").string())).canonicalPath());
        d.reject();
    });
}

TEST(SuggestedDumpName, NamesTheModeTheDateTheTimeAndTheChipsId) {
    const QDateTime when(QDate(2026, 12, 13), QTime(15, 30));
    FileDialogSpec spec = dumpSaveDialog("SaveDialog1", "Save", "BIN|*.bin", "Noname");
    EXPECT_EQ(suggestedDumpName(spec, "ene", when), "ENE_2026-12-13_1530.bin");
    spec.defaultExt = "";
    EXPECT_EQ(suggestedDumpName(spec, "nuvjtag", when), "NUVJTAG_2026-12-13_1530.bin");
    EXPECT_EQ(suggestedDumpName(spec, "", when), "Noname");
    // An ID becomes part of the name only as letters, digits and dashes.
    spec.chipId = "EF4012";
    EXPECT_EQ(suggestedDumpName(spec, "npce", when), "NPCE_2026-12-13_1530_EF4012.bin");
    spec.chipId = "5A16 C307/../x";
    EXPECT_EQ(suggestedDumpName(spec, "mec", when), "MEC_2026-12-13_1530_5A16C307x.bin");
}

}  // namespace
}  // namespace zjig::gui

namespace zjig::gui {
namespace {

// "Read twice and compare" and VERIFY in every window that saves a dump: a
// link that flips one bit in the second read (flaky=2) leaves no FILE and
// both reads; VERIFY then passes against the first read and fails on a copy
// one byte off, naming the address; a sound second pair of reads makes FILE.
TEST_F(GuiAppTest, ReadTwiceAndVerifyInEveryWindowThatSavesADump) {
    fs::copy_file(fs::path(ZJIG_SOURCE_DIR) / "sim-data" / "MB connection ITE.txt",
                  dir / "MB connection ITE.txt");
    startApp({"jig3,flaky=2"});
    for (std::string_view mode : {kModeEne, kModeMec, kModeIte, kModeNpce, kModeEdid}) {
        SCOPED_TRACE(std::string(mode));
        ASSERT_TRUE(openMode(mode));
        auto* w = static_cast<ModeWindow*>(window(modeWindow(mode)));
        ASSERT_NE(w->readTwiceBox(), nullptr);
        const std::string command = modeByText(mode)->command;
        if (mode == kModeIte) {
            // As a technician does: the first motherboard, APPLY, then READ.
            auto* boards = w->findChild<QComboBox*>(QString::fromLatin1(ite::kMbList));
            ASSERT_NE(boards, nullptr);
            ASSERT_GT(boards->count(), 1);
            boards->setCurrentIndex(1);
            Q_EMIT boards->activated(1);
            w->findChild<QPushButton*>(QString::fromLatin1(ite::kApplyButton))->click();
            ASSERT_TRUE(waitIdle(*app->session(modeWindow(mode))));
        }
        const fs::path file = dir / (command + ".bin");
        auto statusAfter = [&](QAbstractButton* button, const QString& prefix) {
            w->statusLine()->clear();
            button->click();
            EXPECT_TRUE(waitFor([&] { return w->statusLine()->text().startsWith(prefix); },
                                std::chrono::seconds(30)))
                << w->statusLine()->text().toStdString();
            return w->statusLine()->text().toStdString();
        };

        w->readTwiceBox()->setChecked(true);
        answers.push_back(file.string());
        const std::string differs = statusAfter(w->readButton(), "read twice");
        EXPECT_EQ(differs.rfind("read twice failed: the second read differs at ", 0), 0u)
            << differs;
        EXPECT_FALSE(fs::exists(file));
        const fs::path firstPart = file.string() + ".part";
        ASSERT_TRUE(fs::exists(firstPart));
        EXPECT_TRUE(fs::exists(file.string() + ".second.part"));
        const std::string firstRead = readFile(firstPart);
        // The map shows the second read, the block the reads differ in red.
        const size_t block = comparisonBlock(*modeByText(mode));
        const std::string secondRead = readFile(file.string() + ".second.part");
        ASSERT_NE(w->flashMap(), nullptr);
        EXPECT_EQ(w->flashMap()->picture(), expectedPicture(secondRead, block, &firstRead));
        EXPECT_EQ(w->flashMap()->picture().count(QLatin1Char('X')), 1);
        // The hex view opens what the second read left.
        w->hexButton()->click();
        HexView* view = openedHexView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->model()->bytes(),
                  std::vector<uint8_t>(secondRead.begin(), secondRead.end()));
        view->close();

        answers.push_back(firstPart.string());
        const std::string holds = statusAfter(w->verifyButton(), "verify");
        EXPECT_EQ(holds.rfind("verify: the chip holds ", 0), 0u) << holds;
        std::string off = firstRead;
        off[0x12] = static_cast<char>(off[0x12] ^ 0x01);
        std::ofstream(dir / "off.bin", std::ios::binary) << off;
        answers.push_back((dir / "off.bin").string());
        EXPECT_EQ(statusAfter(w->verifyButton(), "verify")
                      .rfind("verify failed: the chip differs at 0x00012 in 1 byte from ", 0),
                  0u);
        EXPECT_EQ(w->flashMap()->picture(), expectedPicture(firstRead, block, &off));
        EXPECT_EQ(w->flashMap()->file(), QString::fromStdString((dir / "off.bin").string()));

        answers.push_back(file.string());
        EXPECT_EQ(statusAfter(w->readButton(), "read twice")
                      .rfind("read twice: the two reads are equal (", 0),
                  0u);
        // Reads 4 and 5 are sound, as read 1 was.
        EXPECT_EQ(readFile(file), firstRead);
        EXPECT_FALSE(fs::exists(file.string() + ".second"));
        EXPECT_EQ(w->flashMap()->picture(), expectedPicture(firstRead, block));

        w->exitButton()->click();
        ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w->isVisible(); }));
    }
}

// A write fills the map block by block with what the image holds, then its
// read-back fills it again; the map then names the image for the hex view.
TEST_F(GuiAppTest, TheMapFollowsAWriteAndItsReadBackInEveryWindow) {
    fs::copy_file(fs::path(ZJIG_SOURCE_DIR) / "sim-data" / "MB connection ITE.txt",
                  dir / "MB connection ITE.txt");
    startApp({"jig3"});
    const struct {
        std::string_view mode;
        const char* writeButton;
    } windows[] = {{kModeEne, "KB901X_WRITE"},
                   {kModeMec, "BitBtn_MEC16_WRITE"},
                   {kModeIte, "ITE_WRITE_BitBtn"},
                   {kModeNpce, "NPCE_WRITE"},
                   {kModeEdid, "EDID_WRITE"}};
    for (const auto& [mode, writeButton] : windows) {
        SCOPED_TRACE(std::string(mode));
        ASSERT_TRUE(openMode(mode));
        auto* w = static_cast<ModeWindow*>(window(modeWindow(mode)));
        if (mode == kModeIte) {
            auto* boards = w->findChild<QComboBox*>(QString::fromLatin1(ite::kMbList));
            boards->setCurrentIndex(1);
            Q_EMIT boards->activated(1);
            w->findChild<QPushButton*>(QString::fromLatin1(ite::kApplyButton))->click();
            ASSERT_TRUE(waitIdle(*app->session(modeWindow(mode))));
        }
        // Data, then a block of 00h, then blank to the end.
        const ModeDescriptor& d = *modeByText(mode);
        const size_t block = comparisonBlock(d);
        std::string image(d.chipBytes, '\xFF');
        for (size_t i = 0; i < block; ++i) image[i] = static_cast<char>('A' + i % 26);
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(block), block, '\0');
        const fs::path file = dir / (std::string(d.command) + "_image.bin");
        std::ofstream(file, std::ios::binary) << image;

        answers.push_back(file.string());
        w->statusLine()->clear();
        w->findChild<QPushButton*>(QString::fromLatin1(writeButton))->click();
        ASSERT_TRUE(
            waitFor([&] { return !w->statusLine()->text().isEmpty(); }, std::chrono::seconds(60)));
        EXPECT_EQ(w->statusLine()->text().toStdString().rfind("write: done", 0), 0u)
            << w->statusLine()->text().toStdString() << " " << ::testing::PrintToString(messages);
        EXPECT_EQ(w->flashMap()->picture(), expectedPicture(image, block));
        EXPECT_EQ(w->flashMap()->file(), QString::fromStdString(file.string()));

        w->exitButton()->click();
        ASSERT_TRUE(waitFor([&] { return app->mainWindow().isVisible() && !w->isVisible(); }));
    }
}

}  // namespace
}  // namespace zjig::gui
