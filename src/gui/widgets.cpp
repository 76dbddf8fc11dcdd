// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/widgets.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

namespace zjig::gui {

namespace {
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                            QPalette::Disabled};

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
}  // namespace

double relativeLuminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor& background) {
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

MemoBox::MemoBox(const QString& objectName, QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(objectName);
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
}

void MemoBox::appendLine(const QString& line) {
    // Not appendPlainText: it drops empty lines at the top of an empty memo,
    // and the blank line that opens a block of messages is part of it.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const bool first = lineCount_ == 0;
    ++lineCount_;
    cursor.beginEditBlock();  // one change for whoever watches the memo
    if (!first) cursor.insertBlock();
    cursor.insertText(line);
    cursor.endEditBlock();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MemoBox::clearLines() {
    clear();
    lineCount_ = 0;
}

QStringList MemoBox::lines() const {
    QStringList out;
    if (lineCount_ == 0) return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

ColorGauge::ColorGauge(const QString& objectName, QWidget* parent) : QProgressBar(parent) {
    setObjectName(objectName);
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
}

void ColorGauge::setGaugeMax(int maximum) {
    if (maximum < 1) maximum = 1;
    // QProgressBar empties itself when its value falls outside a new range;
    // a gauge keeps its progress, cut to the new maximum.
    const int progress = std::max(value(), minimum());
    setMaximum(maximum);
    setValue(std::min(progress, maximum));
}

void ColorGauge::setProgress(int progress) {
    if (progress < minimum()) progress = minimum();
    if (progress > maximum()) progress = maximum();
    setValue(progress);
}

void ColorGauge::setBarColor(const QColor& colour) {
    QPalette p = palette();
    for (auto g : kGroups) p.setColor(g, QPalette::Highlight, colour);
    // The percentage over the filled part: black or white, whichever stands
    // out more. Judged by luminance, not HSL lightness: pure yellow and green
    // have a lightness of one half and yet are too bright for white text.
    const QColor text = readableTextOn(colour);
    for (auto g : kGroups) p.setColor(g, QPalette::HighlightedText, text);
    setPalette(p);
}

QColor ColorGauge::barColor() const {
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    if (qobject_cast<QPlainTextEdit*>(widget)) {
        // Only the text area: its scroll bar keeps the usual look.
        for (auto g : kGroups) p.setColor(g, QPalette::Base, colour);
        widget->setPalette(p);
        return;
    }
    for (auto g : kGroups) {
        p.setColor(g, QPalette::Button, colour);
        p.setColor(g, QPalette::Base, colour);
        p.setColor(g, QPalette::Window, colour);
        // A list's prompt ("Select MB") must stay readable on yellow.
        p.setColor(g, QPalette::PlaceholderText, QColor(90, 90, 90));
    }
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

QColor background(const QWidget* widget) {
    if (qobject_cast<const QPlainTextEdit*>(widget))
        return widget->palette().color(QPalette::Active, QPalette::Base);
    return widget->palette().color(QPalette::Active, QPalette::Button);
}

void setForeground(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    for (auto g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::ButtonText, colour);
        p.setColor(g, QPalette::WindowText, colour);
    }
    widget->setPalette(p);
}

void setBold(QWidget* widget, int pointSizeDelta) {
    QFont f = widget->font();
    f.setBold(true);
    if (pointSizeDelta != 0 && f.pointSize() > 0) f.setPointSize(f.pointSize() + pointSizeDelta);
    widget->setFont(f);
}

bool linesUpColumns(const QFont& font, const char* sample) {
    const QFontMetricsF metrics(font);
    const QString text = QString::fromLatin1(sample);
    if (text.isEmpty()) return true;
    const qreal advance = metrics.horizontalAdvance(text.front());
    for (const QChar c : text)
        if (qAbs(metrics.horizontalAdvance(c) - advance) > 0.01) return false;
    return advance > 0;
}

QFont firstColumnFont(const QList<QFont>& candidates) {
    for (const QFont& font : candidates)
        if (linesUpColumns(font)) return font;
    return candidates.isEmpty() ? QFont() : candidates.front();
}

QFont columnFont() {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QList<QFont> candidates{system};
    // The fixed families a Linux desktop or a Windows PC usually has.
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Consolas",
                               "Courier New", "Nimbus Mono PS"}) {
        QFont font(QString::fromLatin1(family));
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        if (system.pointSizeF() > 0) font.setPointSizeF(system.pointSizeF());
        candidates.push_back(font);
    }
    return firstColumnFont(candidates);
}

}  // namespace zjig::gui
