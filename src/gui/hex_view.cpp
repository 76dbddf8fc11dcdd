// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/hex_view.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/files.h"
#include "base/hex_search.h"
#include "base/hex_text.h"
#include "gui/widgets.h"

namespace zjig::gui {
namespace {

// Returns `value` as upper-case hex with `digits` digits, as upperHex gives it, turned into a
// QString; the address column asks for 8 digits, and each byte cell and header asks for 2.
QString hexText(uint32_t value, int digits) { return latin(upperHex(value, digits)); }

// "0x0001F0": six digits cover 16 MB, larger offsets take more.
QString offsetText(size_t offset) { return QStringLiteral("0x") + hexText(uint32_t(offset), 6); }

}  // namespace

// Takes the bytes by move and keeps them for the life of the model; marks_ stays empty until
// setMarks fills it.
HexModel::HexModel(std::vector<uint8_t> bytes, QObject* parent)
    : QAbstractTableModel(parent), bytes_(std::move(bytes)) {}

int HexModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: no cell has children, so any valid parent has no rows.
    if (parent.isValid()) return 0;
    // Rounds up, so a short last row still gets a line: 33 bytes give (33 + 15) / 16 = 3 rows, the
    // third holding one byte; no bytes give no rows.
    return static_cast<int>((bytes_.size() + kBytesPerRow - 1) / kBytesPerRow);
}

int HexModel::columnCount(const QModelIndex& parent) const {
    // 18 columns: the address, kBytesPerRow byte cells, then the text column.
    return parent.isValid() ? 0 : kTextColumn + 1;
}

QVariant HexModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Offset of the row's first byte: row 2 starts at 32.
    const size_t rowStart = size_t(index.row()) * kBytesPerRow;
    const int column = index.column();
    // Alignment is answered for every cell, even the empty ones after the last byte.
    if (role == Qt::TextAlignmentRole)
        return column == kTextColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    // A byte's tooltip is its own address, and what it belongs to when the
    // content was recognised by it; the other columns have none.
    if (role == Qt::ToolTipRole) {
        // offsetOf gives -1 for the address and text columns and for cells past the end, so only
        // real byte cells get a tooltip.
        const long long offset = offsetOf(index);
        if (offset < 0) return {};
        const ContentMark* mark = markAt(size_t(offset));
        return offsetText(size_t(offset)) +
               (mark ? QStringLiteral(": ") + utf8(mark->what) : QString());
    }
    if (role == Qt::BackgroundRole) {
        const long long offset = offsetOf(index);
        // Only byte cells inside a mark get markColour(); every other cell keeps the table's own
        // background.
        return offset >= 0 && markAt(size_t(offset)) ? QVariant(markColour()) : QVariant();
    }
    if (role != Qt::DisplayRole) return {};
    // Row 31 shows 000001F0, the offset of its first byte.
    if (column == kAddressColumn) return hexText(uint32_t(rowStart), 8);
    if (column == kTextColumn) {
        // The last row may hold fewer than 16 bytes: with 20 bytes, row 1 covers offsets 16..19
        // and its text has four characters.
        const size_t end = std::min(bytes_.size(), rowStart + kBytesPerRow);
        QString text;
        text.reserve(kBytesPerRow);
        for (size_t at = rowStart; at < end; ++at) {
            const uint8_t b = bytes_[at];
            // Printable ASCII 0x20..0x7E shows as itself; any other byte, including 0x7F and all
            // bytes above it, shows as '.'.
            text += QChar(b >= 0x20 && b <= 0x7E ? char16_t(b) : u'.');
        }
        return text;
    }
    // What is left are the byte columns; a byte cell after the last byte has offset -1 and shows
    // nothing.
    const long long offset = offsetOf(index);
    if (offset < 0) return {};
    return hexText(bytes_[size_t(offset)], 2);
}

QVariant HexModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column headers have text; the view hides the row header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kAddressColumn) return QStringLiteral("Address");
    if (section == kTextColumn) return QStringLiteral("ASCII");
    // Byte columns are numbered by their place in the row: section 1 shows 00, section 16 shows
    // 0F.
    return hexText(uint32_t(section - kFirstByteColumn), 2);
}

void HexModel::setMarks(std::vector<ContentMark> marks) {
    // A full reset makes the view ask again for every cell's background and tooltip, since marks
    // can touch any cell.
    beginResetModel();
    marks_ = std::move(marks);
    endResetModel();
}

const ContentMark* HexModel::markAt(size_t offset) const {
    // A linear scan in the order setMarks gave, so the first of overlapping marks wins. Comparing
    // offset - mark.offset after offset >= mark.offset never forms mark.offset + length. A mark at
    // 0x80 of length 4 covers 0x80..0x83; one of length 0 covers nothing.
    for (const ContentMark& mark : marks_)
        if (offset >= mark.offset && offset - mark.offset < mark.length) return &mark;
    return nullptr;
}

