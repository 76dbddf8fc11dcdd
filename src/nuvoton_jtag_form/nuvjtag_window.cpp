// SPDX-License-Identifier: GPL-3.0-or-later
#include "nuvoton_jtag_form/nuvjtag_window.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gui/event_wait.h"
#include "gui/qt_port.h"
#include "nuvoton_jtag_form/nuvjtag_commands.h"
#include "nuvoton_jtag_form/nuvjtag_controls.h"

namespace zjig::gui {

using namespace nuvoton_jtag_form;

namespace {

QPushButton* stepButton(const char* name, std::string_view caption, QWidget* parent) {
    auto* b = new QPushButton(latin(caption), parent);
    b->setObjectName(latin(name));
    b->setMinimumSize(230, 40);
    setBold(b, 1);
    return b;
}

}  // namespace

// Minimise is the only caption button: the window is left with EXIT.
NuvotonJtagWindow::NuvotonJtagWindow(NuvotonJtagSession& session)
    : ModeWindow(kWindow, latin(kWindowCaption), session,
                 captionOnlyFlags() | Qt::WindowMinimizeButtonHint),
      session_(session) {
    cable_ = new QCheckBox(latin(kCableCaption), this);
    cable_->setObjectName(latin(kCableBox));
    cable_->setChecked(true);
    setBold(cable_);

    steps_ = new QWidget(this);
    settings_ = stepButton(kSettingsButton, kSettingsCaption, steps_);
    settings_->setDefault(true);
    connect_ = stepButton(kConnectButton, kConnectCaption, steps_);
    read_ = stepButton(kReadButton, kReadCaption, steps_);
    write_ = stepButton(kWriteButton, kWriteCaption, steps_);
    exit_ = stepButton(kExitButton, kExitCaption, this);
    for (QPushButton* b : {connect_, read_, write_}) b->setEnabled(false);

    verify_ = new QCheckBox(latin(kVerifyCaption), this);
    verify_->setObjectName(latin(kVerifyBox));
    verify_->setChecked(true);
    verify_->setToolTip(
        QStringLiteral("After WRITE, read the flash back and compare it with the file"));

    script_ = new QPushButton(latin(kScriptCaption), this);
    script_->setObjectName(latin(kScriptButton));
    script_->setFixedSize(40, 24);
    script_->setToolTip(QStringLiteral("Choose the JTAG script (.vss)"));

    counter_ = new QLabel(this);
    counter_->setObjectName(latin(kLineCounter));
    counter_->setMinimumWidth(80);
    counter_->setVisible(false);

    memo_ = new MemoBox(latin(kMemo), this);
    gauge_ = new ColorGauge(latin(kGauge), this);
    gauge_->setGaugeMax(kGaugeLayoutMax);
    gauge_->setMinimumHeight(24);

    auto* stepColumn = new QVBoxLayout(steps_);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    stepColumn->setSpacing(10);
    stepColumn->addWidget(settings_);
    stepColumn->addWidget(connect_);
    stepColumn->addSpacing(16);
    stepColumn->addWidget(read_);
    stepColumn->addWidget(write_);

    auto* scriptRow = new QHBoxLayout;
    scriptRow->setSpacing(8);
    scriptRow->addWidget(script_);
    scriptRow->addWidget(counter_, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(steps_);
    buttons->addWidget(verify_);
    buttons->addStretch(1);
    buttons->addLayout(scriptRow);
    buttons->addSpacing(16);
    buttons->addWidget(exit_);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(memo_, 1);
    right->addWidget(statusLine());

    auto* middle = new QHBoxLayout;
    middle->setSpacing(12);
    middle->addLayout(buttons);
    middle->addLayout(right, 1);
    middle->addWidget(flashPanel());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(cable_);
    layout->addLayout(middle, 1);
    layout->addWidget(gauge_);
    setFixedSize(kWindowWidth + kFlashPanelWidth, kWindowHeight);

    // Events, as the session names them.
    connect(cable_, &QCheckBox::clicked, this,
            [this](bool checked) { session_.CheckBox1Click(checked); });
    connect(verify_, &QCheckBox::clicked, this,
            [this](bool checked) { session_.CheckBox_NUV_VERIFYClick(checked); });
    connect(settings_, &QPushButton::clicked, this, [this] { session_.BitBtn_SETTINGSClick(); });
    connect(connect_, &QPushButton::clicked, this, [this] { session_.BitBtn_CONNECTClick(); });
    connect(write_, &QPushButton::clicked, this, [this] { session_.BitBtn_NUV_JTAG_WRClick(); });
    connect(script_, &QPushButton::clicked, this, [this] { session_.BitBtnFILE_OPENClick(); });
    // The window has no close box: EXIT is the way out, and while the JIG
    // works (the settings, the check and its script, a read or a write) it
    // is also the STOP: it asks, then stops the work and leaves.
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
    // A read lets the controller go: the mode brings it up again itself
    // before the second read, and before a verify's read.
    addReadChecks(read_, [this] { session_.BitBtn_NUV_JTAG_RDClick(); });
    stepColumn->insertWidget(stepColumn->indexOf(read_) + 1, readTwiceBox());
    stepColumn->insertWidget(stepColumn->indexOf(write_) + 1, verifyButton());
    closeAsExit([this] { session_.BitBtn_EXIT_NUVClick(); },
                "The JIG is working with the controller. Stop it and leave the window?\n"
                "A write stopped now leaves the controller's flash incomplete.");
}

void NuvotonJtagWindow::pressStarted() {
    steps_->setEnabled(false);
    ModeWindow::pressStarted();
}

void NuvotonJtagWindow::pressEnded(const Outcome& outcome) {
    steps_->setEnabled(true);
    ModeWindow::pressEnded(outcome);
}

bool NuvotonJtagWindow::saveScenes(SceneContext& scenes) {
    using namespace std::chrono_literals;
    const QString dumpFile = QDir(scenes.dir).filePath(QStringLiteral("nuvjtag_reading.bin"));
    const std::string dump = dumpFile.toStdString();
    scenes.port.setFileDialogHandler([dump](const FileDialogSpec& spec) {
        return spec.dialog == kSaveDialog ? std::optional(dump) : std::nullopt;
    });
    // The steps of the memo: settings, check with the script, then READ,
    // each press waited for while the window shows what it sends.
    const auto settle = [&] {
        processEventsUntil([&] { return !session_.busy(); }, 60s);
        session_.waitIdle(60s);
    };
    session_.BitBtn_SETTINGSClick();
    settle();
    bool saved = true;
    if (session_.lastOperationSucceeded() == true) {
        session_.BitBtn_CONNECTClick();
        settle();
    }
    if (session_.lastOperationSucceeded() == true) {
        session_.BitBtn_NUV_JTAG_RDClick();
        // A read over a fast link may be over before a picture is due: then
        // there is none rather than one of a finished read.
        const auto midway = [&] {
            return gauge_->value() > gauge_->maximum() / 3 && gauge_->value() < gauge_->maximum();
        };
        processEventsUntil([&] { return !session_.busy() || midway(); }, 60s);
        saved = !midway() || scenes.save(this, "nuvjtag_window_reading.png");
        settle();
    }
    scenes.port.setFileDialogHandler(nullptr);
    QFile::remove(dumpFile);
    return saved;
}

}  // namespace zjig::gui

namespace zjig::nuvoton_jtag_form {
std::unique_ptr<gui::FormWindow> makeWindow(ModeSession& session) {
    return std::make_unique<gui::NuvotonJtagWindow>(static_cast<NuvotonJtagSession&>(session));
}
}  // namespace zjig::nuvoton_jtag_form
