// SPDX-License-Identifier: GPL-3.0-or-later
// zjig nuvjtag read|write|verify: the Nuvoton JTAG mode, its steps in the
// memo's order: "Send settings" (for a reversed cable too), the script when
// one is given, "Check connect to Nuvoton" with the script's replay, then
// the read or write with the FILE argument (--no-verify leaves out the
// write's read-back). Each step is a press of its own; the first that does
// not succeed ends the command with its one error line.
#include <CLI/CLI.hpp>

#include "cli/runtime.h"
#include "nuvoton_jtag_form/nuvjtag_controls.h"
#include "nuvoton_jtag_form/nuvjtag_session.h"

namespace zjig::nuvoton_jtag_form {

namespace {

using namespace cli;

enum class Action { Read, Write, Verify };

struct Request {
    Action action = Action::Read;
    std::string file;
    std::string script;  // empty: the default script in --firmware-dir
    bool reversed = false;
    bool noVerify = false;
    ReadKind kind = ReadKind::Once;
};

int runNuvJtag(Runtime& rt, const Request& request) {
    CliPort& port = *rt.port;
    port.printMemo(kMemo);
    port.showProgressOf(kGauge);
    NuvotonJtagSession session(rt.modeContext());
    session.FormCreate();
    if (request.reversed) session.setCableOneToOne(false);
    if (request.noVerify) session.setVerifyAfterWrite(false);

    // The settings, the script and the controller's check come ahead of the
    // read or write; a read twice or a verify brings the controller up again
    // itself before each further read.
    if (const int code = runOperation(rt, session, [&] { session.sendSettings(); });
        code != kExitOk)
        return code;
    if (!request.script.empty()) session.chooseScript(request.script);
    if (const int code = runOperation(rt, session, [&] { session.checkConnection(); });
        code != kExitOk)
        return code;
    // A write's dry run reads as a verify does.
    if (request.action != Action::Write || request.kind == ReadKind::WritePreview)
        return runRead(rt, session, request.file, request.kind);
    return runOperation(rt, session, [&] { session.startWrite(rt.imageToWrite(request.file)); });
}

void addNuvJtagCommand(CLI::App& parent, Runtime& rt, const char* name, Action action,
                       const char* help) {
    auto request = std::make_shared<Request>();
    request->action = action;
    auto* command = parent.add_subcommand(name, help);
    if (action == Action::Read) {
        command->add_option("FILE", request->file, "The file the flash is saved to (replaced)")
            ->required()
            ->check(cli::fileName());
        cli::addReadKindOptions(*command, request->kind);
    } else {
        if (action == Action::Verify) request->kind = ReadKind::Verify;
        command
            ->add_option("FILE", request->file,
                         action == Action::Write ? "The image written to the flash"
                                                 : "The image the flash is compared with")
            ->required()
            ->check(cli::fileName())
            ->check(CLI::ExistingFile);
    }
    command
        ->add_option("--script", request->script,
                     std::string("The JTAG script replayed before the ") +
                         (action == Action::Write ? "write" : "read") +
                         " (default: " + kNuvotonScriptName + " in --firmware-dir)")
        ->check(CLI::ExistingFile);
    command->add_flag("--reversed", request->reversed,
                      "The 30-pin cable is reversed: its pin 1 on motherboard pin 30 (TYPE A)");
    if (action == Action::Write) {
        command->add_flag("--no-verify", request->noVerify,
                          "Do not read the flash back and compare it with FILE after the write");
        addDryRunOption(*command, request->kind);
    }
    command->callback(
        [&rt, request] { rt.action = [&rt, request] { return runNuvJtag(rt, *request); }; });
}

}  // namespace

void addCommands(CLI::App& app, cli::Runtime& rt) {
    auto* nuv = app.add_subcommand(
        "nuvjtag", "Nuvoton JTAG: cable routing, script replay, flash read and write");
    nuv->require_subcommand(1);
    addNuvJtagCommand(*nuv, rt, "read", Action::Read,
                      "Send the settings, check the controller and replay the script, then read "
                      "the 128 KB flash into FILE");
    addNuvJtagCommand(*nuv, rt, "verify", Action::Verify,
                      "Send the settings, check the controller and replay the script, then read "
                      "the flash and compare it with FILE; nothing is written");
    addNuvJtagCommand(*nuv, rt, "write", Action::Write,
                      "Send the settings, check the controller and replay the script, then erase "
                      "the flash, write FILE to it and read it back to verify it");
}

}  // namespace zjig::nuvoton_jtag_form
