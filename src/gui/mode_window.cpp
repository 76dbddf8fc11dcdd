// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mode_window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QtGlobal>
#include <chrono>
#include <optional>
#include <string>

#include "gui/event_wait.h"
#include "gui/qt_port.h"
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
    for (QAbstractButton* b : pressButtons_) b->setEnabled(true);
    // Dark text on light green, dark text on amber for a success that warns
    // (a dump that reads blank is saved, yet may be worthless), white on dark
    // red: readable on each.
    QPalette palette = status_->palette();
    const bool good = outcome.succeeded();
    const bool warned = good && outcome.reason.find("warning: ") != std::string::npos;
    palette.setColor(QPalette::Window, warned ? QColor(0xFF, 0xD8, 0x70)
                                       : good ? QColor(0xC8, 0xF0, 0xC8)
                                              : QColor(0xB0, 0x10, 0x10));
    palette.setColor(QPalette::WindowText, warned ? QColor(0x40, 0x28, 0x00)
                                           : good ? QColor(0x10, 0x40, 0x10)
                                                  : QColor(Qt::white));
    status_->setPalette(palette);
    status_->setText(outcomeText(outcome));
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

}  // namespace zjig::gui
