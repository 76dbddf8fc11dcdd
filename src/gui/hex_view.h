// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a dump just read or an image about to be written, sixteen to
// a row: address, the bytes in hex and as text, and a search for bytes.
// The table asks for each row only when it is drawn, so a dump of many
// megabytes opens at once.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/image_recognition.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zjig::gui {

inline constexpr const char* kHexViewName = "HexView";
// The largest file the view opens, far above any flash a mode reads: a
// larger file is no dump or image of ours, and is refused rather than shown
// cut short.
inline constexpr size_t kHexViewMaxBytes = size_t{64} << 20;

// The rows of the view: column 0 the address of the row's first byte (8
// hex digits), columns 1..16 one byte each (2 hex digits, empty past the
// end), column 17 the row as text ('.' for bytes outside 0x20..0x7E).
class HexModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kBytesPerRow = 16;
    static constexpr int kAddressColumn = 0;
    static constexpr int kFirstByteColumn = 1;
    static constexpr int kTextColumn = kFirstByteColumn + kBytesPerRow;

    explicit HexModel(std::vector<uint8_t> bytes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Bytes the content was recognised by (a signature, a header, a tag):
    // their cells get markColour() behind them and say what they are in
    // their tooltips.
    void setMarks(std::vector<ContentMark> marks);
    const ContentMark* markAt(size_t offset) const;
    static inline const QColor& markColour() {
        static const QColor colour(255, 226, 140);
        return colour;
    }
    // The cell of the byte at `offset` (invalid past the end).
    QModelIndex indexOf(size_t offset) const;
    // The byte a cell shows: its offset, or -1 for the address and text
    // columns and for the empty cells after the last byte.
    long long offsetOf(const QModelIndex& index) const;

  private:
    std::vector<uint8_t> bytes_;
    std::vector<ContentMark> marks_;
};

// A window of its own (no mode's child): the table, the search field with
// "Find next" (Enter in the field and F3 do the same) and a line that says
// what the last search found.
class HexView : public QWidget {
    Q_OBJECT
  public:
    // Shows `bytes` under `name` (the file's name in the title). The window
    // is hidden until shown and is not deleted when closed.
    HexView(const QString& name, std::vector<uint8_t> bytes, QWidget* parent = nullptr);

    HexModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QLineEdit* findField() const { return findField_; }
    QPushButton* findButton() const { return findButton_; }
    // "found at 0x0001F0", "not found", "wrapped to the start: found at
    // 0x000000", or why the search text is no bytes.
    QLabel* statusLine() const { return status_; }
    // What the bytes are, as every read's dump check says it ("Content: ITE,
    // e-flash signature at 0x00080, ..."); the bytes it rests on are marked.
    QLabel* contentLine() const { return content_; }

  public slots:
    // Searches for the field's bytes after the last match (or from the
    // byte the technician clicked, or from the start); selects the match
    // and scrolls it into view. False when nothing was found.
    bool findNext();

  private:
    void selectMatch(size_t offset, size_t count);

    HexModel* model_;
    QTableView* table_;
    QLineEdit* findField_;
    QPushButton* findButton_;
    QLabel* status_;
    QLabel* content_;
    size_t searchFrom_ = 0;   // where the next search starts
    bool selecting_ = false;  // a match being selected, not a click
};

// Opens a file in a new hex view: the file is read whole (a FIFO, a device
// or a folder is refused at once, never opened). Returns the window, hidden,
// deleted when closed; or nullptr with the reason in `error` ("PATH:
// reason"). The file may be empty; it may not exceed kHexViewMaxBytes.
HexView* openHexView(const QString& path, QWidget* parent, QString* error);

}  // namespace zjig::gui
