// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge's percentage as the program's style draws it: readable on every
// bar colour the modes use, over the filled and the empty part alike; and the
// memo's font, whose columns line up whatever fonts the machine has.
#include "gui/widgets.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "base/ui_port.h"
#include "qt_test_app.h"

namespace zjig::gui {
namespace {

// The gauge drawn with and without its percentage: the pixels that differ
// are the text, the picture without it the bar behind the text. Returns the
// best contrast of a text pixel against the bar behind it (the inside of a
// glyph; its smoothed edges are paler by design), 0 when no text was drawn.
double textContrast(ColorGauge& gauge) {
    auto draw = [&](bool withText) {
        gauge.setTextVisible(withText);
        QImage image(gauge.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        gauge.render(&image);
        return image;
    };
    const QImage bare = draw(false);
    const QImage text = draw(true);
    double best = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            const QColor behind = bare.pixelColor(x, y), shown = text.pixelColor(x, y);
            if (behind != shown) best = std::max(best, contrastRatio(shown, behind));
        }
    return best;
}

// The machine's fonts as the test script installs them: DejaVu (the
// desktop's default faces), Noto Sans Mono (a monospaced face without the
// fixed-width flag, which fontconfig prefers for "monospace" once it is
// there) and Nimbus Mono PS.
QFont family(const char* name) {
    QFont font(QString::fromLatin1(name));
    font.setPointSize(10);
    return font;
}

bool installed(const char* name) {
    return QFontDatabase::families().contains(QString::fromLatin1(name));
}

TEST(ColumnFont, ChoosesTheFirstFaceWhoseColumnsLineUp) {
    for (const char* name : {"DejaVu Sans", "DejaVu Sans Mono", "Noto Sans Mono"})
        if (!installed(name)) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh)";
    const QFont proportional = family("DejaVu Sans");
    const QFont mono = family("DejaVu Sans Mono");
    const QFont noFlag = family("Noto Sans Mono");
    EXPECT_FALSE(linesUpColumns(proportional));
    EXPECT_FALSE(test::columnsLineUp(proportional));
    EXPECT_TRUE(linesUpColumns(noFlag));
    EXPECT_TRUE(test::columnsLineUp(noFlag));

    const struct {
        QList<QFont> candidates;
        QString chosen;
    } cases[] = {
        {{proportional, mono}, "DejaVu Sans Mono"},
        {{noFlag, mono}, "Noto Sans Mono"},
        {{mono, noFlag}, "DejaVu Sans Mono"},
        {{proportional}, "DejaVu Sans"},  // nothing better: the first stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(QFontInfo(firstColumnFont(c.candidates)).family(), c.chosen);
}

TEST(ColumnFont, TheProgramsFixedFontLinesUpColumns) {
    EXPECT_TRUE(test::columnsLineUp(columnFont()));
}

TEST(ColorGauge, PercentageIsReadableOnEveryBarColourFilledOrEmpty) {
    // Every colour a mode gives its gauge.
    const struct {
        const char* name;
        Rgb colour;
    } colours[] = {{"yellow", kYellow}, {"green", kGreen},     {"red", kRed},
                   {"blue", kBlue},     {"magenta", kMagenta}, {"aqua", kAqua}};
    ColorGauge gauge(QStringLiteral("Gauge1"));
    gauge.resize(240, 24);
    gauge.setGaugeMax(100);
    for (const auto& c : colours) {
        gauge.setBarColor(toQColor(c.colour));
        for (int progress : {0, 100}) {
            gauge.setProgress(progress);
            EXPECT_GE(textContrast(gauge), 4.5)
                << c.name << (progress == 0 ? ", empty bar" : ", full bar");
        }
    }
}

TEST(ColorGauge, ContrastFollowsTheGuidelinesFigures) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // Pure yellow is half light in HSL terms but nearly as bright as white.
    EXPECT_EQ(readableTextOn(toQColor(kYellow)), QColor(Qt::black));
    EXPECT_EQ(readableTextOn(toQColor(kBlue)), QColor(Qt::white));
    EXPECT_EQ(readableTextOn(toQColor(kNavy)), QColor(Qt::white));
}

}  // namespace
}  // namespace zjig::gui