QModelIndex HexModel::indexOf(size_t offset) const {
    if (offset >= bytes_.size()) return {};
    // Offset 37 gives row 37 / 16 = 2 and column 1 + 37 % 16 = 6.
    return index(int(offset / kBytesPerRow), kFirstByteColumn + int(offset % kBytesPerRow));
}

long long HexModel::offsetOf(const QModelIndex& index) const {
    // The inverse of indexOf; a signed result leaves room for -1.
    if (!index.isValid() || index.column() < kFirstByteColumn || index.column() >= kTextColumn)
        return -1;
    // Row 2, column 6 gives 2 * 16 + 5 = 37.
    const size_t offset =
        size_t(index.row()) * kBytesPerRow + size_t(index.column() - kFirstByteColumn);
    // Cells of the last row that lie past the end also give -1.
    return offset < bytes_.size() ? static_cast<long long>(offset) : -1;
}

HexView::HexView(const QString& name, std::vector<uint8_t> bytes, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(latin(kHexViewName));
    const size_t size = bytes.size();
    // With 1024 bytes the title reads "name — 1024 bytes (0x400)".
    setWindowTitle(QStringLiteral("%1 \u2014 %2 bytes (0x%3)")
                       .arg(name)
                       .arg(qulonglong(size))
                       .arg(QString::number(qulonglong(size), 16).toUpper()));

    // The bytes are recognised here, before they are moved into the model on the next line.
    const ImageContent content = recogniseImage(bytes);
    model_ = new HexModel(std::move(bytes), this);
    model_->setMarks(content.marks);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HexTable"));
    const QFont fixed = columnFont();
    table_->setFont(fixed);
    table_->horizontalHeader()->setFont(fixed);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    // Extended selection of single cells lets selectMatch mark a run of bytes that spans rows.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The view is read-only: no cell can be edited.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed sizes from the font, set before the rows come: nothing measures
    // or resizes a million rows one by one.
    table_->verticalHeader()->hide();
    const QFontMetrics metrics(fixed);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is the font's height plus 4 pixels; the window's starting height also uses this.
    table_->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    table_->setModel(model_);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setHighlightSections(false);
    // pad is the width of one '0'. The address column gets 8 digits plus two pads, each byte
    // column 2 digits plus one pad, and the text column 16 'W' plus two pads, so a row of the
    // widest letters fits.
    const int pad = metrics.horizontalAdvance(QLatin1Char('0'));
    columns->resizeSection(HexModel::kAddressColumn,
                           metrics.horizontalAdvance(QStringLiteral("00000000")) + 2 * pad);
    for (int c = HexModel::kFirstByteColumn; c < HexModel::kTextColumn; ++c)
        columns->resizeSection(c, metrics.horizontalAdvance(QStringLiteral("00")) + pad);
    columns->resizeSection(
        HexModel::kTextColumn,
        metrics.horizontalAdvance(QString(HexModel::kBytesPerRow, u'W')) + 2 * pad);
    // Any width beyond the fixed columns goes to the text column.
    columns->setStretchLastSection(true);

    findField_ = new QLineEdit(this);
    findField_->setObjectName(QStringLiteral("HexFind"));
    findField_->setFont(fixed);
    findField_->setPlaceholderText(QStringLiteral("bytes in hex, e.g. 55 AA"));
    findField_->setClearButtonEnabled(true);
    findButton_ = new QPushButton(QStringLiteral("Find next"), this);
    findButton_->setObjectName(QStringLiteral("HexFindNext"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("HexStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The verdict comes from the same recognition whose marks colour the cells.
    content_ = new QLabel(QStringLiteral("Content: ") + utf8(content.verdict()), this);
    content_->setObjectName(QStringLiteral("HexContent"));
    content_->setWordWrap(true);
    content_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Find:"), this));
    searchRow->addWidget(findField_, 1);
    searchRow->addWidget(findButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(content_);
    layout->addWidget(table_, 1);
    layout->addWidget(status_);

    // The window opens ready to type the bytes to look for.
    setTabOrder(findField_, findButton_);
    setTabOrder(findButton_, table_);
    // Focus is set last, once the tab order is in place.
    findField_->setFocus();

    // The button, Enter in the field and the FindNext key all run the same search.
    connect(findButton_, &QPushButton::clicked, this, &HexView::findNext);
    connect(findField_, &QLineEdit::returnPressed, this, &HexView::findNext);
    auto* again = new QShortcut(QKeySequence::FindNext, this);
    connect(again, &QShortcut::activated, this, &HexView::findNext);
    auto* find = new QShortcut(QKeySequence::Find, this);
    // The Find key brings focus back to the field and selects its text, so typing replaces the
    // last pattern.
    connect(find, &QShortcut::activated, this, [this] {
        findField_->setFocus();
        findField_->selectAll();
    });
    // A byte the technician clicks is where the next search starts.
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Current-cell moves made by selectMatch are not clicks and must not set where the
                // next search starts.
                if (selecting_) return;
                // A click on the address or text column leaves the starting point as it was.
                if (const long long offset = model_->offsetOf(current); offset >= 0)
                    searchFrom_ = size_t(offset);
            });

    // The start width is the frame, the vertical scroll bar, the layout margins and every column,
    // so all 18 columns show without horizontal scrolling.
    int width = table_->frameWidth() * 2 + table_->verticalScrollBar()->sizeHint().width() +
                layout->contentsMargins().left() + layout->contentsMargins().right();
    for (int c = 0; c <= HexModel::kTextColumn; ++c) width += columns->sectionSize(c);
    // The start height is 32 rows' worth.
    resize(width, 32 * (metrics.height() + 4));
}

bool HexView::findNext() {
    // The field's text goes to parseHexPattern as UTF-8; a pattern it rejects is reported with its
    // problem and no search runs.
    const HexPattern pattern = parseHexPattern(findField_->text().toStdString());
    if (!pattern.ok()) {
        status_->setText(utf8(pattern.problem));
        return false;
    }
    const std::vector<uint8_t>& bytes = model_->bytes();
    // The search starts at searchFrom_; match.wrapped says the match lies before that point.
    const HexMatch match = findBytes(bytes.data(), bytes.size(), pattern.bytes, searchFrom_);
    if (!match.found) {
        status_->setText(QStringLiteral("not found"));
        return false;
    }
    selectMatch(match.offset, pattern.bytes.size());
    // Starting one byte after the match's first byte lets overlapping matches be found in turn:
    // "AA AA" in AA AA AA is found at 0, then at 1.
    searchFrom_ = match.offset + 1;
    const QString where = QStringLiteral("found at ") + offsetText(match.offset);
    status_->setText(match.wrapped ? QStringLiteral("wrapped to the start: ") + where : where);
    return true;
}

void HexView::selectMatch(size_t offset, size_t count) {
    // One range per row the match covers; the first byte becomes current,
    // so the arrow keys and the next click go on from there.
    QItemSelection selection;
    // end is one past the last byte of the match.
    const size_t end = offset + count;
    for (size_t at = offset; at < end;) {
        // rowEnd is where this piece stops: the end of the match or the end of the current row,
        // whichever is first. With offset 14 and count 4 there are two pieces: 14..15, then
        // 16..17.
        const size_t rowEnd =
            std::min(end, (at / HexModel::kBytesPerRow + 1) * HexModel::kBytesPerRow);
        selection.select(model_->indexOf(at), model_->indexOf(rowEnd - 1));
        at = rowEnd;
    }
    // selecting_ stays set only while the current cell and selection change, so the currentChanged
    // handler ignores these moves.
    selecting_ = true;
    QItemSelectionModel* selected = table_->selectionModel();
    // NoUpdate moves the current cell without touching the selection; the next call then replaces
    // any earlier selection with the match.
    selected->setCurrentIndex(model_->indexOf(offset), QItemSelectionModel::NoUpdate);
    selected->select(selection, QItemSelectionModel::ClearAndSelect);
    selecting_ = false;
    // A match out of sight comes to the middle, with the rows around it in
    // view; one in sight stays where it is, so stepping through matches on
    // one screen does not jump.
    const QRect viewport = table_->viewport()->rect();
    // The match is in sight only when both its first and its last byte lie in the viewport.
    const QModelIndex first = model_->indexOf(offset), last = model_->indexOf(end - 1);
    if (!viewport.contains(table_->visualRect(first)) ||
        !viewport.contains(table_->visualRect(last)))
        table_->scrollTo(first, QAbstractItemView::PositionAtCenter);
}

HexView* openHexView(const QString& path, QWidget* parent, QString* error) {
    const std::string file = path.toStdString();
    LoadedFile loaded;
    // An empty reason means the read succeeded; the limit is passed to the reader as well.
    std::string reason = readRegularFile(file, kHexViewMaxBytes, loaded);
    // A file larger than the limit is refused with its size: the message gives 64 MB, from
    // kHexViewMaxBytes >> 20.
    if (reason.empty() && loaded.size > kHexViewMaxBytes)
        reason = "the file is " + std::to_string(loaded.size) +
                 " bytes; the hex view opens files of up to " +
                 std::to_string(kHexViewMaxBytes >> 20) + " MB";
    if (!reason.empty()) {
        // `error` may be null, in which case the reason is dropped and only the null return tells
        // of the failure.
        if (error) *error = utf8(fileProblem(file, reason));
        return nullptr;
    }
    auto* view = new HexView(QFileInfo(path).fileName(), std::move(loaded.bytes), parent);
    // The view is deleted once closed, which the HexView constructor does not do on its own.
    view->setAttribute(Qt::WA_DeleteOnClose);
    // The window carries the full path; its title keeps only the file's name.
    view->setWindowFilePath(path);
    return view;
}

}  // namespace zjig::gui
