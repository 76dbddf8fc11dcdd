// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/form_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace zjig::gui {

// With CustomizeWindowHint and only the title hint, the caption shows without minimise, maximise
// or close buttons.
Qt::WindowFlags captionOnlyFlags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

FormWindow::FormWindow(const char* layoutName, const QString& caption, Qt::WindowFlags flags)
    : QWidget(nullptr, flags) {
    setObjectName(QString::fromLatin1(layoutName));
    setWindowTitle(caption);
}

// A window not yet on a screen uses the primary one; with no screen it stays put. The frame
// geometry includes the decorations.
void FormWindow::centre() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// When no work area holds the point, nothing moves and the place stays unset, so the first show
// still centres the window.
void FormWindow::placeAt(QPoint frameTopLeft) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        // The title bar must be reachable: its top-left corner on the screen.
        if (!area.contains(frameTopLeft)) continue;
        move(frameTopLeft);
        centred_ = true;
        return;
    }
}

// Centres only before the first show and only if placeAt has not already placed the window.
void FormWindow::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        centre();
    }
    QWidget::showEvent(event);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    if (onCloseRequest) {
        // The window's own exit decides whether and how it goes away.
        event->ignore();
        onCloseRequest();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace zjig::gui
