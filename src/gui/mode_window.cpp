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
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/read_checks.h"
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
    return text;
}

void ModeWindow::addPressButtons(std::initializer_list<QAbstractButton*> buttons) {
    pressButtons_.insert(pressButtons_.end(), buttons.begin(), buttons.end());
}

void ModeWindow::pressStarted() {
    for (QAbstractButton* b : pressButtons_) b->setEnabled(false);
    status_->setPalette(palette());
    status_->setText(QString());
}

void ModeWindow::pressEnded(const Outcome& outcome) {
    lastPressFailed_ = !outcome.succeeded();
    showOutcome(outcome);
    if (check_ == Check::None) return;
    if (pendingRead_) {
        // A press that makes the mode ready for the check's read ended.
        if (!outcome.succeeded()) {
            pendingRead_.reset();
            return checkEnded(outcome);
        }
        ++step_;
        return nextReadStep();
    }
    checkEnded(outcome);
}

void ModeWindow::showOutcome(const Outcome& outcome) {
    for (QAbstractButton* b : pressButtons_) b->setEnabled(true);
    const bool good = outcome.succeeded();
    const bool warned = good && outcome.reason.find("warning: ") != std::string::npos;
    showStatus(warned ? Tone::Warned : good ? Tone::Good : Tone::Bad, outcomeText(outcome));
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
    confirmStop = [this, question] {
        QWidget* parent = dialogParent();
        return QMessageBox::question(parent ? parent : this, windowTitle(), latin(question),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    onCloseRequest = [this, exit = std::move(exit)] { closeRequested(exit); };
}

void ModeWindow::closeRequested(const std::function<void()>& exit) {
    if (modeSession_.busy()) {
        if (!confirmStop || !confirmStop()) return;
        stopOperation(modeSession_);
    }
    exit();
}

bool ModeWindow::saveReadScene(SceneContext& scenes, const std::function<void()>& read,
                               const QProgressBar& gauge, const char* file) {
    const std::string dump = QDir(scenes.dir).filePath(QStringLiteral("reading.bin")).toStdString();
    scenes.port.setFileDialogHandler([dump](const FileDialogSpec&) { return std::optional(dump); });
    read();
    processEventsUntil([&] { return !modeSession_.busy() || gauge.value() > gauge.maximum() / 3; },
                       std::chrono::seconds(60));
    const bool caught = modeSession_.busy();
    // On an instant link the read is over before it can be caught half-way.
    if (!caught)
        qWarning("%s: not saved, the read ended first (a simulated JIG with speed=real shows it)",
                 file);
    const bool saved = !caught || scenes.save(this, file);
    processEventsUntil([&] { return !modeSession_.busy(); }, std::chrono::seconds(60));
    scenes.port.setFileDialogHandler(nullptr);
    QFile::remove(QString::fromStdString(dump));
    return saved;
}

// --- remembered choices ---

void ModeWindow::rememberChoices(std::initializer_list<QComboBox*> lists) {
    for (QComboBox* list : lists) {
        remembered_.push_back(list);
        connect(list, &QComboBox::activated, this, [this, list](int index) {
            if (Remembered* kept = port_ ? port_->remembered() : nullptr)
                kept->setChoice(objectName() + QLatin1Char('/') + list->objectName(),
                                list->itemText(index));
        });
    }
}

void ModeWindow::showEvent(QShowEvent* event) {
    FormWindow::showEvent(event);
    if (restored_ || remembered_.empty()) return;
    restored_ = true;
    // Once the lists hold what the session has sent them.
    QTimer::singleShot(0, this, [this] {
        Remembered* kept = port_ ? port_->remembered() : nullptr;
        if (!kept) return;
        port_->flush();
        for (QComboBox* list : remembered_) {
            const QString item = kept->choice(objectName() + QLatin1Char('/') + list->objectName());
            const int index = item.isEmpty() ? -1 : list->findText(item);
            if (index < 0 || !list->isEnabled()) continue;
            list->setCurrentIndex(index);
            Q_EMIT list->activated(index);
        }
    });
}

// --- the map of the chip ---

QGroupBox* ModeWindow::flashPanel(const QString& title) {
    auto* panel = new QGroupBox(title, this);
    panel->setObjectName(QStringLiteral("FlashPanel"));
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
    if (!file.isEmpty() && (lastPressFailed_ || !QFileInfo::exists(file)) &&
        QFileInfo::exists(part))
        file = part;
    QString error;
    if (file.isEmpty())
        error = QStringLiteral("no dump or image yet: read or write first");
    else if (HexView* view = openHexView(file, this, &error)) {
        view->show();
        view->raise();
        return true;
    }
    showStatus(Tone::Bad, QStringLiteral("hex view: ") + error);
    return false;
}

// --- read twice and verify ---

void ModeWindow::addReadChecks(QAbstractButton* readButton, std::function<void()> read) {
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
    // After the window's own READ: the press has started and its save
    // dialog is still to come.
    connect(readButton, &QAbstractButton::clicked, this, [this] { readClicked(); });
    connect(verify_, &QPushButton::clicked, this, [this] { verifyClicked(); });
    addPressButtons({verify_});
}

void ModeWindow::readClicked() {
    if (!port_ || !readTwice_->isChecked() || check_ != Check::None) return;
    check_ = Check::FirstRead;
    port_->setFileChosenObserver([this](const std::string& file) {
        port_->setFileChosenObserver(nullptr);
        file_ = file;
        if (const std::string problem = reads_.begin(file); !problem.empty())
            port_->messageBox(MessageKind::Warning, problem);
    });
}

void ModeWindow::verifyClicked() {
    if (!port_ || check_ != Check::None || modeSession_.busy()) return;
    const auto chosen =
        port_->fileDialog(openFileDialog("OpenDialog_VERIFY", "The file the chip is compared with",
                                         "BIN files (*.bin)|*.bin|All files|*.*"));
    if (!chosen) return;
    const QString image = QString::fromStdString(*chosen);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/zjig-verify-XXXXXX"));
    scratch.setAutoRemove(false);
    if (!scratch.isValid()) {
        endCheck(false, QStringLiteral("verify not started: no scratch folder for the read"), {});
        return;
    }
    file_ = image.toStdString();
    scratch_ = scratch.path().toStdString();
    check_ = Check::Verify;
    readAgain(QDir(scratch.path()).filePath(QStringLiteral("chip.bin")).toStdString());
}

void ModeWindow::readAgain(const std::string& answer) {
    pendingRead_ = answer;
    step_ = 0;
    nextReadStep();
}

void ModeWindow::nextReadStep() {
    // The press that ended lets its worker go a moment after the window
    // has heard of its end.
    QTimer::singleShot(0, this, [this] {
        if (!pendingRead_) return;
        if (!modeSession_.waitIdle(std::chrono::seconds(5))) {
            pendingRead_.reset();
            return endCheck(false, QStringLiteral("read twice failed: the mode stayed busy"), {});
        }
        // Its end comes back through pressEnded.
        if (step_ < prepare_.size()) return prepare_[step_]();
        port_->answerNextFileDialog(*pendingRead_);
        pendingRead_.reset();
        read_();
    });
}

void ModeWindow::endCheck(bool good, const QString& text, const std::string& memoLine) {
    check_ = Check::None;
    if (port_) port_->setFileChosenObserver(nullptr);
    showStatus(good ? Tone::Good : Tone::Bad, text);
    if (!memoLine.empty() && port_)
        for (const char* memo : modeSession_.descriptor().connect.memos)
            if (memo) port_->appendLine(memo, memoLine);
}

void ModeWindow::checkEnded(const Outcome& outcome) {
    const size_t block = comparisonBlock(modeSession_.descriptor());
    const bool read = outcome.operation == "read";
    switch (check_) {
        case Check::None:
            return;
        case Check::FirstRead:
            if (!read || !outcome.succeeded() || file_.empty()) {
                if (!file_.empty()) reads_.firstFailed();
                file_.clear();
                check_ = Check::None;
                port_->setFileChosenObserver(nullptr);
                return;
            }
            check_ = Check::SecondRead;
            status_->setText(QStringLiteral("reading a second time to compare ..."));
            return readAgain(reads_.secondFile());
        case Check::SecondRead: {
            file_.clear();
            if (!read || !outcome.succeeded()) {
                const std::string kept = reads_.secondFailed();
                return endCheck(false,
                                outcomeText(outcome) +
                                    QStringLiteral("; the first read is kept in ") +
                                    QString::fromStdString(kept),
                                "The first read is kept in " + kept);
            }
            const ReadComparison result = reads_.compare(block);
            if (map_) map_->markDiffering(result.differingBlocks);
            const QString text = QString::fromStdString(result.text);
            return endCheck(result.equal,
                            (result.equal ? QStringLiteral("read twice: ")
                                          : QStringLiteral("read twice failed: ")) +
                                text,
                            (result.equal ? "Read twice: " : "!!! Read twice: ") + result.text);
        }
        case Check::Verify: {
            const std::string dump = (std::filesystem::path(scratch_) / "chip.bin").string();
            const ReadComparison result = read && outcome.succeeded()
                                              ? compareWithImage(dump, file_, block)
                                              : ReadComparison{};
            if (map_) {
                // The chip's read is gone with the scratch folder; the hex
                // view shows the file it was compared with.
                map_->setFile(QString::fromStdString(file_));
                map_->markDiffering(result.differingBlocks);
            }
            std::error_code ec;
            std::filesystem::remove_all(scratch_, ec);
            scratch_.clear();
            file_.clear();
            if (!read || !outcome.succeeded())
                return endCheck(false, QStringLiteral("verify failed: ") + outcomeText(outcome),
                                {});
            const QString text = QString::fromStdString(result.text);
            return endCheck(
                result.equal,
                (result.equal ? QStringLiteral("verify: ") : QStringLiteral("verify failed: ")) +
                    text,
                (result.equal ? "Verify: " : "!!! Verify: ") + result.text);
        }
    }
}

}  // namespace zjig::gui
