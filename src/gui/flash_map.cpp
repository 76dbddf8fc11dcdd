// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/flash_map.h"

#include <QEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "gui/widgets.h"

namespace zjig::gui {

namespace {

// Eight cells per row, each row labelled with its first block's address. Cell width follows the
// widget's width between kSmallestCell and twice kPreferredCell, but row height stays
// kPreferredCell, so the map's height depends only on the block count.
constexpr int kColumns = 8;
constexpr int kGap = 2;
constexpr int kPreferredCell = 20;
constexpr int kSmallestCell = 10;

// Must match the character list in the header's comment on picture(); a value outside the enum
// gives '?'.
char pictureChar(BlockFill fill) {
    switch (fill) {
        case BlockFill::NotYet:
            return '.';
        case BlockFill::Blank:
            return 'F';
        case BlockFill::Zero:
            return '0';
        case BlockFill::Data:
            return 'D';
        case BlockFill::Differs:
            return 'X';
    }
    return '?';
}

}  // namespace

// The vertical policy is fixed because the height comes from the row count in sizeHint, so layouts
// neither stretch nor squeeze the rows.
FlashMap::FlashMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FlashMap"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor FlashMap::colour(BlockFill fill) {
    switch (fill) {
        case BlockFill::NotYet:
            return QColor(0xE4, 0xE4, 0xE4);
        case BlockFill::Blank:
            return QColor(Qt::white);
        case BlockFill::Zero:
            return QColor(0x30, 0x30, 0x30);
        case BlockFill::Data:
            return QColor(0x2E, 0x6C, 0xC8);
        case BlockFill::Differs:
            return QColor(0xD0, 0x18, 0x18);
    }
    return QColor(Qt::magenta);
}

QString FlashMap::caption(BlockFill fill) {
    switch (fill) {
        case BlockFill::NotYet:
            return QStringLiteral("not yet");
        case BlockFill::Blank:
            return QStringLiteral("blank FFh");
        case BlockFill::Zero:
            return QStringLiteral("all 00h");
        case BlockFill::Data:
            return QStringLiteral("data");
        case BlockFill::Differs:
            return QStringLiteral("differs");
    }
    return {};
}

// A begin change resets the map: new block size, every cell back to NotYet, new file name, and
// updateGeometry because the row count and so the height may change. A rename only swaps the file
// name. Fills then land from `first` on, and any past the end are dropped: with 64 blocks, first
// 60 and 8 fills, only 4 are stored.
void FlashMap::apply(const FlashMapUpdate& change) {
    if (change.begin) {
        blockBytes_ = change.blockBytes;
        fills_.assign(change.blockCount, BlockFill::NotYet);
        file_ = QString::fromStdString(change.file);
        updateGeometry();
    } else if (change.rename) {
        file_ = QString::fromStdString(change.file);
    }
    for (size_t i = 0; i < change.fills.size() && change.first + i < fills_.size(); ++i)
        fills_[change.first + i] = change.fills[i];
    update();
}

// Ranges are inclusive and clipped at the map's end; a range whose first exceeds its last changes
// nothing.
void FlashMap::markDiffering(const std::vector<std::pair<size_t, size_t>>& ranges) {
    for (const auto& [first, last] : ranges)
        for (size_t i = first; i <= last && i < fills_.size(); ++i) fills_[i] = BlockFill::Differs;
    update();
}

QString FlashMap::picture() const {
    QString text;
    for (BlockFill fill : fills_) text += QLatin1Char(pictureChar(fill));
    return text;
}

int FlashMap::columns() const { return kColumns; }

// Pads to the hex digit count of the highest address, at least 3. For 64 blocks of 4096 bytes the
// end is 0x40000, so top is 0x3FFFF; dividing by 16 until below 16 counts 5 digits, and address 0
// shows as "00000". An empty map gives 3 digits.
QString FlashMap::addressText(size_t address) const {
    const size_t end = fills_.size() * blockBytes_;
    int digits = 1;
    for (size_t top = end > 0 ? end - 1 : 0; top >= 16; top /= 16) ++digits;
    return QStringLiteral("%1")
        .arg(static_cast<qulonglong>(address), std::max(digits, 3), 16, QLatin1Char('0'))
        .toUpper();
}

