// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of the chip beside a mode's memo: one cell per block, coloured
// by what the block holds (blank FFh, 00h, data), filling as a read or a
// write goes, and red where a verify or a second read found the chip
// different. A technician sees at a glance a dump that is all FFh, a half
// that repeats, or the one sector a flaky clip got wrong.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/ui_port.h"

namespace zjig::gui {

class FlashMap : public QWidget {
    Q_OBJECT
  public:
    explicit FlashMap(QWidget* parent = nullptr);

    // A change as a session sends it: a new pass empties the map.
    void apply(const FlashMapUpdate& change);
    // Blocks [first, last] of each range turn red.
    void markDiffering(const std::vector<std::pair<size_t, size_t>>& ranges);
    // The dump or image the map is about (empty before the first pass).
    void setFile(const QString& file) { file_ = file; }
    const QString& file() const { return file_; }

    size_t blockBytes() const { return blockBytes_; }
    const std::vector<BlockFill>& fills() const { return fills_; }
    // One character per block: '.' not yet, 'F' blank, '0' zero, 'D' data,
    // 'X' differs.
    QString picture() const;

    static QColor colour(BlockFill fill);
    // What a block holds, as its tool tip and the legend say it.
    static QString caption(BlockFill fill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The cell under a point of the widget, or -1.
    int cellAt(QPoint point) const;
    QRect cellRect(int index) const;
    int columns() const;
    int labelWidth() const;
    // The addresses in fixed pitch, so that their digits line up.
    static QFont labelFont();
    QString addressText(size_t address) const;

    size_t blockBytes_ = 0;
    std::vector<BlockFill> fills_;
    QString file_;
};

// The legend under the map: a swatch and a word for each colour.
class FlashMapLegend : public QWidget {
    Q_OBJECT
  public:
    explicit FlashMapLegend(QWidget* parent = nullptr);
};

}  // namespace zjig::gui
