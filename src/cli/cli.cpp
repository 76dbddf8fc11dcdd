// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "base/display_text.h"
#include "base/files.h"
#include "base/mb_database.h"
#include "cli/completion_values.h"
#include "cli/runtime.h"
#include "frontend/manual_page.h"
#include "frontend/stop_signals.h"
#include "notebook/recorder.h"
#include "platform/platform.h"

namespace zjig::cli {

namespace {
// Every wait of a press is bounded; this only guards against a fault.
constexpr std::chrono::minutes kOperationGuard{30};
// How often the wait for a worker looks at the stop flag.
constexpr std::chrono::milliseconds kInterruptPoll{100};
// A no-match or several-match list shows this many candidates at most.
constexpr size_t kMaxCandidatesShown = 20;
}  // namespace

std::atomic<bool>& interrupted() { return frontend::stopRequested(); }

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

notebook::Recorder* Runtime::recorder() {
    if (recorderMade_) return recorder_.get();
    recorderMade_ = true;
    if (options.noNotebook) return nullptr;
    const std::string path = frontend::notebookPath(options);
    CliPort* cli = port.get();
    if (path.empty()) {
        cli->printNotice(NoticeKind::Warning,
                         "no job is recorded: no notebook folder is known (set XDG_DATA_HOME or "
                         "HOME, or give --notebook)");
        return nullptr;
    }
    notebook::RecorderSetup setup;
    setup.notebookPath = path;
    setup.facts = {options.board, frontend::programVersion(), notebook::portKindOf(options.ports)};
    setup.warn = [cli](const std::string& text) { cli->printNotice(NoticeKind::Warning, text); };
    setup.inform = [cli](const std::string& text) { cli->printNotice(NoticeKind::Info, text); };
    recorder_ = std::make_unique<notebook::Recorder>(std::move(setup));
    return recorder_.get();
}

ModeContext Runtime::modeContext() {
    ModeContext context;
    context.env = env;
    context.ui = port.get();
    context.windowThread = &loop;
    context.firmwareDir = frontend::firmwareFolder(options);
    context.jobs = recorder();
    return context;
}

FileChoice Runtime::imageToWrite(const std::string& file) {
    FileChoice choice = FileChoice::given(file);
    if (notebook::Recorder* notebook = recorder())
        choice.accept = [notebook](const std::string& image) {
            notebook->beforeWrite(image);
            return std::string();
        };
    return choice;
}

bool runLoopUntil(Runtime& rt, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (done()) return true;
        if (now >= deadline) return false;
        const auto slice = std::min(deadline, now + std::chrono::milliseconds(100));
        rt.loop.runUntil(done, slice);
    }
}

int exitCodeFor(ConnectResult result) {
    return result == ConnectResult::Accepted ? kExitOk : kExitNoJig;
}

namespace {
// Why no JIG was found, when no device said why itself.
std::string noJigFound(Runtime& rt) {
    if (!rt.options.ports.empty()) return "the programmer is not found or does not respond";
    return "no JIG found: the search without --port (libftdi by the JIG's USB id, the D2XX "
           "library, the serial nodes of a JIG's bridge) found no device; attach the JIG, or "
           "name it with --port";
}

// The non-empty lines of a dialog's text.
std::vector<std::string> dialogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        if (end > from) lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}
}  // namespace

bool stoppedWhileConnecting(const ModeSession& session) {
    const auto connect = session.lastConnectResult();
    const auto outcome = session.lastOutcome();
    return connect && *connect != ConnectResult::Accepted && outcome &&
           outcome->kind == OutcomeKind::Stopped;
}

int pressOutcome(Runtime& rt, const ModeSession& session,
                 const std::vector<std::string>& dialogErrors) {
    const auto connect = session.lastConnectResult();
    const auto outcome = session.lastOutcome();
    // A stop while the JIG was being looked for is a stop (exit 1), not a
    // missing JIG.
    const bool noJig =
        connect && *connect != ConnectResult::Accepted && !stoppedWhileConnecting(session);
    const int code = noJig                             ? exitCodeFor(*connect)
                     : outcome && outcome->succeeded() ? kExitOk
                                                       : kExitFailed;
    if (code == kExitOk) {
        // A dialog that said something went wrong is not lost on a success.
        for (const auto& text : dialogErrors)
            for (const auto& line : dialogLines(text))
                std::fprintf(rt.err, "warning: %s\n", displayText(line).c_str());
        return code;
    }
    std::string operation = outcome ? outcome->operation : std::string();
    if (operation.empty()) {
        const size_t space = rt.commandPath.rfind(' ');
        operation = space == std::string::npos ? rt.commandPath : rt.commandPath.substr(space + 1);
    }
    const std::string command = std::string(session.descriptor().command) + " " + operation;
    if (code == kExitNoJig) {
        // The devices' own reasons, when there are any, follow as the
        // command ends; else what the search found is the reason.
        if (rt.devices.errors().empty() && outcome && !outcome->text().empty())
            rt.port->printError(command + ": " + outcome->text());
        return code;
    }
    std::string reason = outcome ? outcome->text() : std::string();
    if (outcome && outcome->kind == OutcomeKind::Stopped && interrupted())
        reason = "stopped by a signal" + (outcome->step.empty() ? "" : " at " + outcome->step);
    // A press that named no reason: its last error dialog's last line, the
    // problem itself below the dialog's heading ("PATH: No such file ...").
    if (reason.empty() && !dialogErrors.empty() && !dialogLines(dialogErrors.back()).empty())
        reason = dialogLines(dialogErrors.back()).back();
    if (reason.empty()) reason = "failed (the memo lines above say where)";
    rt.port->printError(command + ": " + reason);
    return code;
}

