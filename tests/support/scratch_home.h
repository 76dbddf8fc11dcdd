// SPDX-License-Identifier: GPL-3.0-or-later
// zjig records every job in the user's bench notebook. A test program that
// runs zjig, in process or as a child, points the user's data folder at a
// scratch folder of its own from its start, so that no test writes a
// notebook into the real home; a CLI fixture narrows it to one per test.
#pragma once

#include <string>

#include "support/platform_skips.h"
#include "support/temp_dir.h"

namespace zjig::test {

// The variable that names the user's data folder.
#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
#endif

// The program's scratch data folder, set in the environment at the first call.
inline std::string scratchDataHome() {
    static TempDir dir;
    static const std::string path = [] {
        const std::string home = (dir.path() / "data-home").string();
        setEnvironment(kDataHomeVariable, home.c_str());
        return home;
    }();
    return path;
}

// Set before any test runs, in every program that includes this header.
inline const std::string kScratchDataHome = scratchDataHome();

}  // namespace zjig::test
