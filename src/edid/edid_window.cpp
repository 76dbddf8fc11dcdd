// SPDX-License-Identifier: GPL-3.0-or-later
#include "edid/edid_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "edid/edid_controls.h"
#include "gui/event_wait.h"
#include "gui/qt_port.h"
#include "gui/widgets.h"

namespace zjig::gui {

using namespace edid;

namespace {

// The object name lets the controls be found by name; every operation button is bold and at least
// 140 by 40.
QPushButton* operationButton(const char* name, std::string_view caption, QWidget* parent) {
    auto* b = new QPushButton(latin(caption), parent);
    b->setObjectName(latin(name));
    b->setMinimumSize(140, 40);
    setBold(b, 1);
    return b;
}

// Characters in one hex view line: ':', 16 x " XX", a blank, 16 characters.
constexpr int kHexLineChars = 1 + 16 * 3 + 1 + 16;

}  // namespace

EdidWindow::EdidWindow(EdidSession& session)
    : ModeWindow(kWindow, latin(kWindowCaption), session), session_(session) {
    read_ = operationButton(kReadButton, kReadCaption, this);
    write_ = operationButton(kWriteButton, kWriteCaption, this);
    exit_ = operationButton(kExitButton, kExitCaption, this);

    memo_ = new MemoBox(latin(kMemo), this);
    // The hex view lines up its columns only in a fixed-pitch font.
    memo_->setFont(columnFont());
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics metrics(memo_->font());
    // The width fits one hex line plus 4 spare characters, measured as '0's in the fixed font (66
    // + 4 = 70 characters), plus the scroll bar and 12 pixels.
    memo_->setMinimumWidth(metrics.horizontalAdvance(QString(kHexLineChars + 4, QLatin1Char('0'))) +
                           memo_->verticalScrollBar()->sizeHint().width() + 12);

    summary_ = new QLabel(this);
    summary_->setObjectName(latin(kSummaryLabel));
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setWordWrap(true);
    summary_->setMinimumWidth(200);

    // Ticked at the start, as FormCreate and the session's verifyAfterWrite default also have it.
    verify_ = new QCheckBox(latin(kVerifyCaption), this);
    verify_->setObjectName(latin(kVerifyBox));
    verify_->setChecked(true);

    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    side->addWidget(read_);
    side->addWidget(write_);
    side->addWidget(verify_);
    side->addSpacing(8);
    // The summary takes the side column's spare height, which keeps EXIT at the bottom.
    side->addWidget(summary_, 1);
    side->addWidget(exit_);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(memo_, 1);
    right->addWidget(statusLine());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addLayout(side);
    layout->addLayout(right, 1);
    layout->addWidget(flashPanel(QStringLiteral("EEPROM")));
    // The width is the layout's minimum plus 40 pixels; the height is 560.
    resize(minimumSizeHint().width() + 40, 560);

    // READ is not connected here: addReadChecks wires its click to the session.
    connect(write_, &QPushButton::clicked, this, [this] { session_.EDID_WRITEClick(); });
    connect(verify_, &QCheckBox::toggled, this,
            [this](bool ticked) { session_.CheckBox_EDID_VERIFYClick(ticked); });
    // EXIT is the close box: during a press it asks first, then stops it.
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
    addPressButtons({read_, write_});
    addReadChecks(read_, [this] { session_.EDID_READClick(); });
    // Each insert goes after the ones before it, so the column becomes READ, the read-twice box,
    // the verify button, WRITE, the verify check box, then the summary and EXIT.
    side->insertWidget(1, readTwiceBox());
    side->insertWidget(2, verifyButton());
    // A press waits at most its time-out for the EEPROM; a close meanwhile
    // asks, then stops it.
    closeAsExit([this] { session_.EXIT_EDIDClick(); },
                "An EEPROM read or write is running. Stop it and leave the window?");
}

bool EdidWindow::saveScenes(SceneContext& scenes) {
    const std::string dump =
        QDir(scenes.dir).filePath(QStringLiteral("edid_read.bin")).toStdString();
    // Every save dialog during the scene returns this path, so the read saves its dump without
    // asking.
    scenes.port.setFileDialogHandler([dump](const FileDialogSpec&) { return std::optional(dump); });
    session_.EDID_READClick();
    // Waits up to 20 seconds for the press to end; the picture is taken whether or not it did.
    processEventsUntil([this] { return !session_.busy(); }, std::chrono::seconds(20));
    scenes.port.flush();
    const bool saved = scenes.save(this, "edid_window_read.png");
    // The handler is reset and the dump removed, so only the picture stays in the scenes
    // directory.
    scenes.port.setFileDialogHandler(nullptr);
    QFile::remove(QString::fromStdString(dump));
    return saved;
}

}  // namespace zjig::gui

namespace zjig::edid {
std::unique_ptr<gui::FormWindow> makeWindow(ModeSession& session) {
    // The cast takes for granted that the registry passes this mode's own EdidSession.
    return std::make_unique<gui::EdidWindow>(static_cast<EdidSession&>(session));
}
}  // namespace zjig::edid
