// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_port.h"

#include <algorithm>
#include <cerrno>

#include "base/display_text.h"
#include "frontend/stop_signals.h"
#include "platform/platform.h"

namespace zjig::cli {

// The progress bar is drawn only when the error stream is a terminal; with standard error piped or
// redirected, drawProgressLocked returns at once, so no carriage-return lines end up in a file.
CliPort::CliPort(std::FILE* out, std::FILE* err) : out_(out), err_(err) {
    progressEnabled_ = platform::isTerminal(err_);
}

// Registers a memo whose lines go to standard output. appendLine, appendLines and notice drop
// anything sent to a memo that was never registered here, so a command registers its memo before
// the press.
void CliPort::printMemo(const std::string& memo) {
    std::lock_guard<std::mutex> lock(mutex_);
    printed_.insert(memo);
}

void CliPort::showProgressOf(const std::string& gauge) {
    std::lock_guard<std::mutex> lock(mutex_);
    progressGauge_ = gauge;
}

// Ends the bar's line with a newline so that the next text starts on a line of its own. Resetting
// lastPercent_ lets a later bar draw from scratch.
void CliPort::finishProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progressShown_) {
        std::fputs("\n", err_);
        std::fflush(err_);
        progressShown_ = false;
        lastPercent_ = -1;
    }
}

void CliPort::appendLine(const std::string& memo, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A memo the command did not ask for is silent.
    if (!printed_.count(memo)) return;
    if (progressShown_) {
        // Keep the bar below the text: clear it, print, redraw.
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
    }
    // Memo lines carry no control bytes of their own; text taken from files
    // is shown escaped rather than sent raw to the terminal.
    const std::string shown = displayText(line);
    // Cleared so that the EPIPE test below reflects only this write, not an earlier call.
    errno = 0;
    std::fwrite(shown.data(), 1, shown.size(), out_);
    std::fputs("\n", out_);
    std::fflush(out_);
    // Where no SIGPIPE tells (Windows), the failed write does.
    if (std::ferror(out_) && errno == EPIPE) frontend::outputReaderGone() = true;
    if (progressShown_) drawProgressLocked();
}

// Lines already written to standard output stay; clearing has nothing to act on.
void CliPort::clearMemo(const std::string&) {}

// Text, items, enabled and checked states are only recorded, under the lock, so that command code
// can read them back through text(), items(), enabled() and checked().
void CliPort::setText(const std::string& control, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_[control] = text;
}

void CliPort::setItems(const std::string& list, const std::vector<std::string>& items) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_[list] = items;
}

void CliPort::setEnabled(const std::string& control, bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_[control] = enabled;
}

void CliPort::setChecked(const std::string& control, bool checked) {
    std::lock_guard<std::mutex> lock(mutex_);
    checked_[control] = checked;
}

// Visibility and colour are not recorded; nothing reads them back.
void CliPort::setVisible(const std::string&, bool) {}

void CliPort::setColor(const std::string&, Rgb) {}

// Only the gauge chosen by showProgressOf redraws the bar; other gauges are just stored.
void CliPort::setGaugeMax(const std::string& gauge, int maximum) {
    std::lock_guard<std::mutex> lock(mutex_);
    gaugeMax_[gauge] = maximum;
    if (gauge == progressGauge_) drawProgressLocked();
}

void CliPort::setGaugeProgress(const std::string& gauge, int progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    gaugeValue_[gauge] = progress;
    if (gauge == progressGauge_) drawProgressLocked();
}

// The caller holds mutex_. A gauge with no maximum counts as 100, one with no value as 0. For
// example, maximum 2048 and value 512 give 100*512/2048 = 25%, then 25*40/100 = 10 '#' and 30
// spaces: "[##########...] 25%". The 100LL product avoids int overflow on large values. A maximum
// of 0 or less shows 100% once any progress is reported. An unchanged percent is not redrawn, so
// frequent calls do not flood the terminal.
void CliPort::drawProgressLocked() {
    if (!progressEnabled_ || progressGauge_.empty()) return;
    const int maximum = gaugeMax_.count(progressGauge_) ? gaugeMax_[progressGauge_] : 100;
    const int value = gaugeValue_.count(progressGauge_) ? gaugeValue_[progressGauge_] : 0;
    int percent = maximum > 0 ? static_cast<int>(100LL * value / maximum) : (value > 0 ? 100 : 0);
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (progressShown_ && percent == lastPercent_) return;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::string bar = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] ";
    bar += std::to_string(percent) + "%";
    std::fputs(bar.c_str(), err_);
    std::fflush(err_);
    progressShown_ = true;
    lastPercent_ = percent;
}

// Records shown windows for visible().
void CliPort::showWindow(const std::string& window) {
    std::lock_guard<std::mutex> lock(mutex_);
    visible_.insert(window);
}

void CliPort::hideWindow(const std::string& window) {
    std::lock_guard<std::mutex> lock(mutex_);
    visible_.erase(window);
}

