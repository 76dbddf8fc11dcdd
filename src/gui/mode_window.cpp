// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mode_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/files.h"
#include "gui/event_wait.h"
#include "gui/flash_map.h"
#include "gui/hex_view.h"
#include "gui/qt_port.h"
#include "gui/remembered.h"
#include "gui/widgets.h"
#include "gui/window_order.h"
#include "session/mode_session.h"

namespace zjig::gui {

ModeWindow::ModeWindow(const char* layoutName, const QString& caption, ModeSession& session,
                       Qt::WindowFlags flags)
    : FormWindow(layoutName, caption, flags), modeSession_(session), status_(new QLabel(this)) {
    status_->setObjectName(QStringLiteral("StatusLine"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    status_->setAutoFillBackground(true);
    status_->setMargin(4);
    // Its room is kept while it is empty, so nothing moves when it fills.
    status_->setMinimumHeight(status_->fontMetrics().height() * 2 + 8);
}

// Builds one line per outcome: "Read: done", "Read: done (text)", "Read failed: text", "Read
// stopped at step" or "Read not started: text", with the operation's own name in place of Read.
QString outcomeText(const Outcome& outcome) {
    const QString operation = QString::fromStdString(outcome.operation);
    const QString text = QString::fromStdString(outcome.text());
    switch (outcome.kind) {
        case OutcomeKind::Succeeded:
            return operation + QStringLiteral(": done") +
                   (text.isEmpty() ? QString() : QStringLiteral(" (") + text + QLatin1Char(')'));
        case OutcomeKind::Failed:
            return operation + QStringLiteral(" failed: ") + text;
        case OutcomeKind::Stopped:
            return operation + QStringLiteral(" stopped") +
                   (outcome.step.empty()
                        ? QString()
                        : QStringLiteral(" at ") + QString::fromStdString(outcome.step));
        case OutcomeKind::Refused:
            return operation + QStringLiteral(" not started: ") + text;
    }
    // Reached only for a kind the switch does not name; only the text is shown.
    return text;
}

void ModeWindow::addPressButtons(std::initializer_list<QAbstractButton*> buttons) {
    // Buttons are appended in call order and duplicates are kept; all of them are disabled while a
    // press runs.
    pressButtons_.insert(pressButtons_.end(), buttons.begin(), buttons.end());
}

void ModeWindow::pressStarted() {
    for (QAbstractButton* b : pressButtons_) b->setEnabled(false);
    // The window's palette replaces the last tone, so an empty status line shows no green, amber
    // or red.
    status_->setPalette(palette());
    status_->setText(QString());
}

void ModeWindow::pressEnded(const Outcome& outcome) {
    // lastPressFailed_ later makes showHexView prefer the part file.
    lastPressFailed_ = !outcome.succeeded();
    const Check check = check_;
    // check_ is cleared before the outcome is shown, so a plain press that follows is not taken
    // for a check.
    check_ = Check::None;
    showOutcome(outcome, check);
}

void ModeWindow::showOutcome(const Outcome& outcome, Check check) {
    // Every press button comes back, whatever the outcome.
    for (QAbstractButton* b : pressButtons_) b->setEnabled(true);
    const bool good = outcome.succeeded();
    // Amber only for a success whose reason contains "warning: "; any other success is green and
    // any other outcome red.
    const bool warned = good && outcome.reason.find("warning: ") != std::string::npos;
    QString text = outcomeText(outcome);
    // A check's end says what it found, in the words of the comparison.
    const QString found = QString::fromStdString(outcome.text());
    // Only a success or failure of a read twice, and a successful verify, are reworded; a failed
    // verify and stopped or refused checks keep outcomeText's wording.
    if (check == Check::Twice && outcome.kind == OutcomeKind::Succeeded)
        text = QStringLiteral("read twice: ") + found;
    else if (check == Check::Twice && outcome.kind == OutcomeKind::Failed)
        text = QStringLiteral("read twice failed: ") + found;
    else if (check == Check::Verify && outcome.kind == OutcomeKind::Succeeded)
        text = QStringLiteral("verify: ") + found;
    showStatus(warned ? Tone::Warned : good ? Tone::Good : Tone::Bad, text);
}

void ModeWindow::showStatus(Tone tone, const QString& text) {
    // Dark text on light green, dark text on amber for a success that warns
    // (a dump that reads blank is saved, yet may be worthless), white on dark
    // red: readable on each.
    QPalette palette = status_->palette();
    palette.setColor(QPalette::Window, tone == Tone::Warned ? QColor(0xFF, 0xD8, 0x70)
                                       : tone == Tone::Good ? QColor(0xC8, 0xF0, 0xC8)
                                                            : QColor(0xB0, 0x10, 0x10));
    palette.setColor(QPalette::WindowText, tone == Tone::Warned ? QColor(0x40, 0x28, 0x00)
                                           : tone == Tone::Good ? QColor(0x10, 0x40, 0x10)
                                                                : QColor(Qt::white));
    status_->setPalette(palette);
    status_->setText(text);
}

void ModeWindow::closeAsExit(std::function<void()> exit, const char* question) {
    // question is kept as a pointer and read when the close comes, so it must still point to the
    // text then.
    confirmStop = [this, question] {
        QWidget* parent = dialogParent();
        // The dialog sits over dialogParent() when there is one, else over this window; No is the
        // default answer.
        return QMessageBox::question(parent ? parent : this, windowTitle(), latin(question),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    onCloseRequest = [this, exit = std::move(exit)] { closeRequested(exit); };
}

void ModeWindow::closeRequested(const std::function<void()>& exit) {
    // When no operation runs, the close goes straight to exit.
    if (modeSession_.busy()) {
        // Without a confirmStop hook, or when the answer is No, a busy window stays open and the
        // operation goes on.
        if (!confirmStop || !confirmStop()) return;
        // The operation is stopped before exit runs.
        stopOperation(modeSession_);
    }
    exit();
}

bool ModeWindow::saveReadScene(SceneContext& scenes, const std::function<void()>& read,
                               const QProgressBar& gauge, const char* file) {
    // For screenshots: the dump goes to reading.bin in the scene folder, and the file dialog
    // handler answers with that path without showing a dialog.
    const std::string dump = QDir(scenes.dir).filePath(QStringLiteral("reading.bin")).toStdString();
    scenes.port.setFileDialogHandler([dump](const FileDialogSpec&) { return std::optional(dump); });
    read();
    // Waits at most 60 seconds for the gauge to pass a third of its range, or for the read to end.
    processEventsUntil([&] { return !modeSession_.busy() || gauge.value() > gauge.maximum() / 3; },
                       std::chrono::seconds(60));
    const bool caught = modeSession_.busy();
    // On an instant link the read is over before it can be caught half-way.
    if (!caught)
        qWarning("%s: not saved, the read ended first (a simulated JIG with speed=real shows it)",
                 file);
    // When the read ended first, nothing is saved and the call still counts as a success.
    const bool saved = !caught || scenes.save(this, file);
    // The read is left to finish before the dialog handler is removed and the dump deleted.
    processEventsUntil([&] { return !modeSession_.busy(); }, std::chrono::seconds(60));
    scenes.port.setFileDialogHandler(nullptr);
    QFile::remove(QString::fromStdString(dump));
    return saved;
}

// --- remembered choices ---

void ModeWindow::rememberChoices(std::initializer_list<QComboBox*> lists) {
    for (QComboBox* list : lists) {
        remembered_.push_back(list);
        // Only a choice made through activated is stored, keyed "window/list" by object name with
        // the item's text; setCurrentIndex alone stores nothing.
        connect(list, &QComboBox::activated, this, [this, list](int index) {
            if (Remembered* kept = port_ ? port_->remembered() : nullptr)
                kept->setChoice(objectName() + QLatin1Char('/') + list->objectName(),
                                list->itemText(index));
        });
    }
}

void ModeWindow::showEvent(QShowEvent* event) {
    FormWindow::showEvent(event);
    // Choices are restored once, on the first show, and only in windows that remember some list.
    if (restored_ || remembered_.empty()) return;
    restored_ = true;
    // Once the lists hold what the session has sent them.
    QTimer::singleShot(0, this, [this] {
        Remembered* kept = port_ ? port_->remembered() : nullptr;
        if (!kept) return;
        port_->flush();
        for (QComboBox* list : remembered_) {
            const QString item = kept->choice(objectName() + QLatin1Char('/') + list->objectName());
            // An empty stored choice, or an item the list no longer holds, is skipped.
            const int index = item.isEmpty() ? -1 : list->findText(item);
            // A disabled list keeps its current item.
            if (index < 0 || !list->isEnabled()) continue;
            list->setCurrentIndex(index);
            // Emitting activated runs the window's handlers as a user's choice would, and stores
            // the same text again.
            Q_EMIT list->activated(index);
        }
    });
}

// --- the map of the chip ---

QGroupBox* ModeWindow::flashPanel(const QString& title) {
    auto* panel = new QGroupBox(title, this);
    panel->setObjectName(QStringLiteral("FlashPanel"));
    // kFlashPanelWidth less 12 pixels; map_ and hex_ are replaced, so one panel per window.
    panel->setFixedWidth(kFlashPanelWidth - 12);
    map_ = new FlashMap(panel);
    hex_ = new QPushButton(QStringLiteral("HEX VIEW"), panel);
    hex_->setObjectName(QStringLiteral("BitBtn_HEX_VIEW"));
    hex_->setToolTip(QStringLiteral("The bytes of the last dump read or image written"));
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(8);
    layout->addWidget(map_);
    layout->addWidget(new FlashMapLegend(panel));
    layout->addStretch(1);
    layout->addWidget(hex_);
    connect(hex_, &QPushButton::clicked, this, [this] { showHexView(); });
    // Mid-press the map's file is still being made.
    addPressButtons({hex_});
    return panel;
}

bool ModeWindow::showHexView() {
    QString file = map_ ? map_->file() : QString();
    // A read that failed or was stopped keeps its blocks in the part file,
    // and an earlier FILE is not what the map shows.
    const QString part = file + QLatin1String(kPartSuffix);
    // The part file is used when the last press failed, or the map's file does not exist, and the
    // part file does exist.
    if (!file.isEmpty() && (lastPressFailed_ || !QFileInfo::exists(file)) &&
        QFileInfo::exists(part))
        file = part;
    QString error;
    // The map names no file until a read or write has given it one.
    if (file.isEmpty())
        error = QStringLiteral("no dump or image yet: read or write first");
    else if (HexView* view = openHexView(file, this, &error)) {
        view->show();
        view->raise();
        return true;
    }
    // Any failure, including a refused file, shows in the window's status line in red.
    showStatus(Tone::Bad, QStringLiteral("hex view: ") + error);
    return false;
}

// --- read twice and verify ---

void ModeWindow::addReadChecks(QAbstractButton* readButton, std::function<void()> read) {
    // read_ is the mode's own READ; the READ button now goes through readClicked.
    read_ = std::move(read);
    readButton_ = readButton;
    readTwice_ = new QCheckBox(QStringLiteral("Read twice and compare"), this);
    readTwice_->setObjectName(QStringLiteral("CheckBox_READ_TWICE"));
    readTwice_->setToolTip(QStringLiteral(
        "READ reads the chip a second time and compares: the file is saved only when both "
        "reads are equal"));
    verify_ = new QPushButton(QStringLiteral("VERIFY"), this);
    verify_->setObjectName(QStringLiteral("BitBtn_VERIFY_FILE"));
    verify_->setToolTip(
        QStringLiteral("Read the chip and compare it with a file; nothing is written"));
    // READ is the mode's own press, or the read twice when ticked.
    connect(readButton, &QAbstractButton::clicked, this, [this] { readClicked(); });
    connect(verify_, &QPushButton::clicked, this, [this] { verifyClicked(); });
    addPressButtons({verify_});
}

void ModeWindow::readClicked() {
    // Unticked, READ is exactly the mode's own press.
    if (!readTwice_->isChecked()) return read_();
    // One press reads twice and compares; the file comes from the mode's
    // own save dialog at the point its READ asks for it.
    check_ = Check::Twice;
    // check_ is set before the read starts so pressEnded can reword its end; it is cleared again
    // when startRead returns false.
    if (!modeSession_.startRead(ReadKind::Twice, FileChoice::ask())) check_ = Check::None;
}

void ModeWindow::verifyClicked() {
    // A click while an operation runs is ignored.
    if (modeSession_.busy()) return;
    check_ = Check::Verify;
    if (!modeSession_.startRead(ReadKind::Verify, FileChoice::ask())) check_ = Check::None;
}

}  // namespace zjig::gui
