// SPDX-License-Identifier: GPL-3.0-or-later
// The window of a mode whose reads and writes run on a worker. A close from
// the window manager is the mode's EXIT; while an operation runs EXIT
// refuses, so the close first stops the operation when the user agrees,
// answering the operation's last dialogs meanwhile. For the screenshots,
// the picture of a read caught a third of the way.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "gui/form_window.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zjig {
class ModeSession;
}  // namespace zjig

namespace zjig::gui {

class FlashMap;
class QtPort;

// The room the map of the chip takes beside a memo, spacing included: a
// window of a fixed size grows by it.
inline constexpr int kFlashPanelWidth = 232;

// What closing a mode window mid-operation asks, unless the mode asks otherwise.
inline constexpr const char* kStopReadOrWriteQuestion =
    "A read or write is running. Stop it and leave the window?\n"
    "The controller's flash may be left incomplete.";

class ModeWindow : public FormWindow {
    Q_OBJECT
  public:
    ModeWindow(const char* layoutName, const QString& caption, ModeSession& session,
               Qt::WindowFlags flags = Qt::Window);

    // Asked when the window is closed from the window manager while an
    // operation runs; true stops the operation. Default: a Yes/No question.
    std::function<bool()> confirmStop;

    // The line that shows how the last press ended: green when it
    // succeeded, red when it failed, was stopped or was refused. Each window
    // places it in its layout.
    QLabel* statusLine() const { return status_; }

    void pressStarted() override;
    void pressEnded(const Outcome& outcome) override;

    // The window's port: its read checks answer the save dialog of their
    // own reads through it.
    void setPort(QtPort* port) { port_ = port; }
    // "Read twice and compare" and VERIFY, in the windows that have them
    // (nullptr elsewhere).
    QCheckBox* readTwiceBox() const { return readTwice_; }
    QPushButton* verifyButton() const { return verify_; }
    QAbstractButton* readButton() const { return readButton_; }
    // The map of the chip and its hex view button (nullptr before
    // flashPanel()).
    FlashMap* flashMap() const { return map_; }
    QPushButton* hexButton() const { return hex_; }
    // Opens the hex view of the map's file: the last dump read or image
    // written, or, after a read that failed or was stopped, what it kept in
    // its part file. False, with the reason in the status line, when there
    // is none or it cannot be read.
    bool showHexView();

  protected:
    // The map of the chip with its legend and hex view button, titled
    // `title` ("Flash", "EEPROM"), for the window to place beside its memo.
    QGroupBox* flashPanel(const QString& title = QStringLiteral("Flash"));

    // Lists whose choice the next run offers again (the board, the cable):
    // each choice of the user is kept, and when the window is shown a list
    // that holds the kept item chooses it again as the user would (its
    // event follows), in the order given. Nothing is applied to the JIG.
    void rememberChoices(std::initializer_list<QComboBox*> lists);
    void showEvent(QShowEvent* event) override;

    // Buttons that start a press: disabled from its start to its end, so
    // that nothing looks ready that would be refused.
    void addPressButtons(std::initializer_list<QAbstractButton*> buttons);

    // A close from the window manager ends as `exit`, the mode's EXIT
    // handler. During an operation the user is asked `question` first (No
    // the default); on Yes the operation is stopped, else the window stays.
    void closeAsExit(std::function<void()> exit, const char* question = kStopReadOrWriteQuestion);

    // A read caught a third of the way: `read` starts it, its save dialog
    // answered with a file in the pictures' folder (removed afterwards);
    // the picture `file` is taken once `gauge` has passed a third, then the
    // read runs to its end. A read over before then leaves no picture.
    bool saveReadScene(SceneContext& scenes, const std::function<void()>& read,
                       const QProgressBar& gauge, const char* file);

    // Makes "Read twice and compare" and VERIFY for a mode whose READ
    // saves the chip through a save dialog; `readButton` is READ (its
    // clicks come here: the window does not connect it itself), `read` the
    // mode's READ handler. The window places the two controls. Ticked, READ
    // is the mode's read twice (ReadKind::Twice); VERIFY its verify against
    // an image; both run as one press of the mode, as zjig runs them.
    void addReadChecks(QAbstractButton* readButton, std::function<void()> read);

  private:
    // The press running for "Read twice and compare" or VERIFY.
    enum class Check { None, Twice, Verify };
    void closeRequested(const std::function<void()>& exit);
    void showOutcome(const Outcome& outcome, Check check);
    enum class Tone { Good, Warned, Bad };
    void showStatus(Tone tone, const QString& text);
    void readClicked();
    void verifyClicked();

    ModeSession& modeSession_;
    QLabel* status_;
    std::vector<QAbstractButton*> pressButtons_;
    QtPort* port_ = nullptr;
    QCheckBox* readTwice_ = nullptr;
    QPushButton* verify_ = nullptr;
    QAbstractButton* readButton_ = nullptr;
    std::vector<QComboBox*> remembered_;
    bool restored_ = false;  // the kept choices were offered once
    FlashMap* map_ = nullptr;
    bool lastPressFailed_ = false;
    QPushButton* hex_ = nullptr;
    std::function<void()> read_;
    Check check_ = Check::None;
};

// The status line's text for an outcome: "read: done", "write failed: STEP:
// REASON", "read stopped", "write not started: REASON".
QString outcomeText(const Outcome& outcome);

}  // namespace zjig::gui
