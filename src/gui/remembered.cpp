// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/remembered.h"

#include <QFileInfo>

namespace zjig::gui {

namespace {

// Turns a UTF-8 std::string into a QString; dialog names, the chip ID, the initial name and the
// extension all pass through it.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// With an empty path settings_ stays null, so every getter below returns an empty value or nullopt
// and every setter returns without writing.
Remembered::Remembered(const QString& iniFile) {
    if (!iniFile.isEmpty()) settings_ = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

QString Remembered::folder(const std::string& dialog) const {
    if (!settings_) return {};
    // One key per dialog name under "folders/"; a key never written reads as an empty string.
    const QString folder = settings_->value(QStringLiteral("folders/") + q(dialog)).toString();
    // A folder since removed (a USB stick taken out) is no place to start.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void Remembered::setFolder(const std::string& dialog, const QString& chosenFile) {
    if (!settings_) return;
    // Only the folder of the accepted file is kept: "/home/u/dumps/a.bin" stores "/home/u/dumps".
    // Each setter syncs at once, so the value is on disk even if the program ends abruptly.
    settings_->setValue(QStringLiteral("folders/") + q(dialog),
                        QFileInfo(chosenFile).absolutePath());
    settings_->sync();
}

QString Remembered::lastMode() const {
    return settings_ ? settings_->value(QStringLiteral("main/lastMode")).toString() : QString();
}

void Remembered::setLastMode(const QString& mode) {
    if (!settings_) return;
    settings_->setValue(QStringLiteral("main/lastMode"), mode);
    settings_->sync();
}

QString Remembered::choice(const QString& list) const {
    return settings_ ? settings_->value(QStringLiteral("choices/") + list).toString() : QString();
}

void Remembered::setChoice(const QString& list, const QString& item) {
    if (!settings_) return;
    settings_->setValue(QStringLiteral("choices/") + list, item);
    settings_->sync();
}

std::optional<QPoint> Remembered::windowPlace(const QString& window) const {
    if (!settings_) return std::nullopt;
    const QVariant place = settings_->value(QStringLiteral("windows/") + window);
    // A window whose place was never stored gets nullopt rather than a point at (0, 0).
    if (!place.canConvert<QPoint>() || place.isNull()) return std::nullopt;
    return place.toPoint();
}

void Remembered::setWindowPlace(const QString& window, QPoint topLeft) {
    if (!settings_) return;
    settings_->setValue(QStringLiteral("windows/") + window, topLeft);
    settings_->sync();
}

QString suggestedDumpName(const FileDialogSpec& spec, std::string_view modeCommand,
                          const QDateTime& when) {
    // With no mode command the dialog's own initial name is returned as it is.
    if (modeCommand.empty()) return q(spec.initialName);
    QString ext = q(spec.defaultExt.empty() ? std::string(".bin") : spec.defaultExt);
    // A default extension written as "bin" becomes ".bin", and an empty one falls back to ".bin".
    if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    // The chip's ID as far as it is letters, digits and dashes: it becomes
    // part of a file name.
    QString id;
    // For example, a chip ID of "EF:40 12" keeps only "EF4012".
    for (const QChar c : q(spec.chipId))
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) id += c;
    // Mode "ene" at 15:30 with no ID gives "ENE_yyyy-MM-dd_1530.bin"; with an ID it gives
    // "..._1530_EF4012.bin". The underscore before the ID is added only when the ID is not empty.
    return QString::fromUtf8(modeCommand.data(), static_cast<qsizetype>(modeCommand.size()))
               .toUpper() +
           QLatin1Char('_') + when.toString(QStringLiteral("yyyy-MM-dd_HHmm")) +
           (id.isEmpty() ? QString() : QLatin1Char('_') + id) + ext;
}

}  // namespace zjig::gui
