// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the program's windows is on top, so that a dialog opens over it
// and not under a window that stays on top (the firmware update window) or
// a mode window. The active window alone cannot tell: without a window
// manager (a bare X server) no window is ever active. So the order is kept
// here: a window comes to the top when it is shown, raised or activated.
#pragma once

#include <QWidget>

namespace zjig::gui {

// Keeps `window` (a top-level window of the program) in the order. Call on
// the GUI thread; a window that goes away leaves the order by itself.
void trackWindowOrder(QWidget* window);

// The window a dialog belongs to: an open modal dialog first (a second
// question goes over the first), else the visible tracked window that came
// to the top last, else the active window; nullptr when there is none.
QWidget* dialogParent();

}  // namespace zjig::gui