QFont FlashMap::labelFont() { return columnFont(); }

// Address 0 is already padded to the full width, and the font is fixed pitch, so this fits every
// label. The labels are drawn 4 px short of it, leaving a gap before the cells.
int FlashMap::labelWidth() const {
    return QFontMetrics(labelFont()).horizontalAdvance(addressText(0)) + 6;
}

// Rows round up: 20 blocks make 3 rows, 66 px tall. The height is at least two text lines, so the
// placeholder text fits.
QSize FlashMap::sizeHint() const {
    const int rows = std::max<int>(1, static_cast<int>((fills_.size() + kColumns - 1) / kColumns));
    return {labelWidth() + kColumns * (kPreferredCell + kGap),
            std::max(rows * (kPreferredCell + kGap), fontMetrics().height() * 2)};
}

// Narrower than sizeHint only by the smallest cell width; the height is the same.
QSize FlashMap::minimumSizeHint() const {
    const int rows = std::max<int>(1, static_cast<int>((fills_.size() + kColumns - 1) / kColumns));
    return {labelWidth() + kColumns * (kSmallestCell + kGap),
            std::max(rows * (kPreferredCell + kGap), fontMetrics().height() * 2)};
}

// With a 300 px widget and 40 px of labels, 260/8 - 2 gives 32 px cells. Only the width changes;
// the cell height stays kPreferredCell.
QRect FlashMap::cellRect(int index) const {
    const int cell =
        std::clamp((width() - labelWidth()) / kColumns - kGap, kSmallestCell, kPreferredCell * 2);
    const int row = index / kColumns, column = index % kColumns;
    return {labelWidth() + column * (cell + kGap), row * (kPreferredCell + kGap), cell,
            kPreferredCell};
}

// Gaps between cells and the label column give -1.
int FlashMap::cellAt(QPoint point) const {
    for (int i = 0; i < static_cast<int>(fills_.size()); ++i)
        if (cellRect(i).contains(point)) return i;
    return -1;
}

void FlashMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (fills_.empty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("The chip's blocks show here\nduring a read or write"));
        return;
    }
    // Address labels appear only beside the first cell of each row.
    const QColor border = palette().color(QPalette::Mid);
    painter.setFont(labelFont());
    for (int i = 0; i < static_cast<int>(fills_.size()); ++i) {
        const QRect r = cellRect(i);
        if (i % kColumns == 0) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(0, r.top(), labelWidth() - 4, r.height()),
                             Qt::AlignRight | Qt::AlignVCenter,
                             addressText(static_cast<size_t>(i) * blockBytes_));
        }
        painter.fillRect(r, colour(fills_[static_cast<size_t>(i)]));
        painter.setPen(border);
        // Shrunk by one pixel so the outline stays inside the filled cell.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

// Over a gap any open tip is hidden. Otherwise the tip shows the block's inclusive byte range,
// e.g. cell 3 with 4096-byte blocks gives 0x03000-0x03FFF in a 5-digit map.
bool FlashMap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = cellAt(help->pos());
        if (i < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const size_t from = static_cast<size_t>(i) * blockBytes_;
        QToolTip::showText(help->globalPos(),
                           QStringLiteral("0x%1-0x%2: %3")
                               .arg(addressText(from), addressText(from + blockBytes_ - 1),
                                    caption(fills_[static_cast<size_t>(i)])),
                           this);
        return true;
    }
    return QWidget::event(event);
}

// Two entries per row, swatch in an even column and caption in the next. NotYet, listed last, sits
// alone on the third row. Stretching only the caption columns keeps the swatches tight.
FlashMapLegend::FlashMapLegend(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const BlockFill shown[] = {BlockFill::Blank, BlockFill::Zero, BlockFill::Data,
                               BlockFill::Differs, BlockFill::NotYet};
    int at = 0;
    for (BlockFill fill : shown) {
        auto* swatch = new QLabel(this);
        swatch->setFixedSize(12, 12);
        swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #808080;")
                                  .arg(FlashMap::colour(fill).name()));
        const int row = at / 2, column = (at % 2) * 2;
        grid->addWidget(swatch, row, column);
        grid->addWidget(new QLabel(FlashMap::caption(fill), this), row, column + 1);
        ++at;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

}  // namespace zjig::gui
