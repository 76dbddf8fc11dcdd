// SPDX-License-Identifier: GPL-3.0-or-later
// The port through which sessions talk to their windows. Controls and windows
// are named by their layout names ("KB901X_Memo", "TUPDATE_FORM"), so that one
// port serves every window. Sessions may call it from any thread; each front
// end keeps the calls in the order they were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/outcome.h"

namespace zjig {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kButtonFace{240, 240, 240};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kAqua{0, 255, 255};
inline constexpr Rgb kMagenta{255, 0, 255};

enum class MessageKind { Error, Warning };

// A finding about a press's data: a dump's size and SHA-256 (Info), a sign
// that a read went wrong (Warning).
enum class NoticeKind { Info, Warning };

// What one block of the chip holds, as the window's map of the flash
// colours it.
enum class BlockFill : uint8_t {
    NotYet,   // not read or written in this pass
    Blank,    // all FFh: erased, or a chip that was not reached
    Zero,     // all 00h
    Data,     // anything else
    Differs,  // not what it should hold (a verify, a second read)
};

// A change of a window's map of the flash.
struct FlashMapUpdate {
    // A new pass over the chip (a read, a write, a read-back): every block
    // NotYet, `blockCount` blocks of `blockBytes`, about `file` (the dump or
    // image the window's hex view opens).
    bool begin = false;
    size_t blockBytes = 0;
    size_t blockCount = 0;
    std::string file;
    // Without `begin`: the map now shows `file`, its blocks as they are.
    bool rename = false;
    // Blocks `first`, `first` + 1, ... now hold `fills`.
    size_t first = 0;
    std::vector<BlockFill> fills;
};

struct FileDialogSpec {
    std::string dialog;  // layout name, e.g. "SaveDialog_KB90"
    bool save = false;
    std::string title;
    std::string filter;  // "BIN file KB90XX (*.bin)|*.bin|other|*.*"
    std::string defaultExt;
    std::string initialName;
    bool confirmOverwrite = false;
    // The chip's ID where the mode has read it before the dialog, for the
    // name a save dialog offers ("EF4012"); empty when it is not known.
    std::string chipId;
};

// Where a dump goes: a bare name gets ".bin", an existing file is asked about.
inline FileDialogSpec dumpSaveDialog(std::string dialog, std::string title, std::string filter,
                                     std::string initialName = {}) {
    FileDialogSpec spec;
    spec.dialog = std::move(dialog);
    spec.save = true;
    spec.title = std::move(title);
    spec.filter = std::move(filter);
    spec.defaultExt = ".bin";
    spec.initialName = std::move(initialName);
    spec.confirmOverwrite = true;
    return spec;
}

// Where an image or a script comes from.
inline FileDialogSpec openFileDialog(std::string dialog, std::string title, std::string filter) {
    FileDialogSpec spec;
    spec.dialog = std::move(dialog);
    spec.title = std::move(title);
    spec.filter = std::move(filter);
    return spec;
}

class UiPort {
  public:
    virtual ~UiPort() = default;

    virtual void appendLine(const std::string& memo, const std::string& line) = 0;
    virtual void clearMemo(const std::string& memo) = 0;
    // Caption of a label or button, or the shown text of a drop-down list.
    virtual void setText(const std::string& control, const std::string& text) = 0;
    virtual void setItems(const std::string& list, const std::vector<std::string>& items) = 0;
    virtual void setEnabled(const std::string& control, bool enabled) = 0;
    // Ticks or clears a check box (not a user's click: no event follows).
    virtual void setChecked(const std::string& control, bool checked) = 0;
    // Shows or hides one control inside its window.
    virtual void setVisible(const std::string& control, bool visible) = 0;
    // Background of a list or label, fill of a shape, foreground of a gauge.
    virtual void setColor(const std::string& control, Rgb colour) = 0;
    virtual void setGaugeMax(const std::string& gauge, int maximum) = 0;
    virtual void setGaugeProgress(const std::string& gauge, int progress) = 0;
    virtual void showWindow(const std::string& window) = 0;
    virtual void hideWindow(const std::string& window) = 0;

    // Modal dialog with one OK button; returns once it is dismissed.
    virtual void messageBox(MessageKind kind, const std::string& text) = 0;
    // A file chosen and accepted, or nothing when the user cancelled.
    virtual std::optional<std::string> fileDialog(const FileDialogSpec& spec) = 0;

    // A question before something that cannot be undone (an image of the
    // wrong size, an erase): `proceed` or `cancel`, Cancel the default.
    // True when the user chose to go on. The command line goes on, since
    // its command asked for the operation; a Warning it prints as a warning,
    // up to the first blank line (the question after it is the window's).
    virtual bool confirm(MessageKind kind, const std::string& text, const std::string& proceed,
                         const std::string& cancel) = 0;

    // A finding about the press's data, for `memo`'s window. The window
    // writes it as a memo line; the command line prints "info: TEXT" or
    // "warning: TEXT" on standard error, so that standard output keeps the
    // memo's own lines.
    virtual void notice(const std::string& memo, NoticeKind kind, const std::string& text) {
        appendLine(memo, (kind == NoticeKind::Warning ? "Warning: " : "") + text);
    }
    // The map of the flash in `window` changes; only a window shows it.
    virtual void flashMap(const std::string& window, const FlashMapUpdate& update) {
        (void)window;
        (void)update;
    }
    // A press of `window` has started on its mode's worker: the window keeps
    // what cannot run meanwhile disabled until the press has ended.
    virtual void pressStarted(const std::string& window) { (void)window; }
    // The press has ended with `outcome`: the window shows it in its status
    // line and enables its operations again.
    virtual void pressEnded(const std::string& window, const Outcome& outcome) {
        (void)window;
        (void)outcome;
    }
};

}  // namespace zjig
