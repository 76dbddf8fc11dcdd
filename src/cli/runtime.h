// SPDX-License-Identifier: GPL-3.0-or-later
// What every zjig subcommand runs with: the options, the device list, the
// port to the terminal and the window thread, plus the exit codes and the
// runner every mode's operations share.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "cli/cli_port.h"
#include "frontend/options.h"
#include "jiglink/connect_jig.h"
#include "session/mode_session.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace zjig::notebook {
class Recorder;
}  // namespace zjig::notebook

namespace zjig::cli {

using frontend::CommonOptions;

enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitNoJig = 3 };

struct Runtime {
    CommonOptions options;
    DeviceList devices;
    LinkEnv env;
    std::unique_ptr<CliPort> port;
    std::FILE* err = stderr;  // usage errors of the subcommands
    EventLoop loop;
    // The subcommand chosen on the command line; runs after the devices are set up.
    std::function<int()> action;
    // Its words, as typed: "mec check".
    std::string commandPath;

    // What a mode session of this run is made with: its jobs go to the
    // bench notebook unless --no-notebook.
    ModeContext modeContext();
    // The image a write is given: the notebook tells what it knows of it
    // before the write starts.
    FileChoice imageToWrite(const std::string& file);
    // The run's notebook recorder, made at its first use; null with
    // --no-notebook or when no notebook path is known (said once).
    notebook::Recorder* recorder();

    Runtime();
    ~Runtime();

  private:
    std::unique_ptr<notebook::Recorder> recorder_;
    bool recorderMade_ = false;
};

// Set by SIGINT, SIGTERM or SIGHUP; long operations stop through their
// window's own stop path.
std::atomic<bool>& interrupted();

// Runs the window thread until `done` holds, looking at `done` at least every
// 100 ms even when no task arrives. Returns false when `limit` passes first.
bool runLoopUntil(Runtime& rt, const std::function<bool()>& done, std::chrono::milliseconds limit);

// Exit status of a mode command from its ConnectJig result when that failed.
int exitCodeFor(ConnectResult result);

// Whether the session's last press was stopped while it looked for the JIG:
// a stop (exit 1), not a missing JIG.
bool stoppedWhileConnecting(const ModeSession& session);

// Exit status of a session's last press: no JIG or a firmware to update, else
// how the window ended it. A press that did not succeed prints its one line
// "error: MODE OPERATION: REASON" (`dialogErrors`: the error dialogs it
// showed, the reason when the press gave none).
int pressOutcome(Runtime& rt, const ModeSession& session,
                 const std::vector<std::string>& dialogErrors = {});

// Presses a handler (`press`) and waits until the operation it may have
// started has ended; a stop signal stops it through the session's own stop.
// Its outcome gives the exit status, as pressOutcome.
int runOperation(Runtime& rt, ModeSession& session, const std::function<void()>& press);

// A mode's read as `kind` asks (ReadKind), with FILE: the exit status, with
// one "error:" line for two reads that differ or a chip that is not FILE.
int runRead(Runtime& rt, ModeSession& session, const std::string& file, ReadKind kind);
// --dry-run on a write subcommand: `kind` becomes WritePreview.
void addDryRunOption(CLI::App& write, ReadKind& kind);
// --twice on a read subcommand.
void addReadKindOptions(CLI::App& read, ReadKind& kind);
// The FILE of a verify subcommand (an image that must exist); `kind` becomes Verify.
void addVerifyFile(CLI::App& verify, std::string& file, ReadKind& kind);

// The FILE of a read, a write or a verify: an empty name is a usage error,
// before the JIG is touched.
CLI::Validator fileName();

// "error: TEXT" on standard error; returns the usage exit code.
int usageError(Runtime& rt, const std::string& text);

// A --mb with no motherboard database to choose from: a usage error that
// names the database file and why the window found none (missing, a folder,
// a FIFO, too large).
int noDatabase(Runtime& rt, const char* databaseName);

// Picks the one item of `items` that contains `wanted` (case-sensitive). No
// match or several is a usage error naming `option` and listing the
// candidates (at most 20, then how many more); returns the index or -1.
int chooseOne(Runtime& rt, const std::string& option, const std::string& wanted,
              const std::vector<std::string>& items);

// Subcommands that are not modes.
void addStartCommands(CLI::App& app, Runtime& rt);   // start, test-connect
void addListCommand(CLI::App& app, Runtime& rt);     // list
void addInspectCommand(CLI::App& app, Runtime& rt);  // inspect
void addHistoryCommand(CLI::App& app, Runtime& rt);  // history and its subcommands
// Every built mode's subcommands, from the mode registry.
void addModeCommands(CLI::App& app, Runtime& rt);
// extract, and edid fix (after the modes' commands): new image files from
// files on disk.
void addImageCommands(CLI::App& app, Runtime& rt);

// Entry used by main() and by the tests (out/err instead of the terminal).
int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace zjig::cli
