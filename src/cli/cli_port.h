// SPDX-License-Identifier: GPL-3.0-or-later
// The window port of the command line: the memo lines of the command's own
// window go to standard output, message dialogs to standard error, and the
// gauge becomes a progress bar when standard error is a terminal. A command
// gives its files to the press itself, so no file dialog is answered.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/ui_port.h"

namespace zjig::cli {

class CliPort : public UiPort {
  public:
    CliPort(std::FILE* out = stdout, std::FILE* err = stderr);

    // The memos whose lines are the command's output.
    void printMemo(const std::string& memo);
    // Draw a progress bar for this gauge (only when standard error is a terminal).
    void showProgressOf(const std::string& gauge);
    void setProgressEnabled(bool enabled) { progressEnabled_ = enabled; }

    void appendLine(const std::string& memo, const std::string& line) override;
    void clearMemo(const std::string& memo) override;
    void setText(const std::string& control, const std::string& text) override;
    void setItems(const std::string& list, const std::vector<std::string>& items) override;
    void setEnabled(const std::string& control, bool enabled) override;
    void setChecked(const std::string& control, bool checked) override;
    void setVisible(const std::string& control, bool visible) override;
    void setColor(const std::string& control, Rgb colour) override;
    void setGaugeMax(const std::string& gauge, int maximum) override;
    void setGaugeProgress(const std::string& gauge, int progress) override;
    void showWindow(const std::string& window) override;
    void hideWindow(const std::string& window) override;
    void messageBox(MessageKind kind, const std::string& text) override;
    std::optional<std::string> fileDialog(const FileDialogSpec& spec) override;
    bool confirm(MessageKind kind, const std::string& text, const std::string& proceed,
                 const std::string& cancel) override;
    // Printed once, for the memo whose lines are the output.
    void notice(const std::string& memo, NoticeKind kind, const std::string& text) override;

    // Many memo lines at once, written in one go (a long listing).
    void appendLines(const std::string& memo, const std::vector<std::string>& lines);
    // An "info:" or "warning:" line of the program's own, below any progress bar.
    void printNotice(NoticeKind kind, const std::string& text);

    int errorDialogs() const;
    // While a press runs, its error dialogs are not printed at once: the
    // press ends with one "error:" line that gives its reason, and the
    // dialog's text is that reason when the press gave none of its own.
    // Warnings are printed as they come.
    void beginPress();
    // The texts of the error dialogs of the press that ended, in the order
    // they came.
    std::vector<std::string> endPress();
    // One "error:" line (control bytes escaped), below any progress bar.
    void printError(const std::string& text);
    // Whether this text was already printed as an error line.
    bool printedError(const std::string& text) const;
    // Whether any "error:" line has gone out.
    bool printedAnyError() const;
    std::optional<bool> enabled(const std::string& control) const;
    std::optional<bool> checked(const std::string& control) const;
    std::optional<std::string> text(const std::string& control) const;
    std::vector<std::string> items(const std::string& list) const;
    bool visible(const std::string& window) const;
    // Ends a progress bar line so the next output starts on a fresh line.
    void finishProgress();

  private:
    void drawProgressLocked();

    mutable std::mutex mutex_;
    std::FILE* out_;
    std::FILE* err_;
    std::set<std::string> printed_;
    std::string progressGauge_;
    bool progressEnabled_ = false;
    bool progressShown_ = false;
    int lastPercent_ = -1;
    std::map<std::string, int> gaugeMax_, gaugeValue_;
    std::map<std::string, bool> enabled_;
    std::map<std::string, bool> checked_;
    std::map<std::string, std::string> text_;
    std::map<std::string, std::vector<std::string>> items_;
    std::set<std::string> visible_;
    int errors_ = 0;
    bool inPress_ = false;
    std::set<std::string> printedErrors_;
    std::vector<std::string> pressErrors_;
};

}  // namespace zjig::cli
