// SPDX-License-Identifier: GPL-3.0-or-later
// zjig npce read|write|verify: the Nuvoton SPI mode's read or write with the
// FILE argument; verify reads as READ does into a scratch folder and
// compares the flash with FILE, as every mode's verify does.
// A write always ends with the window's own verify; --no-verify is taken as
// every mode's write takes it and changes nothing here.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/runtime.h"
#include "npce/npce_controls.h"
#include "npce/npce_session.h"

namespace zjig::npce {

namespace {

using namespace cli;

enum class NpceAction { Read, Write, Verify };

int runNpce(Runtime& rt, NpceAction action, const std::string& file, ReadKind kind) {
    CliPort& port = *rt.port;
    port.printMemo(kMemo);
    port.showProgressOf(kGauge);
    NpceSession session(rt.modeContext());
    session.FormCreate();
    switch (action) {
        case NpceAction::Read:
            return runRead(rt, session, file, kind);
        case NpceAction::Verify:
            return runRead(rt, session, file, ReadKind::Verify);
        case NpceAction::Write:
            break;
    }
    if (kind == ReadKind::WritePreview) return runRead(rt, session, file, kind);
    return runOperation(rt, session, [&] { session.startWrite(rt.imageToWrite(file)); });
}

void addNpceCommand(CLI::App& npce, Runtime& rt, const char* name, NpceAction action,
                    const char* help) {
    auto file = std::make_shared<std::string>();
    auto* command = npce.add_subcommand(name, help);
    auto kind = std::make_shared<ReadKind>(ReadKind::Once);
    if (action == NpceAction::Read) {
        command->add_option("FILE", *file, "The file the flash is saved to (replaced)")
            ->required()
            ->check(fileName());
        addReadKindOptions(*command, *kind);
    } else
        command
            ->add_option("FILE", *file,
                         action == NpceAction::Write ? "The image written to the flash"
                                                     : "The image the flash is compared with")
            ->required()
            ->check(CLI::ExistingFile);
    // Parsed into, and kept alive with the command's callback.
    auto noVerify = std::make_shared<bool>(false);
    if (action == NpceAction::Write) {
        command->add_flag("--no-verify", *noVerify,
                          "Accepted as every mode's write takes it; this mode's write always "
                          "reads the flash back and compares it, as its window does");
        addDryRunOption(*command, *kind);
    }
    command->callback([&rt, action, file, noVerify, kind] {
        (void)noVerify;  // the write's own verify stays either way
        rt.action = [&rt, action, file, kind] { return runNpce(rt, action, *file, *kind); };
    });
}

}  // namespace

void addCommands(CLI::App& app, cli::Runtime& rt) {
    auto* npce = app.add_subcommand("npce", "Nuvoton NPCE288N/388N: SPI flash read and write");
    npce->require_subcommand(1);
    addNpceCommand(*npce, rt, "read", NpceAction::Read, "Read the 128 KB flash into FILE");
    addNpceCommand(*npce, rt, "write", NpceAction::Write,
                   "Erase the flash, write FILE to it and verify it");
    addNpceCommand(*npce, rt, "verify", NpceAction::Verify,
                   "Read the flash and compare it with FILE (padded with FFh as a write pads "
                   "it); the first difference goes to standard error");
}

}  // namespace zjig::npce
