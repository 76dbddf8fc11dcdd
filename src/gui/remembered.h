// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop program keeps between runs, as a technician expects of a
// desktop tool: each file dialog's last folder, the mode chosen last, and
// where each window was. Kept in one settings file; a program made without
// one (the tests) keeps nothing.
#pragma once

#include <QDateTime>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ui_port.h"

namespace zjig::gui {

class Remembered {
  public:
    // `iniFile` empty: nothing is kept, nothing is read.
    explicit Remembered(const QString& iniFile);

    // The folder a file dialog was last accepted in, or empty.
    QString folder(const std::string& dialog) const;
    void setFolder(const std::string& dialog, const QString& chosenFile);

    // The main list's item chosen at the last Start, or empty.
    QString lastMode() const;
    void setLastMode(const QString& mode);

    // The item last chosen in a window's list (the board, the cable), or
    // empty. `list` is "WINDOW/LIST", by layout names.
    QString choice(const QString& list) const;
    void setChoice(const QString& list, const QString& item);

    // Where a window's frame last stood.
    std::optional<QPoint> windowPlace(const QString& window) const;
    void setWindowPlace(const QString& window, QPoint topLeft);

  private:
    std::unique_ptr<QSettings> settings_;
};

// The name a save dialog offers for a dump: the mode, the date and the time,
// and the chip's ID where the mode knows it: "ENE_2026-12-13_1530.bin",
// "NPCE_2026-12-13_1530_EF4012.bin", so that dumps of a day's boards do not
// take each other's names. Without a mode, the dialog's own initial name.
QString suggestedDumpName(const FileDialogSpec& spec, std::string_view modeCommand,
                          const QDateTime& when);

}  // namespace zjig::gui