int runOperation(Runtime& rt, ModeSession& session, const std::function<void()>& press) {
    rt.port->beginPress();
    press();
    const auto deadline = std::chrono::steady_clock::now() + kOperationGuard;
    bool guardRanOut = false;
    while (!session.waitIdle(kInterruptPoll)) {
        if (interrupted() || std::chrono::steady_clock::now() >= deadline) {
            guardRanOut = !interrupted();
            session.shutdown();
            break;
        }
    }
    const std::vector<std::string> dialogErrors = rt.port->endPress();
    if (guardRanOut) {
        rt.port->printError(std::string(session.descriptor().command) +
                            ": the operation did not end within its guard time");
        return kExitFailed;
    }
    const int code = pressOutcome(rt, session, dialogErrors);
    // A stop that came as the press ended: the command stops here, and says so.
    if (interrupted() && code == kExitOk) {
        rt.port->printError(rt.commandPath + ": stopped by a signal");
        return kExitFailed;
    }
    return code;
}

CLI::Validator fileName() {
    return CLI::Validator(
        [](const std::string& name) {
            return name.empty() ? std::string("an empty file name") : std::string();
        },
        "FILE", "file name");
}

int usageError(Runtime& rt, const std::string& text) {
    size_t from = 0;
    while (true) {
        const size_t end = text.find('\n', from);
        std::fprintf(rt.err, "error: %s\n",
                     displayText(std::string_view(text).substr(from, end - from)).c_str());
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return kExitUsage;
}

int noDatabase(Runtime& rt, const char* databaseName) {
    MbDatabase unused;
    const std::string why = readMbDatabase(databaseName, unused);
    return usageError(rt, std::string("--mb: no motherboard database \"") + databaseName +
                              "\" in the current folder" + (why.empty() ? "" : " (" + why + ")"));
}

int chooseOne(Runtime& rt, const std::string& option, const std::string& wanted,
              const std::vector<std::string>& items) {
    std::vector<size_t> matches;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].empty() && items[i].find(wanted) != std::string::npos) matches.push_back(i);
    if (matches.size() == 1) return static_cast<int>(matches.front());

    std::vector<size_t> shown = matches;
    if (matches.empty())
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].empty()) shown.push_back(i);
    std::string text = option + " \"" + wanted + "\" matches " +
                       (matches.empty() ? "no record; the records are:"
                                        : std::to_string(matches.size()) + " records:");
    for (size_t k = 0; k < shown.size() && k < kMaxCandidatesShown; ++k)
        text += "\n  " + items[shown[k]];
    if (shown.size() > kMaxCandidatesShown)
        text += "\n  ... and " + std::to_string(shown.size() - kMaxCandidatesShown) + " more";
    usageError(rt, text);
    return -1;
}

int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Runtime rt;
    rt.port = std::make_unique<CliPort>(out, err);
    rt.err = err;

    CLI::App app{"zjig: read and write embedded-controller flash through the Zentravox JIG",
                 "zjig"};
    frontend::useExpandingHelp(app);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");
    app.require_subcommand(1);
    frontend::addCommonOptions(app, rt.options);
    frontend::addNotebookOptions(app, rt.options);
    addStartCommands(app, rt);
    addListCommand(app, rt);
    addInspectCommand(app, rt);
    addModeCommands(app, rt);
    addImageCommands(app, rt);
    addHistoryCommand(app, rt);
    // What the build and the shell's completion ask of the definition above.
    if (const auto code = frontend::manualPageRequest(app, args, err)) return *code;
    if (const auto code = frontend::completionRequest(app, args, completionValues(), out))
        return *code;

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help and its kin
            std::ostringstream o, e2;
            if (const auto help = frontend::fullHelp(app, e))
                o << *help;
            else
                app.exit(e, o, e2);
            std::fputs(o.str().c_str(), out);
            std::fputs(e2.str().c_str(), err);
            return kExitOk;
        }
        return usageError(rt, std::string(e.what()) + " (see zjig --help)");
    }

    for (const CLI::App* level = &app; !level->get_subcommands().empty();) {
        level = level->get_subcommands().front();
        rt.commandPath += (rt.commandPath.empty() ? "" : " ") + level->get_name();
    }

    std::string error;
    if (!frontend::buildDeviceList(rt.options.ports, rt.devices, error))
        return usageError(rt, error);
    rt.env = frontend::makeLinkEnv(rt.options, rt.devices);
    if (!rt.action) return kExitUsage;
    int code = kExitFailed;
    try {
        code = rt.action();
    } catch (const std::exception& e) {
        // A fault of the program itself still ends with its reason, never
        // with an abort and nothing said.
        rt.port->finishProgress();
        rt.port->printError(rt.commandPath + ": " + e.what());
        return kExitFailed;
    }
    rt.port->finishProgress();
    // Every device that was missing or would not open tells why (vendor
    // library absent, node missing or held by another program): as the
    // reason for no JIG, or as a warning when another device served.
    const char* kind = code == kExitNoJig ? "error" : "warning";
    const auto troubles = rt.devices.errors();
    for (const auto& why : troubles)
        if (!rt.port->printedError(why))  // a dialog may have said it already
            std::fprintf(err, "%s: %s\n", kind, displayText(why).c_str());
    // No JIG, and nothing has said why yet: what was searched.
    if (code == kExitNoJig && troubles.empty() && !rt.port->printedAnyError())
        rt.port->printError(rt.commandPath + ": " + noJigFound(rt));
    return code;
}

int runCli(int argc, char** argv) {
    guardStandardDescriptors();
    platform::prepareConsole();
    frontend::installStopSignals();
    frontend::installBrokenPipeSignal();
    return runCli(platform::commandLineArguments(argc, argv), stdout, stderr);
}

}  // namespace zjig::cli
