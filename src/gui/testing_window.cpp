// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/testing_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/names.h"
#include "gui/widgets.h"

namespace zjig::gui {

// Builds the memo over a centred row of two buttons. Each control's objectName is its layout name,
// which the port uses to find it.
TestingWindow::TestingWindow()
    : FormWindow(names::kTestingWindow, QString::fromUtf8(kTestingCaption)) {
    // The column font and silver background keep hex lines aligned, and the memo is tinted without
    // changing its scroll bar.
    memo_ = new MemoBox(QString::fromLatin1(names::kTestMemo), this);
    memo_->setFont(columnFont());
    setBackground(memo_, toQColor(kSilver));

    test_ = new QPushButton(QStringLiteral("Test connect"), this);
    test_->setObjectName(QString::fromLatin1(kTestConnectButton));
    // Bold and two points larger than the default font.
    setBold(test_, 2);
    setForeground(test_, toQColor(kNavy));
    test_->setMinimumSize(160, 36);

    update_ = new QPushButton(QStringLiteral("UPDATE JIG"), this);
    update_->setObjectName(QString::fromLatin1(kUpdateJigButton));
    update_->setToolTip(QStringLiteral(
        "Write the JIG firmware (JFW_JIG3.vss) to a third-generation JIG whose firmware does not "
        "start; press the JIG's reset button when asked."));
    update_->setMinimumSize(120, 36);

    // The stretches on both sides keep the two buttons centred, 24 px apart, however wide the
    // window is.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(test_);
    bottom->addSpacing(24);
    bottom->addWidget(update_);
    bottom->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // Stretch factor 1 gives the memo all the height the buttons do not need.
    layout->addWidget(memo_, 1);
    layout->addLayout(bottom);
    resize(540, 420);
}

}  // namespace zjig::gui
