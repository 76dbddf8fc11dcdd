// SPDX-License-Identifier: GPL-3.0-or-later
// zjig start MODE and zjig test-connect.
#include <CLI/CLI.hpp>

#include "app/shell.h"
#include "base/modes.h"
#include "base/names.h"
#include "cli/runtime.h"
#include "jiglink/connection_test.h"
#include "jiglink/identity.h"
#include "update/update_jig3.h"

namespace zjig::cli {

namespace {

// An update is bounded by its own waits; this only guards against a fault.
constexpr std::chrono::minutes kStartGuard{30};

int runStart(Runtime& rt, const std::string& mode) {
    // An unknown mode text is a usage error before any device is touched; the list quotes
    // kSelectorItems from index 1 on, separated by commas.
    if (!modeWindow(mode)) {
        std::string list;
        for (size_t i = 1; i < kSelectorItems.size(); ++i)
            list += std::string(i > 1 ? ", " : "") + "\"" + std::string(kSelectorItems[i]) + "\"";
        std::fprintf(rt.err, "error: unknown mode \"%s\"; the modes are %s\n", mode.c_str(),
                     list.c_str());
        return kExitUsage;
    }
    CliPort& port = *rt.port;
    port.printMemo(names::kMemoUpdate);
    port.showProgressOf(names::kGaugeUpdate);

    ShellConfig config;
    config.env = rt.env;
    config.firmwareDir = frontend::firmwareFolder(rt.options);
    Shell shell(config, port, rt.loop);
    bool modeShown = false;
    bool pressed = false;
    shell.onModeWindowShown = [&](const std::string&) { modeShown = true; };
    // The click runs on the window thread, and pressed is set only after it returns, so the wait
    // cannot end before the handler has had its chance to start an update or the timer.
    rt.loop.post([&] {
        shell.MAIN_CONNECTClick(mode);
        pressed = true;
    });
    // Done once the mode window has appeared, or once the click has returned with no update
    // running and the shell's timer off. A signal during an update only sets its cancel flag, and
    // the loop keeps running until the update stops.
    auto finished = [&] {
        if (interrupted() && shell.updateRunning()) shell.updateCancel() = true;
        return modeShown || (pressed && !shell.updateRunning() && !shell.timerRun().enabled());
    };
    runLoopUntil(rt, finished, kStartGuard);
    // Cancel and join on every path, also when the 30-minute guard ended the wait, so no update
    // thread outlives the shell on this stack.
    shell.updateCancel() = true;
    shell.joinUpdate();
    if (modeShown) return kExitOk;
    // With no mode window, a kIdNoDevice identity means no JIG answered: exit 3, with no error
    // line.
    if (shell.identity() == kIdNoDevice) return kExitNoJig;
    const std::string why = shell.updateFailure();
    // A signal is reported ahead of the update's own failure text; an empty failure text gets a
    // generic one.
    port.printError("start: " + (interrupted() ? std::string("stopped by a signal")
                                 : why.empty() ? std::string("the JIG firmware update failed")
                                               : why));
    return kExitFailed;
}

// Same wait as runStart, but pressed is what UpdateJig3Click returns, and done is set only by the
// forced update's completion callback.
int runUpdateJig3(Runtime& rt) {
    CliPort& port = *rt.port;
    port.printMemo(names::kMemoUpdate);
    port.showProgressOf(names::kGaugeUpdate);
    ShellConfig config;
    config.env = rt.env;
    config.firmwareDir = frontend::firmwareFolder(rt.options);
    Shell shell(config, port, rt.loop);
    bool done = false;
    bool pressed = false;
    shell.onForcedUpdateDone = [&] { done = true; };
    rt.loop.post([&] { pressed = shell.UpdateJig3Click(); });
    auto finished = [&] {
        if (interrupted() && shell.updateRunning()) shell.updateCancel() = true;
        return pressed && !shell.updateRunning();
    };
    runLoopUntil(rt, finished, kStartGuard);
    shell.updateCancel() = true;
    shell.joinUpdate();
    // Exit 0 needs both the completion callback and no signal seen.
    if (done && !interrupted()) return kExitOk;
    const std::string why = shell.updateFailure();
    // No JIG at all: the devices' own reasons follow as the command ends.
    if (why == kJig3NoDevice || why == kJig3CannotOpen) return kExitNoJig;
    port.printError("update-jig3: " + (interrupted() ? std::string("stopped by a signal")
                                       : why.empty() ? std::string("the update failed")
                                                     : why));
    return kExitFailed;
}

// The test writes its report into the test memo printed first; the count BitBtn1Click returns
// chooses between exit 0 and exit 3.
int runTestConnect(Runtime& rt) {
    rt.port->printMemo(names::kTestMemo);
    ConnectionTest test(rt.env, *rt.port);
    // No device that could be opened: no JIG was visited.
    return test.BitBtn1Click() > 0 ? kExitOk : kExitNoJig;
}

}  // namespace

void addStartCommands(CLI::App& app, Runtime& rt) {
    auto* start = app.add_subcommand(
        "start", "Press \"Start\" with MODE selected, updating the JIG's firmware when needed");
    // The string sits in a shared_ptr that both lambdas hold, so what CLI11 parses into it still
    // exists when the action runs after parsing.
    auto mode = std::make_shared<std::string>();
    start->add_option("MODE", *mode, "The mode text, e.g. \"ENE KB90XX\"")->required();
    start->callback([&rt, mode] { rt.action = [&rt, mode] { return runStart(rt, *mode); }; });

    auto* update = app.add_subcommand(
        "update-jig3",
        "Write the third-generation JIG firmware (JFW_JIG3.vss) to device 0 whatever the JIG "
        "answers, for a JIG whose firmware does not start; press the JIG's reset button when "
        "asked");
    // rt is captured by reference: the Runtime must outlive the app and its actions.
    update->callback([&rt] { rt.action = [&rt] { return runUpdateJig3(rt); }; });

    auto* test =
        app.add_subcommand("test-connect", "Visit every attached JIG: driver version and identity");
    test->callback([&rt] { rt.action = [&rt] { return runTestConnect(rt); }; });
}

}  // namespace zjig::cli
