// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/window_order.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace zjig::gui {

namespace {

// Tracked windows are kept bottom-first as QPointers. The event filter moves a window to the end
// of the list whenever it is shown, activated or changes stacking.
class WindowOrder : public QObject {
  public:
    using QObject::QObject;

    void track(QWidget* window) {
        // Tracking a window a second time does nothing, so its filter is never installed twice.
        if (std::find(order_.begin(), order_.end(), window) != order_.end()) return;
        window->installEventFilter(this);
        // A window shown before it was tracked counts as the newest on top.
        if (window->isVisible())
            order_.emplace_back(window);
        else
            order_.emplace(order_.begin(), window);
    }

    // Searches from the top down, skipping windows that were deleted (null QPointer) or are
    // hidden.
    QWidget* top() const {
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if (*it && (*it)->isVisible()) return *it;
        return nullptr;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::WindowActivate:
            case QEvent::ZOrderChange:
                // The filter is installed only on tracked windows, so `watched` is one of them.
                toTop(static_cast<QWidget*>(watched));
                break;
            default:
                break;
        }
        // Returning false lets the window handle the event as usual.
        return false;
    }

  private:
    void toTop(QWidget* window) {
        // Moving a window to the top also drops entries whose window has been deleted.
        order_.erase(std::remove_if(order_.begin(), order_.end(),
                                    [&](const QPointer<QWidget>& w) { return !w || w == window; }),
                     order_.end());
        order_.emplace_back(window);
    }

    std::vector<QPointer<QWidget>> order_;  // bottom first
};

// Created on first use with the application as its parent; if the application deletes it, the
// QPointer becomes null and the next call creates a new one.
WindowOrder& windowOrder() {
    // Owned by the application, so it goes with it.
    static QPointer<WindowOrder> order;
    if (!order) order = new WindowOrder(qApp);
    return *order;
}

}  // namespace

void trackWindowOrder(QWidget* window) {
    if (window) windowOrder().track(window);
}

QWidget* dialogParent() {
    // A visible modal dialog comes first, so a second question opens over the first.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget* top = windowOrder().top()) return top;
    return QApplication::activeWindow();
}

}  // namespace zjig::gui
