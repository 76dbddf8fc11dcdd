// SPDX-License-Identifier: GPL-3.0-or-later
// The folder the desktop program works in. Started from a shell it is the
// current folder, as it always was; started from the desktop menu (--menu),
// whose current folder is the user's home, it is a folder of its own, so the
// run log and the motherboard databases do not land among the user's files.
#pragma once

#include <string>
#include <vector>

namespace zjig::gui {

// The motherboard databases are the files of this pattern: "MB connection
// ENE.txt", "MB connection ITE.txt", and whatever a new mode adds.
inline constexpr const char* kDatabasePrefix = "MB connection ";
inline constexpr const char* kDatabaseSuffix = ".txt";

struct DataFolder {
    std::string path;                 // ends with a separator
    std::vector<std::string> copied;  // the sample databases put there
    std::string error;                // why the folder cannot be used; empty when it can
};

// Makes `folder` (and the folders above it) when missing; an empty `folder`
// (no home to put it in) is an error. When it holds no
// motherboard database, copies those of `samples` into it, each through a
// ".part" file renamed into place, never over a file that is there. A
// sample that cannot be copied is no error: the window says "Create base
// ..." as it does for a missing database.
DataFolder prepareDataFolder(const std::string& folder, const std::string& samples);

}  // namespace zjig::gui
