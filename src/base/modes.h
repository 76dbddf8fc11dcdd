// SPDX-License-Identifier: GPL-3.0-or-later
// The working modes: one descriptor each, holding all the program knows of a
// mode (its list text, window, zjig command, JIG firmware, and its window's
// copy of the connect-and-check routine). The rows come from modes.def;
// nothing below the modes spells a mode's list text or firmware again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/names.h"

namespace zjig {

inline constexpr std::string_view kPleaseSelect = "Please select ";

// The version line the connect routine writes, unless a window has its own.
inline constexpr const char* kVersionLinePrefix = "Version FW -> ";

// One window's copy of the connect-and-check routine: what it accepts and
// which memo lines it writes.
struct ConnectVariant {
    // Memos that get every line; none: the window writes no lines.
    std::array<const char*, 2> memos{};
    // The version line's prefix per memo, in the order of `memos`.
    std::array<const char*, 2> versionPrefixes{kVersionLinePrefix, kVersionLinePrefix};
    // Any answer is accepted; otherwise the mode's firmware family or a
    // third-generation JIG.
    bool acceptsAnyAnswer = false;
    uint32_t readMs = 300;
    uint32_t writeMs = 300;
    bool writesCountLine = true;         // "Number of VCOM ports found ..."
    bool latencyForEveryDevice = false;  // latency set before the identity is asked
    const char* notFoundLine = "The programmer is not found or does not respond";
};

struct ModeDescriptor {
    std::string_view id;       // its folder and namespace
    int position;              // place in the main window's list (item 0 is the prompt)
    std::string_view text;     // the list item
    const char* command;       // the zjig subcommand
    uint32_t chipBytes;        // size of the memory it reads and writes; 0: none
    const char* window;        // layout name of the mode's window
    const char* firmwareFile;  // second-generation JIG firmware
    std::string_view family;   // identity substring of that firmware
    const char* database;      // motherboard database file (nullptr: none)
    ConnectVariant connect;
};

// Every mode, in the order the windows are created at start-up.
inline constexpr ModeDescriptor kModes[] = {
// clang-format off
#define ZJIG_MODE(id, position, text, command, chip, window, firmware, family, database, ...) \
    {#id, position, text, command, chip, window, firmware, family, database,                  \
     ConnectVariant __VA_ARGS__},
// clang-format on
#include "base/modes.def"
#undef ZJIG_MODE
};
inline constexpr size_t kModeCount = std::size(kModes);

namespace detail {
constexpr std::array<std::string_view, kModeCount + 1> selectorItems() {
    std::array<std::string_view, kModeCount + 1> items{};
    items[0] = kPleaseSelect;
    for (const ModeDescriptor& mode : kModes) items[static_cast<size_t>(mode.position)] = mode.text;
    return items;
}
}  // namespace detail

// The main window's items; item 0 is the prompt.
inline constexpr auto kSelectorItems = detail::selectorItems();

// The descriptor of the mode whose folder namespace is `id`. In a constant
// expression an id that no row has stops the build.
constexpr const ModeDescriptor& modeById(std::string_view id) {
    for (const ModeDescriptor& mode : kModes)
        if (mode.id == id) return mode;
    throw "no mode with this id in modes.def";
}

// The list texts, for the shell and the tests that choose a mode.
inline constexpr std::string_view kModeKeyboard = modeById("keyboard").text;
inline constexpr std::string_view kModeNpce = modeById("npce").text;
inline constexpr std::string_view kModeNuvotonJtag = modeById("nuvoton_jtag_form").text;
inline constexpr std::string_view kModeEne = modeById("kb901x_form").text;
inline constexpr std::string_view kModeMec = modeById("mec16xx").text;
inline constexpr std::string_view kModeEdid = modeById("edid").text;
inline constexpr std::string_view kModeIte = modeById("ite").text;

// The blocks a mode's memory is shown and compared in: 4 KB of a flash (a
// sector), 16 bytes of an EEPROM.
constexpr size_t comparisonBlock(const ModeDescriptor& mode) {
    return mode.chipBytes >= 65536 ? 4096 : 16;
}

// The mode with this list text, window name or id, or nullptr.
const ModeDescriptor* findMode(std::string_view textWindowOrId);
// The mode with this list text, or nullptr.
const ModeDescriptor* modeByText(std::string_view text);
// The window a mode opens, or nullptr for a text that is no mode.
const char* modeWindow(std::string_view modeText);

}  // namespace zjig
