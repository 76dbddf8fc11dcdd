// SPDX-License-Identifier: GPL-3.0-or-later
// What both front ends set up the same way from their command line: the
// device list from `--port`, the user's wait limit and the firmware folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jiglink/device.h"
#include "jiglink/jig_link.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace zjig::frontend {

struct CommonOptions {
    std::vector<std::string> ports;
    double timeoutSeconds = 0;  // 0: every wait keeps its own default
    std::string firmwareDir;    // empty: the program's own folder
    // The bench notebook: where it is (empty: the user's own), whether to
    // keep none, and the label of the board on the bench.
    std::string notebook;
    bool noNotebook = false;
    std::string board;
};

// The version of both programs ("4.10").
const char* programVersion();

// The times in seconds a user may give (--timeout, a scan's --seconds): at
// least a millisecond, at most a day. Anything else (0, "nan", "inf", 1e20)
// would be no time at all or overflow the clocks that count it down.
inline constexpr double kShortestSeconds = 0.001;
inline constexpr double kLongestSeconds = 86400.0;
// Checks that an option's text is a finite number of seconds in that range.
CLI::Validator secondsBetween(double shortest, double longest);

// Adds --port, --timeout, --firmware-dir, --help-sim and --version to an app.
void addCommonOptions(CLI::App& app, CommonOptions& options);

// The notebook's file name in the user's data folder.
inline constexpr const char* kNotebookFile = "notebook.sqlite";
// Adds --notebook, --no-notebook and --board to an app.
void addNotebookOptions(CLI::App& app, CommonOptions& options);
// The notebook to use: --notebook, else the user's data folder's
// notebook.sqlite; empty with --no-notebook or when no data folder is known.
std::string notebookPath(const CommonOptions& options);

// Builds the device list: the ports given, in order, or the default list.
// Returns false with a message on a bad port text.
bool buildDeviceList(const std::vector<std::string>& ports, DeviceList& list, std::string& error);

// LinkEnv for the options (the list must outlive it); its abort flag is the
// stop signals' flag.
LinkEnv makeLinkEnv(const CommonOptions& options, DeviceList& list);

// The folder of the running program file, ending with a separator.
std::string programFolder();
// The installed program's data folder, relative to its bin folder.
inline constexpr const char* kShareFolder = "share/zentravox-jig/";
// That folder of the running program: its bin folder's "../share/zentravox-jig/".
std::string installShareFolder();

// The user's own data folder, ending with a separator:
// $XDG_DATA_HOME/zentravox-jig/ (~/.local/share/zentravox-jig/ without it).
// Empty when neither is an absolute path.
std::string userDataFolder();

// Where an administrator puts the JIG firmware files for every user: folders
// the package manager leaves alone.
inline constexpr const char* kAdminFirmwareFolders[] = {"/etc/zentravox-jig/firmware/",
                                                        "/usr/local/share/zentravox-jig/firmware/"};

// Where the JIG firmware files are looked for without `--firmware-dir`, in
// order: the program's own folder, the user's data folder's firmware/, the
// administrator's folders above, the install prefix's
// share/zentravox-jig/firmware, and, when every --port is a simulated JIG,
// the sample firmware in share/zentravox-jig/sim-firmware. Each ends with a
// separator.
std::vector<std::string> firmwareSearchPath(const CommonOptions& options);
// The firmware folder to use, ending with a separator: `--firmware-dir`, or
// the first folder of the search path that holds a firmware file, or the
// program's own folder.
std::string firmwareFolder(const CommonOptions& options);

}  // namespace zjig::frontend
