// SPDX-License-Identifier: GPL-3.0-or-later
#include "ite/ite_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/event_wait.h"
#include "gui/qt_port.h"
#include "ite/ite_commands.h"
#include "ite/ite_controls.h"

namespace zjig::gui {

using namespace ite;

namespace {

// Enough for a few lines; the memo grows with the window.
constexpr int kMemoMinHeight = 120;

QPushButton* button(const char* name, std::string_view caption, QWidget* parent) {
    auto* b = new QPushButton(latin(caption), parent);
    b->setObjectName(latin(name));
    b->setMinimumSize(170, 34);
    setBold(b, 1);
    return b;
}

}  // namespace

// Minimise is the only caption button: the window is left with EXIT.
IteWindow::IteWindow(IteSession& session)
    : ModeWindow(kWindow, latin(kWindowCaption), session,
                 captionOnlyFlags() | Qt::WindowMinimizeButtonHint),
      session_(session) {
    motherboards_ = new QComboBox(this);
    motherboards_->setObjectName(latin(kMbList));
    motherboards_->setMaxVisibleItems(30);
    motherboards_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    motherboards_->setMinimumContentsLength(50);

    cable_ = new QCheckBox(latin(kCableCaption), this);
    cable_->setObjectName(latin(kCableBox));
    cable_->setChecked(true);
    cable_->setEnabled(false);

    frame_ = new QGroupBox(latin(kPinFrameCaption), this);
    frame_->setObjectName(latin(names::controlLeaf(kPinFrame)));
    auto* pins = new QGridLayout(frame_);
    pins->setContentsMargins(12, 16, 12, 12);
    pins->setHorizontalSpacing(10);
    pins->setVerticalSpacing(6);
    // Two columns in the labels' numbering: the data lines on the left, the
    // strobes, BUSY and the two scan inputs on the right.
    for (const SignalInfo& s : signalTable()) {
        const int number = QString::fromLatin1(s.label).mid(5).toInt();  // "Label<n>"
        const int column = number <= 8 ? 0 : 2;
        const int row = number <= 8 ? number - 1 : number - 9;
        auto* label = new QLabel(latin(s.caption), frame_);
        label->setObjectName(latin(s.label));
        setForeground(label, toQColor(s.colour));
        setBold(label);
        auto* drop = new QComboBox(frame_);
        drop->setObjectName(latin(s.dropDown));
        drop->setEditable(true);
        drop->setInsertPolicy(QComboBox::NoInsert);
        drop->lineEdit()->setMaxLength(kContactTextMax);
        drop->setMaxVisibleItems(kContactItems);
        drop->setMinimumWidth(64);
        for (int i = 0; i < kContactItems; ++i)
            drop->addItem(QString::fromStdString(contactText(i)));
        labels_[static_cast<size_t>(s.signal)] = label;
        dropDowns_[static_cast<size_t>(s.signal)] = drop;
        pins->addWidget(label, row, column);
        pins->addWidget(drop, row, column + 1);

        const IteSignal signal = s.signal;
        // Only the user's choices and typing are events; the session setting
        // a drop-down is not.
        connect(drop, &QComboBox::textActivated, this, [this, signal](const QString& text) {
            session_.ComboBoxChange(signal, text.toStdString());
        });
        connect(drop->lineEdit(), &QLineEdit::textEdited, this,
                [this, signal](const QString& text) {
                    session_.ComboBoxChange(signal, text.toStdString());
                });
    }
    pins->setColumnMinimumWidth(2, 200);
    apply_ = button(kApplyButton, kApplyCaption, frame_);
    pins->addWidget(apply_, 7, 2, 2, 2);

    check_ = button(kCheckButton, kCheckCaption, this);
    read_ = button(kReadButton, kReadCaption, this);
    write_ = button(kWriteButton, kWriteCaption, this);
    stop_ = button(kStopButton, kStopCaption, this);
    stop_->setEnabled(false);  // only while a press runs
    exit_ = button(kExitButton, kExitCaption, this);
    verify_ = new QCheckBox(latin(kVerifyCaption), this);
    verify_->setObjectName(latin(kVerifyBox));
    verify_->setChecked(true);
    language_ = new QCheckBox(latin(kLanguageCaption), this);
    language_->setObjectName(latin(kLanguageBox));
    language_->setChecked(true);

    memoRu_ = new MemoBox(latin(kMemoRu), this);
    memoEng_ = new MemoBox(latin(kMemoEng), this);
    memoEng_->setVisible(false);
    memoRu_->setMinimumHeight(kMemoMinHeight);
    memoEng_->setMinimumHeight(kMemoMinHeight);

    readGauge_ = new ColorGauge(latin(kReadGauge), this);
    readGauge_->setGaugeMax(kReadGaugeMax);
    readGauge_->setMinimumHeight(22);
    speedGauge_ = new ColorGauge(latin(kSpeedGauge), this);
    speedGauge_->setGaugeMax(kSpeedGaugeMax);
    speedGauge_->setBarColor(toQColor(kYellow));
    speedGauge_->setMinimumHeight(22);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(check_);
    buttons->addWidget(read_);
    buttons->addWidget(write_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    buttons->addWidget(verify_);
    buttons->addWidget(language_);
    buttons->addWidget(exit_);

    auto* upper = new QHBoxLayout;
    upper->setSpacing(12);
    upper->addWidget(frame_, 1);
    upper->addLayout(buttons);

    // The two memos share one place; the language box shows one of them.
    auto* memos = new QGridLayout;
    memos->addWidget(memoRu_, 0, 0);
    memos->addWidget(memoEng_, 0, 0);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(12);
    lower->addLayout(memos, 1);
    lower->addWidget(flashPanel());

    // The two gauges side by side: the window fits a 1366x768 screen.
    auto* gauges = new QHBoxLayout;
    gauges->setSpacing(12);
    gauges->addWidget(readGauge_, 1);
    gauges->addWidget(speedGauge_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(motherboards_);
    layout->addWidget(cable_);
    layout->addLayout(upper);
    layout->addLayout(lower, 1);
    layout->addLayout(gauges);
    layout->addWidget(statusLine());
    resize(900 + kFlashPanelWidth / 2, 640);

    connect(motherboards_, &QComboBox::activated, this,
            [this](int index) { session_.ITE_ComboBox_MB_SWITCHSelect(index); });
    rememberChoices({motherboards_});
    connect(cable_, &QCheckBox::clicked, this,
            [this](bool checked) { session_.ITE_CheckBoxClick(checked); });
    connect(language_, &QCheckBox::clicked, this,
            [this](bool checked) { session_.CheckBox_RUS_ENGClick(checked); });
    connect(apply_, &QPushButton::clicked, this, [this] { session_.ITE_SETUP_BitBtnClick(); });
    connect(check_, &QPushButton::clicked, this, [this] { session_.ITE_CHECK_CON_BitBtnClick(); });
    connect(write_, &QPushButton::clicked, this, [this] { session_.ITE_WRITE_BitBtnClick(); });
    connect(stop_, &QPushButton::clicked, this, [this] { session_.ITE_STOP_BitBtnClick(); });
    connect(verify_, &QCheckBox::clicked, this,
            [this](bool checked) { session_.ITE_VERIFY_CheckBoxClick(checked); });
    connect(exit_, &QPushButton::clicked, this, [this] { session_.ITE_EXIT_BitBtnClick(); });
    // A press refuses while another runs: nothing looks ready that would be.
    addPressButtons({apply_, check_, read_, write_});
    addReadChecks(read_, [this] { session_.ITE_READ_BitBtnClick(); });
    buttons->insertWidget(buttons->indexOf(read_) + 1, verifyButton());
    buttons->insertWidget(buttons->indexOf(verify_), readTwiceBox());
    // Idle, a close is EXIT. During an operation EXIT refuses; closing the
    // window stops the operation only when the user says so.
    closeAsExit([this] { session_.ITE_EXIT_BitBtnClick(); });
}

void IteWindow::pressStarted() {
    ModeWindow::pressStarted();
    stop_->setEnabled(true);
}

void IteWindow::pressEnded(const Outcome& outcome) {
    ModeWindow::pressEnded(outcome);
    stop_->setEnabled(false);
}

bool IteWindow::saveScenes(SceneContext& scenes) {
    // As a technician does it: the first motherboard of the list, APPLY, READ.
    if (motherboards_->count() > 1) {
        motherboards_->setCurrentIndex(1);
        session_.ITE_ComboBox_MB_SWITCHSelect(1);
    }
    session_.ITE_SETUP_BitBtnClick();
    // APPLY runs as a press of its own: READ would be refused while it does.
    processEventsUntil([&] { return !session_.busy(); }, std::chrono::seconds(30));
    const std::string dump = QDir(scenes.dir).filePath(QStringLiteral("reading.bin")).toStdString();
    scenes.port.setFileDialogHandler([dump](const FileDialogSpec&) { return std::optional(dump); });

    // The pictures are taken the moment the gauge passes a third, however
    // fast the JIG is, once with each memo in view. They are grabbed right
    // here: letting events run first would let the read run to its end.
    bool pictured = false;
    bool saved = true;
    auto picture = [&](const char* file) {
        const QString path = QDir(scenes.dir).filePath(QString::fromLatin1(file));
        return grab().save(path, "PNG");
    };
    auto onProgress = [&](int value) {
        if (pictured || value <= readGauge_->maximum() / 3) return;
        pictured = true;
        saved = picture("ite_window_reading_ru.png");
        language_->setChecked(false);
        memoRu_->hide();
        memoEng_->show();
        saved = picture("ite_window_reading_eng.png") && saved;
        language_->setChecked(true);
        memoEng_->hide();
        memoRu_->show();
    };
    const auto watch = connect(readGauge_, &QProgressBar::valueChanged, this, onProgress);
    session_.ITE_READ_BitBtnClick();
    processEventsUntil([&] { return !session_.busy(); }, std::chrono::seconds(60));
    QCoreApplication::processEvents();  // the window updates the read left queued
    disconnect(watch);
    scenes.port.setFileDialogHandler(nullptr);
    QFile::remove(QString::fromStdString(dump));
    return saved;
}

}  // namespace zjig::gui

namespace zjig::ite {
std::unique_ptr<gui::FormWindow> makeWindow(ModeSession& session) {
    return std::make_unique<gui::IteWindow>(static_cast<IteSession&>(session));
}
}  // namespace zjig::ite
