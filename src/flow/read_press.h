// SPDX-License-Identifier: GPL-3.0-or-later
// A read of the chip as one press, for every mode and both front ends: once
// into FILE, twice over with the two dumps compared, or compared with an
// image FILE. The window's READ (with "Read twice and compare" ticked) and
// VERIFY, and zjig's `read`, `read --twice` and `verify`, all come here with
// the file they have; the mode gives only its read of the chip.
#pragma once

#include <functional>

#include "session/mode_session.h"
#include "session/session_core.h"

namespace zjig::flow {

// The mode's read of the whole chip into the file of the running press
// (SessionCore::chooseFile at the point the mode asks for it), on the mode's
// worker: it sets the press's outcome as its READ does.
using ReadBody = std::function<void()>;

// Makes the chip ready for one more read in the same press, for a mode
// whose read lets its controller go; false when it could not (its outcome
// then says why).
using PrepareRead = std::function<bool()>;

// The verify's file dialog in every window.
FileDialogSpec verifyDialogSpec();

// Starts `kind` on `core`'s worker as one press: "read" for a read once or
// twice, "verify" for a verify. False when a press runs (nothing starts).
// Read twice: FILE (from `file`) is set aside as it was before the first
// read, which lands in FILE; the second lands in FILE.second; equal, FILE
// stays and the second goes; different, both become part files, the
// earlier FILE comes back, and the blocks that differ turn red on the map.
// Verify: the image is read whole and checked first, the chip is read into a
// scratch folder (nothing of the user's is written) and compared. A write's
// dry run ("write --dry-run") reads the same way and says where a write of
// the image, cut or padded to the chip as the write takes it, would change
// the chip.
bool startRead(SessionCore& core, ReadKind kind, FileChoice file, ReadBody read,
               PrepareRead prepare = {});

}  // namespace zjig::flow
