// SPDX-License-Identifier: GPL-3.0-or-later
// The QApplication every GUI test runs in: offscreen unless the caller chose
// a platform, with the program's own style and settings.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <memory>

#include "gui/gui_app.h"

namespace zjig::gui::test {

class QtAppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // A laptop's screen (1366 x 768), as ctest gives it: the wider mode
        // windows do not fit the plugin's own 800 x 600.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" ZJIG_SOURCE_DIR "/tests/gui/offscreen_screen.json");
        // Numbers and dates as an English desktop writes them, whatever the
        // machine's own locale: a gauge's "42%" or a date in a dialog is then
        // the text the tests expect.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        static int argc = 1;
        static char name[] = "zjig_gui_tests";
        static char* argv[] = {name, nullptr};
        // The program's own application class, so its exception guard is tested too.
        app_ = std::make_unique<GuardedApplication>(argc, argv);
        setUpApplication();
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<GuardedApplication> app_;
};

// Registered once for the whole test program (an inline variable is one
// object however many files include this header).
inline ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// A memo's or hex view's columns line up in `font`: a row of any character
// the memo shows is as wide as a row of any other. (A face's fixed-width
// flag is no proof either way: some monospaced faces leave it off.)
inline ::testing::AssertionResult columnsLineUp(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QString(16, QChar('0')));
    for (const char c : {'F', 'W', '.', 'i', ' ', 'x', ':'}) {
        const qreal other = metrics.horizontalAdvance(QString(16, QChar::fromLatin1(c)));
        if (qAbs(other - width) > 0.5)
            return ::testing::AssertionFailure()
                   << '"' << font.family().toStdString() << "\": 16 x '" << c << "' is " << other
                   << " px wide, 16 x '0' " << width << " px";
    }
    return ::testing::AssertionSuccess() << font.family().toStdString();
}

}  // namespace zjig::gui::test
