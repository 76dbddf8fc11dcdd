// SPDX-License-Identifier: GPL-3.0-or-later
// zjig ene apply|read|write|verify: the ENE KB90XX mode. The motherboard
// record and cable are chosen from the window's lists, the routing applied
// when they are given, then the read or write with the FILE argument.
#include <CLI/CLI.hpp>

#include "base/files.h"
#include "cli/runtime.h"
#include "kb901x_form/kb901x_controls.h"
#include "kb901x_form/kb901x_session.h"

namespace zjig::kb901x_form {

namespace {

using namespace cli;

enum class EneAction { Apply, Read, Write, Verify };

struct EneRequest {
    EneAction action = EneAction::Apply;
    std::string file;
    std::string motherboard;  // --mb: a text the record contains
    int cablePins = 0;        // --ffc
    bool mirrored = false;
    bool withRouting = false;  // --mb and --ffc given
    bool noVerify = false;     // accepted, changes nothing here
    ReadKind kind = ReadKind::Once;
};

// Picks the one record that contains the --mb text and the cable size in the
// window's lists. Anything but exactly one record is a usage error.
int chooseRouting(Runtime& rt, Kb901xSession& session, const EneRequest& request) {
    CliPort& port = *rt.port;
    if (!port.enabled(kMbList).value_or(false)) return noDatabase(rt, kEneDatabaseName);
    const std::vector<std::string> records = port.items(kMbList);
    const int chosen = chooseOne(rt, "--mb", request.motherboard, records);
    if (chosen < 0) return kExitUsage;
    session.selectMotherboard(records[static_cast<size_t>(chosen)]);
    session.selectCable(std::to_string(request.cablePins) + " pin");
    if (request.mirrored) session.setCableOneToOne(false);
    return kExitOk;
}

int runEne(Runtime& rt, const EneRequest& request) {
    CliPort& port = *rt.port;
    port.printMemo(kMemo);
    port.showProgressOf(kGauge);
    Kb901xSession session(rt.modeContext());
    session.FormCreate();

    if (request.withRouting) {
        if (const int code = chooseRouting(rt, session, request); code != kExitOk) return code;
        const int code = runOperation(rt, session, [&] { session.applyRouting(); });
        if (request.action == EneAction::Apply || code != kExitOk) return code;
    }
    if (request.action != EneAction::Write) return runRead(rt, session, request.file, request.kind);
    if (request.kind == ReadKind::WritePreview)
        return runRead(rt, session, request.file, request.kind);
    return runOperation(rt, session, [&] { session.startWrite(rt.imageToWrite(request.file)); });
}

void addEneCommand(CLI::App& ene, Runtime& rt, const char* name, EneAction action,
                   const char* help) {
    auto request = std::make_shared<EneRequest>();
    request->action = action;
    auto* command = ene.add_subcommand(name, help);
    if (action == EneAction::Read) {
        command
            ->add_option("FILE", request->file,
                         "The file the flash is saved to (replaced only by a read that succeeds)")
            ->required()
            ->check(fileName());
        addReadKindOptions(*command, request->kind);
    }
    if (action == EneAction::Verify) {
        addVerifyFile(*command, request->file, request->kind);
    }
    if (action == EneAction::Write) {
        command->add_option("FILE", request->file, "The image written to the flash")
            ->required()
            ->check(fileName())
            ->check(CLI::ExistingFile);
        // Taken as every write takes it; this mode's write always ends with
        // its own check of the flash, which stays.
        command->add_flag("--no-verify", request->noVerify,
                          "Accepted for every write alike; the ENE write's own verification "
                          "(read-back on a third-generation JIG, sum and CRC16 on a second) "
                          "always runs");
        addDryRunOption(*command, request->kind);
    }

    std::vector<int> cableSizes;
    for (auto item : kFfcItems) cableSizes.push_back(std::stoi(std::string(item.substr(0, 2))));
    auto* mb = command->add_option("--mb", request->motherboard,
                                   "The motherboard record that contains TEXT (case-sensitive)");
    // An empty value would otherwise pass as no cable at all.
    const CLI::Validator cableGiven(
        [](const std::string& value) {
            return value.empty() ? std::string("an empty cable size") : std::string();
        },
        "PINS", "cable size");
    auto* ffc = command->add_option("--ffc", request->cablePins, "Pins of the flat cable used")
                    ->check(cableGiven)
                    ->check(CLI::IsMember(cableSizes));
    auto* mirrored =
        command->add_flag("--mirrored", request->mirrored,
                          "Cable pin 1 is not on connector pin 1 (the cable is turned over)");
    if (action == EneAction::Apply) {
        mb->required();
        ffc->required();
    } else {
        mb->needs(ffc);
        ffc->needs(mb);
    }
    mirrored->needs(mb);
    command->callback([&rt, request, mb] {
        request->withRouting = mb->count() > 0;
        rt.action = [&rt, request] { return runEne(rt, *request); };
    });
}

}  // namespace

void addCommands(CLI::App& app, cli::Runtime& rt) {
    auto* ene = app.add_subcommand("ene", "ENE KB90XX: flat-cable routing, flash read and write");
    ene->require_subcommand(1);
    addEneCommand(*ene, rt, "apply", EneAction::Apply,
                  "Send the flat-cable routing of a motherboard to the JIG (\"Apply settings\")");
    addEneCommand(*ene, rt, "read", EneAction::Read,
                  "Read the 128 KB flash into FILE; with --mb/--ffc the routing is applied first");
    addEneCommand(*ene, rt, "verify", EneAction::Verify,
                  "Read the flash and compare it with FILE; nothing is written; with --mb/--ffc "
                  "the routing is applied first");
    addEneCommand(
        *ene, rt, "write", EneAction::Write,
        "Write FILE to the flash and verify it; with --mb/--ffc the routing is applied first");
}

}  // namespace zjig::kb901x_form
