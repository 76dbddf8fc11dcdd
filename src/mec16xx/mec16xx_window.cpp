// SPDX-License-Identifier: GPL-3.0-or-later
#include "mec16xx/mec16xx_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/event_wait.h"
#include "mec16xx/mec16xx_commands.h"
#include "mec16xx/mec16xx_controls.h"

namespace zjig::gui {

using namespace mec16xx;

namespace {

// Each control's object name is the constant the session uses to address it through the port, so
// the names must stay in step with the controls header.
QPushButton* button(const char* name, std::string_view caption, QWidget* parent) {
    auto* b = new QPushButton(utf8(caption), parent);
    b->setObjectName(latin(name));
    b->setMinimumSize(230, 34);
    setBold(b);
    return b;
}

QCheckBox* checkBox(const char* name, std::string_view caption, QWidget* parent) {
    auto* box = new QCheckBox(utf8(caption), parent);
    box->setObjectName(latin(name));
    return box;
}

QLabel* label(const char* name, std::string_view caption, QWidget* parent) {
    auto* l = new QLabel(utf8(caption), parent);
    l->setObjectName(latin(name));
    return l;
}

// The side in pixels of each protection indicator's square.
constexpr int kShapeSide = 22;

}  // namespace

// A shape starts black, the same colour FormCreate asks for.
ShapeBox::ShapeBox(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(latin(name));
    setFixedSize(kShapeSide, kShapeSide);
    setBackground(this, toQColor(kBlack));
}

// The fill is the background colour the port sets, so painting always shows the latest state.
QColor ShapeBox::fill() const { return background(this); }

void ShapeBox::paintEvent(QPaintEvent*) {
    // The port colours the whole widget; only a rounded square of it shows,
    // the corners take the window's own colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a parent the corners fall back to white.
    const QColor around =
        parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::white);
    p.fillRect(rect(), around);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(fill());
    // The half-pixel inset keeps the one-pixel outline inside the widget, so its edges are not
    // clipped; the corners are rounded with a radius of 5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// The flags give a title bar with minimise and close buttons but no maximise, which fits the fixed
// size set below.
Mec16Window::Mec16Window(Mec16Session& session)
    : ModeWindow(kWindow, utf8(kWindowCaption), session,
                 Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      session_(session) {
    check_ = button(kCheckButton, kCheckCaption, this);
    bootLock_ = new ShapeBox(kBootLockShape, this);
    bootLockLabel_ = label(kBootLockLabel, kBootLockCaption, this);
    fwp_ = new ShapeBox(kFwpShape, this);
    fwpLabel_ = label(kFwpLabel, kFwpCaption, this);
    readInfo_ = checkBox(kReadInfoBox, kReadInfoCaption, this);
    read_ = button(kReadButton, kReadCaption, this);
    eraseInfo_ = checkBox(kEraseInfoBox, kEraseInfoCaption, this);
    erase_ = button(kEraseButton, kEraseCaption, this);
    writeInfo_ = checkBox(kWriteInfoBox, kWriteInfoCaption, this);
    // These starting states match the session's: write INFO disabled, erase-before-write and
    // verify ticked.
    writeInfo_->setEnabled(false);
    eraseFirst_ = checkBox(kEraseFirstBox, kEraseFirstCaption, this);
    eraseFirst_->setChecked(true);
    verify_ = checkBox(kVerifyBox, kVerifyCaption, this);
    verify_->setChecked(true);
    write_ = button(kWriteButton, kWriteCaption, this);
    help_ = button(kHelpButton, kHelpCaption, this);
    exit_ = button(kExitButton, kExitCaption, this);

    memo_ = new MemoBox(latin(kMemo), this);
    for (auto line : kInitialMemo) memo_->appendLine(utf8(line));
    // The memo is scrolled back to its first line after the initial text is filled in.
    memo_->verticalScrollBar()->setValue(0);
    gauge_ = new ColorGauge(latin(kGauge), this);
    gauge_->setGaugeMax(kLayoutGaugeMax);
    gauge_->setMinimumHeight(24);

    // The label takes the row's stretch, so the square keeps its fixed side.
    auto shapeRow = [this](ShapeBox* shape, QLabel* text) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(shape);
        row->addWidget(text, 1);
        return row;
    };

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(check_);
    left->addLayout(shapeRow(bootLock_, bootLockLabel_));
    left->addLayout(shapeRow(fwp_, fwpLabel_));
    left->addSpacing(8);
    left->addWidget(readInfo_);
    left->addWidget(read_);
    left->addSpacing(6);
    left->addWidget(eraseInfo_);
    left->addWidget(erase_);
    left->addSpacing(6);
    left->addWidget(writeInfo_);
    left->addWidget(eraseFirst_);
    left->addWidget(verify_);
    left->addWidget(write_);
    left->addStretch(1);
    left->addWidget(help_);
    left->addWidget(exit_);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(memo_, 1);
    right->addWidget(statusLine());

    auto* middle = new QHBoxLayout;
    middle->setSpacing(12);
    middle->addLayout(left);
    middle->addLayout(right, 1);
    middle->addWidget(flashPanel());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addLayout(middle, 1);
    layout->addWidget(gauge_);
    // The width adds the flash panel to the client area, since the panel sits beside the memo.
    setFixedSize(kClientWidth + kFlashPanelWidth, kClientHeight);

    // Events, as the session names them. Only a user's click on a check box
    // is an event; the session ticking one is not.
    connect(check_, &QPushButton::clicked, this, [this] { session_.BitBtn_MEC16Click(); });
    // The read button is not connected here; addReadChecks below binds it.
    connect(erase_, &QPushButton::clicked, this, [this] { session_.BitBtn_MEC16_ERASEClick(); });
    connect(write_, &QPushButton::clicked, this, [this] { session_.BitBtn_MEC16_WRITEClick(); });
    connect(help_, &QPushButton::clicked, this, [this] { session_.BitBtn_MEC16_HELPClick(); });
    connect(exit_, &QPushButton::clicked, this, [this] { session_.EXIT_MEC16Click(); });
    connect(readInfo_, &QCheckBox::clicked, this,
            [this](bool ticked) { session_.CheckBox_MEC16_RDClick(ticked); });
    connect(eraseInfo_, &QCheckBox::clicked, this,
            [this](bool ticked) { session_.CheckBox_erase_mec16Click(ticked); });
    connect(eraseFirst_, &QCheckBox::clicked, this,
            [this](bool ticked) { session_.CheckBox_erase_before_write_mec16Click(ticked); });
    connect(verify_, &QCheckBox::clicked, this,
            [this](bool ticked) { session_.CheckBox_verify_mec16Click(ticked); });
    // Nothing but STOP and EXIT acts while a press runs (HELP adds nothing then).
    addPressButtons({check_, read_, erase_, write_, help_});
    // The read-twice box and the verify button are inserted under the read button, at one and then
    // two places after it, so they appear in that order.
    addReadChecks(read_, [this] { session_.BitBtn_RD_MEC16Click(); });
    left->insertWidget(left->indexOf(read_) + 1, readTwiceBox());
    left->insertWidget(left->indexOf(read_) + 2, verifyButton());
    // Idle, a close is EXIT. During an operation "STOP and EXIT" stops it;
    // closing the window stops it too, when the user says so.
    closeAsExit([this] { session_.EXIT_MEC16Click(); },
                "A MEC operation is running. Stop it and leave the window?\n"
                "The controller's flash may be left incomplete.");
}

// The check runs first and is waited for, up to 20 seconds, so the indicators show its result;
// then a read is started and caught while its gauge moves.
bool Mec16Window::saveScenes(SceneContext& scenes) {
    // The protection indicators as a check leaves them, then a read on its way.
    session_.BitBtn_MEC16Click();
    processEventsUntil([this] { return !session_.busy(); }, std::chrono::seconds(20));
    return saveReadScene(
        scenes, [this] { session_.BitBtn_RD_MEC16Click(); }, *gauge_, "mec_window_reading.png");
}

}  // namespace zjig::gui

namespace zjig::mec16xx {
// The cast holds only for a session made by this mode's makeSession, which the registry pairs with
// this window.
std::unique_ptr<gui::FormWindow> makeWindow(ModeSession& session) {
    return std::make_unique<gui::Mec16Window>(static_cast<Mec16Session&>(session));
}
}  // namespace zjig::mec16xx
