// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recorder_port.h"

#include <algorithm>
#include <cstdio>

namespace zjig::test {

namespace {
// Decimal "r,g,b", the form colour() parses back.
std::string rgbText(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}
// The value after "<verb> <name> " of the last matching call, if any.
std::optional<std::string> lastValue(const std::vector<std::string>& calls, const std::string& verb,
                                     const std::string& name) {
    // The trailing space stops name "a" from matching a call for "a2", and searching from the end
    // makes the latest setting win.
    const std::string prefix = verb + " " + name + " ";
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return std::nullopt;
}
}  // namespace

// Each record takes the lock on its own; do/while(0) lets the macro stand as one statement after
// an if. Every record starts with a verb that the queries below match by prefix.
#define ZJIG_RECORD(text)                         \
    do {                                          \
        std::lock_guard<std::mutex> lock(mutex_); \
        calls_.push_back(text);                   \
    } while (0)

void RecorderPort::appendLine(const std::string& memo, const std::string& line) {
    ZJIG_RECORD("memo " + memo + ": " + line);
}
void RecorderPort::clearMemo(const std::string& memo) { ZJIG_RECORD("clear " + memo); }
void RecorderPort::setText(const std::string& control, const std::string& text) {
    ZJIG_RECORD("text " + control + " " + text);
}
void RecorderPort::setItems(const std::string& list, const std::vector<std::string>& items) {
    std::string joined;
    // Items are joined with the 0x1F unit separator, which items() splits on. An empty list
    // records an empty value.
    for (size_t i = 0; i < items.size(); ++i) joined += (i ? "\x1f" : "") + items[i];
    ZJIG_RECORD("items " + list + " " + joined);
}
void RecorderPort::setEnabled(const std::string& control, bool enabled) {
    ZJIG_RECORD("enable " + control + " " + (enabled ? "1" : "0"));
}
void RecorderPort::setChecked(const std::string& control, bool checked) {
    ZJIG_RECORD("check " + control + " " + (checked ? "1" : "0"));
}
void RecorderPort::setVisible(const std::string& control, bool visible) {
    ZJIG_RECORD("visible " + control + " " + (visible ? "1" : "0"));
}
void RecorderPort::setColor(const std::string& control, Rgb colour) {
    ZJIG_RECORD("colour " + control + " " + rgbText(colour));
}
void RecorderPort::setGaugeMax(const std::string& gauge, int maximum) {
    ZJIG_RECORD("gaugemax " + gauge + " " + std::to_string(maximum));
}
void RecorderPort::setGaugeProgress(const std::string& gauge, int progress) {
    ZJIG_RECORD("gauge " + gauge + " " + std::to_string(progress));
}
void RecorderPort::showWindow(const std::string& window) { ZJIG_RECORD("show " + window); }
void RecorderPort::hideWindow(const std::string& window) { ZJIG_RECORD("hide " + window); }
// Any kind other than Error is recorded as a warning.
void RecorderPort::messageBox(MessageKind kind, const std::string& text) {
    ZJIG_RECORD(std::string(kind == MessageKind::Error ? "error: " : "warning: ") + text);
}
void RecorderPort::notice(const std::string& memo, NoticeKind kind, const std::string& text) {
    ZJIG_RECORD("notice " + memo + ": " + (kind == NoticeKind::Warning ? "warning: " : "info: ") +
                text);
}
// The text is recorded and the next queued answer returned; with none queued the answer is true.
// The last two arguments are not used.
bool RecorderPort::confirm(MessageKind, const std::string& text, const std::string&,
                           const std::string&) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("confirm: " + text);
    if (confirms_.empty()) return true;
    const bool answer = confirms_.front();
    confirms_.pop_front();
    return answer;
}

void RecorderPort::queueConfirm(bool proceed) {
    std::lock_guard<std::mutex> lock(mutex_);
    confirms_.push_back(proceed);
}

// The next queued path is returned. An empty queue gives nullopt, the same as a queued nullopt,
// which stands for a cancelled dialog.
std::optional<std::string> RecorderPort::fileDialog(const FileDialogSpec& spec) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("dialog " + spec.dialog + " " + spec.title);
    if (files_.empty()) return std::nullopt;
    auto answer = files_.front();
    files_.pop_front();
    return answer;
}

void RecorderPort::queueFile(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(std::move(path));
}

std::vector<std::string> RecorderPort::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// The calls are replayed so that a "clear" empties the lines gathered so far, which leaves what
// the memo holds now. memoHistory below ignores clears and keeps every line ever added.
std::vector<std::string> RecorderPort::memo(const std::string& memo) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    const std::string prefix = "memo " + memo + ": ";
    for (const auto& c : calls_) {
        if (c == "clear " + memo)
            lines.clear();
        else if (c.rfind(prefix, 0) == 0)
            lines.push_back(c.substr(prefix.size()));
    }
    return lines;
}

