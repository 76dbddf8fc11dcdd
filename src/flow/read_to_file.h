// SPDX-License-Identifier: GPL-3.0-or-later
// A read of the whole chip into FILE, over any chip driver: the file chosen
// (the press's own, or the mode's save dialog), its blocks to FILE.part as
// they come, each on disk before the next is asked for, the map of the chip
// and the gauge as they pass, FILE replaced only by a whole read and then
// checked; a read that fails or is stopped keeps its blocks in FILE.part
// and says so. The mode gives its memo lines and closing bytes at each step.
#pragma once

#include <functional>
#include <string>

#include "flow/chip_driver.h"
#include "session/session_core.h"

namespace zjig::flow {

// The mode's part of a read, in its memo's words and order. The flow sets
// the press's outcome, except where a step says otherwise.
struct ReadSteps {
    // The save dialog was cancelled: the mode's line (refused, "no file chosen").
    std::function<void()> noFile;
    // FILE.part could not be made: the mode's dialog (refused with `problem`).
    std::function<void(const std::string& problem)> cannotCreate;
    // FILE is open: the memo and gauge before the first block.
    std::function<void(const std::string& file)> starting;
    // A block has come and is on disk.
    std::function<void(uint64_t offset, const uint8_t* bytes, size_t count)> passed;
    // The read ended before its last block (the JIG failed, or a stop): the
    // mode's lines and closing bytes (failed with `why`).
    std::function<void(const StepError& why)> failed;
    // The disk refused a block: the mode's lines and closing bytes (failed,
    // "saving the dump: PROBLEM").
    std::function<void(const std::string& problem)> diskRefused;
    // Every block came: the mode's end of the read with the JIG. False when
    // it failed; it then sets the outcome itself.
    std::function<bool()> finish;
    // The whole read could not replace FILE: the mode's dialog (failed,
    // "saving the dump: PROBLEM").
    std::function<void(const std::string& problem)> cannotSave;
    // For a mode that ends its work with the JIG after the file (its
    // closing commands and closing message): called last, whatever the
    // end, with whether the read succeeded; the link is then let go by the
    // mode, not before the file.
    std::function<void(bool succeeded)> ended;
};

// Runs on the mode's worker, within its press, after the mode has
// identified the chip. The link is let go before FILE is replaced, unless
// the mode ends its work after the file (ReadSteps::ended).
void readToFile(SessionCore& core, ChipDriver& chip, const FileDialogSpec& dialog,
                const ReadSteps& steps);

}  // namespace zjig::flow