// Every Error dialog is counted. During a press, Error dialogs are held back in pressErrors_ and
// not printed; endPress hands them to pressOutcome, which prints them as warnings on success or
// takes the last line as the reason on failure.
void CliPort::messageBox(MessageKind kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == MessageKind::Error) ++errors_;
    if (kind == MessageKind::Error && inPress_) {
        pressErrors_.push_back(text);
        return;
    }
    if (progressShown_) std::fputs("\r\033[K", err_);
    // One prefixed line per line of the dialog, control bytes escaped.
    const char* prefix = kind == MessageKind::Error ? "error" : "warning";
    size_t from = 0;
    while (true) {
        const size_t end = text.find('\n', from);
        const std::string line = displayText(std::string_view(text).substr(from, end - from));
        std::fprintf(err_, "%s: %s\n", prefix, line.c_str());
        // The escaped lines are stored so that printedError can skip a device reason that a dialog
        // has already printed.
        if (kind == MessageKind::Error) printedErrors_.insert(line);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    std::fflush(err_);
    if (progressShown_) drawProgressLocked();
}

// Writes a batch of memo lines with one write and one flush.
void CliPort::appendLines(const std::string& memo, const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!printed_.count(memo)) return;
    if (progressShown_) std::fputs("\r\033[K", err_);
    std::string text;
    for (const auto& line : lines) {
        // Most lines hold no control byte: they go out as they are.
        const bool plain = std::none_of(line.begin(), line.end(), [](char c) {
            // A control byte is anything below 20h, or DEL.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
        text += plain ? line : displayText(line);
        text += '\n';
    }
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    if (progressShown_) drawProgressLocked();
}

// The lock is released before printNotice, which takes mutex_ itself; std::mutex is not recursive,
// so holding it here would deadlock.
void CliPort::notice(const std::string& memo, NoticeKind kind, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!printed_.count(memo)) return;
    }
    printNotice(kind, text);
}

// Goes to standard error whether or not any memo is registered; Runtime::recorder uses it for the
// notebook's warnings.
void CliPort::printNotice(NoticeKind kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progressShown_) std::fputs("\r\033[K", err_);
    std::fprintf(err_, "%s: %s\n", kind == NoticeKind::Warning ? "warning" : "info",
                 displayText(text).c_str());
    std::fflush(err_);
    if (progressShown_) drawProgressLocked();
}

// Drops errors left from an earlier press.
void CliPort::beginPress() {
    std::lock_guard<std::mutex> lock(mutex_);
    inPress_ = true;
    pressErrors_.clear();
}

// Moves the list out; the moved-from vector is cleared again by the next beginPress.
std::vector<std::string> CliPort::endPress() {
    std::lock_guard<std::mutex> lock(mutex_);
    inPress_ = false;
    return std::move(pressErrors_);
}

// The bar's line is ended with a newline rather than erased, so its last state stays above the
// error, and the bar is not redrawn afterwards. The escaped text is recorded for printedError and
// printedAnyError.
void CliPort::printError(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progressShown_) {
        std::fputs("\n", err_);
        progressShown_ = false;
        lastPercent_ = -1;
    }
    std::fprintf(err_, "error: %s\n", displayText(text).c_str());
    std::fflush(err_);
    printedErrors_.insert(displayText(text));
}

bool CliPort::printedAnyError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !printedErrors_.empty();
}

// Compares escaped forms, the same form that messageBox and printError store.
bool CliPort::printedError(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return printedErrors_.count(displayText(text)) != 0;
}

// Always returns true. A Warning is printed up to its first blank line, or whole when it has none,
// since find returns npos and substr then keeps everything. An Error question prints nothing here.
bool CliPort::confirm(MessageKind kind, const std::string& text, const std::string&,
                      const std::string&) {
    // The question after the first blank line is the window's alone.
    if (kind == MessageKind::Warning) messageBox(kind, text.substr(0, text.find("\n\n")));
    return true;
}

// Every file of a command comes with it (its FILE argument, given to the
// press): a dialog a mode would still open is cancelled.
std::optional<std::string> CliPort::fileDialog(const FileDialogSpec&) { return std::nullopt; }

// Includes the Error dialogs held back during a press.
int CliPort::errorDialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

// nullopt means the control was never set, which is distinct from an unticked box.
std::optional<bool> CliPort::checked(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = checked_.find(control);
    if (it == checked_.end()) return std::nullopt;
    return it->second;
}

std::optional<bool> CliPort::enabled(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = enabled_.find(control);
    if (it == enabled_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> CliPort::text(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = text_.find(control);
    if (it == text_.end()) return std::nullopt;
    return it->second;
}

// A list that was never filled gives an empty vector.
std::vector<std::string> CliPort::items(const std::string& list) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find(list);
    return it == items_.end() ? std::vector<std::string>{} : it->second;
}

// True only for windows shown and not hidden since.
bool CliPort::visible(const std::string& window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return visible_.count(window) != 0;
}

}  // namespace zjig::cli