std::vector<std::string> RecorderPort::memoHistory(const std::string& memo) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    const std::string prefix = "memo " + memo + ": ";
    for (const auto& c : calls_)
        if (c.rfind(prefix, 0) == 0) lines.push_back(c.substr(prefix.size()));
    return lines;
}

// The "error: " or "warning: " prefix is kept in each message.
std::vector<std::string> RecorderPort::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.rfind("error: ", 0) == 0 || c.rfind("warning: ", 0) == 0) out.push_back(c);
    return out;
}

std::vector<std::string> RecorderPort::notices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.rfind("notice ", 0) == 0) out.push_back(c.substr(c.find(": ") + 2));
    return out;
}

// This is the last state set for the control, or nullopt when it was never set; checked and
// controlVisible work the same way.
std::optional<bool> RecorderPort::enabled(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "enable", control);
    if (!v) return std::nullopt;
    return *v == "1";
}

std::optional<bool> RecorderPort::checked(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "check", control);
    if (!v) return std::nullopt;
    return *v == "1";
}

std::optional<bool> RecorderPort::controlVisible(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "visible", control);
    if (!v) return std::nullopt;
    return *v == "1";
}

std::optional<int> RecorderPort::gauge(const std::string& gauge) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "gauge", gauge);
    if (!v) return std::nullopt;
    return std::stoi(*v);
}

std::optional<int> RecorderPort::gaugeMax(const std::string& gauge) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "gaugemax", gauge);
    if (!v) return std::nullopt;
    return std::stoi(*v);
}

std::optional<Rgb> RecorderPort::colour(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "colour", control);
    if (!v) return std::nullopt;
    Rgb c;
    int r = 0, g = 0, b = 0;
    // A value not of the form "r,g,b" gives nullopt. Each part is cut to 8 bits.
    if (std::sscanf(v->c_str(), "%d,%d,%d", &r, &g, &b) != 3) return std::nullopt;
    c.r = static_cast<uint8_t>(r);
    c.g = static_cast<uint8_t>(g);
    c.b = static_cast<uint8_t>(b);
    return c;
}

std::optional<std::string> RecorderPort::text(const std::string& control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastValue(calls_, "text", control);
}

// Splitting "a\x1fb" gives {"a","b"}. The lone empty piece from an empty list is dropped, so an
// empty list and a list of one empty item both come back empty.
std::vector<std::string> RecorderPort::items(const std::string& list) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto v = lastValue(calls_, "items", list);
    std::vector<std::string> out;
    if (!v) return out;
    size_t start = 0;
    while (true) {
        size_t sep = v->find('\x1f', start);
        out.push_back(v->substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// The latest show or hide of the window decides, and a window never shown counts as hidden.
bool RecorderPort::visible(const std::string& window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (*it == "show " + window) return true;
        if (*it == "hide " + window) return false;
    }
    return false;
}

// Only the call record is dropped; queued confirms and files and the flash maps are kept.
void RecorderPort::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// A begin update resets the picture to blockCount dots and keeps the file name. Fills are written
// from `first` and cut at the picture's end, each fill value taken in order as an index into
// kChars. For example, fills 1 and 4 at first 2 turn "...." into "..FX". Without an earlier begin,
// the picture is empty and all fills are dropped.
void RecorderPort::flashMap(const std::string& window, const FlashMapUpdate& update) {
    std::lock_guard lock(mutex_);
    std::string& picture = maps_[window];
    if (update.begin) {
        picture.assign(update.blockCount, '.');
        mapFiles_[window] = update.file;
    }
    static constexpr char kChars[] = {'.', 'F', '0', 'D', 'X'};
    for (size_t i = 0; i < update.fills.size() && update.first + i < picture.size(); ++i)
        picture[update.first + i] = kChars[static_cast<size_t>(update.fills[i])];
}

// An unknown window gives an empty picture; flashMapFile likewise gives an empty name.
std::string RecorderPort::flashMapPicture(const std::string& window) const {
    std::lock_guard lock(mutex_);
    const auto it = maps_.find(window);
    return it == maps_.end() ? std::string() : it->second;
}

std::string RecorderPort::flashMapFile(const std::string& window) const {
    std::lock_guard lock(mutex_);
    const auto it = mapFiles_.find(window);
    return it == mapFiles_.end() ? std::string() : it->second;
}

}  // namespace zjig::test
