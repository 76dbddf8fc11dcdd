// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/update_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/names.h"

namespace zjig::gui {

// The window carries only a caption and stays above the program's other windows.
UpdateWindow::UpdateWindow()
    : FormWindow(names::kUpdateWindow, QString::fromUtf8(kUpdateCaption),
                 captionOnlyFlags() | Qt::WindowStaysOnTopHint) {
    memo_ = new MemoBox(QString::fromLatin1(names::kMemoUpdate), this);
    gauge_ = new ColorGauge(QString::fromLatin1(names::kGaugeUpdate), this);
    // setBarColor also chooses black or white for the percentage so that it stays readable on the
    // blue bar.
    gauge_->setBarColor(toQColor(kBlue));
    gauge_->setMinimumHeight(24);

    exit_ = new QPushButton(QStringLiteral("EXIT"), this);
    exit_->setObjectName(QString::fromLatin1(names::kUpdateExit));
    // EXIT starts disabled, so the window cannot be left while an update is running.
    exit_->setEnabled(false);
    exit_->setMinimumSize(110, 32);
    setBold(exit_);

    auto* bottom = new QHBoxLayout;
    // The gauge takes all the spare width, and EXIT keeps its minimum size.
    bottom->addWidget(gauge_, 1);
    bottom->addSpacing(12);
    bottom->addWidget(exit_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(memo_, 1);
    layout->addLayout(bottom);
    resize(560, 380);
}

}  // namespace zjig::gui
