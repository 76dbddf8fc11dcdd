// SPDX-License-Identifier: GPL-3.0-or-later
// zjig ite apply|check|read|write|verify: the ITE mode. The contacts are set
// from a motherboard record or by hand, with the cable's way round, and
// applied; then the connection check, or the read or write with the FILE
// argument. Standard output is the English memo, or the Russian one.
#include <CLI/CLI.hpp>
#include <map>

#include "cli/runtime.h"
#include "ite/ite_controls.h"
#include "ite/ite_mapping.h"
#include "ite/ite_session.h"

namespace zjig::ite {

namespace {

using namespace cli;

// The order of these values must match kNames in actionName, which is indexed by them.
enum class IteAction { Apply, Check, Read, Write, Verify };

// CLI11 fills the plain fields when the options are parsed. The subcommand's callback then sets
// withMapping and fromDatabase from which options were counted.
struct IteRequest {
    IteAction action = IteAction::Apply;
    std::string file;
    std::string motherboard;        // --mb: a text the record contains
    std::vector<std::string> pins;  // --pin SIGNAL=N
    bool reversed = false;
    std::string language = "en";
    bool withMapping = false;   // --mb or --pin given
    bool fromDatabase = false;  // --mb given
    bool noVerify = false;      // --no-verify: "Verify after write" unticked
    ReadKind kind = ReadKind::Once;
};

// The subcommand's word, as the error lines name it.
const char* actionName(IteAction action) {
    // Indexed by the enum's value, so Verify (4) gives "verify".
    constexpr const char* kNames[] = {"apply", "check", "read", "write", "verify"};
    return kNames[static_cast<int>(action)];
}

// The drop-downs set from --pin SIGNAL=N; the others stay "NC".
int setPins(Runtime& rt, IteSession& session, const std::vector<std::string>& pins) {
    // A map keyed by signal catches duplicates, and setContact then runs in signal order, not in
    // command-line order.
    std::map<IteSignal, std::string> given;
    for (const std::string& pin : pins) {
        // "PD0=5" gives eq = 3, signal "PD0" and value "5". Text with no '=' looks up the whole
        // string as a name and is rejected, because eq is npos.
        const size_t eq = pin.find('=');
        const auto signal = signalNamed(std::string_view(pin).substr(0, eq));
        if (eq == std::string::npos || !signal) {
            // The error lists every signal in the table, separated by ", ".
            std::string names;
            for (const auto& s : signalTable())
                names += std::string(names.empty() ? "" : ", ") + s.name;
            return usageError(rt, "--pin \"" + pin + "\": SIGNAL=N with SIGNAL one of " + names);
        }
        const std::string value = pin.substr(eq + 1);
        if (!contactFromText(value))
            return usageError(rt, "--pin \"" + pin + "\": N must be NC or a contact from 1 to 32");
        // A second --pin for the same signal is refused even when it gives the same contact.
        if (!given.emplace(*signal, value).second)
            return usageError(rt, std::string("--pin: ") + info(*signal).name + " given twice");
    }
    // Contacts are set only after every --pin has been checked, so a bad pin leaves the session
    // unchanged.
    for (const auto& [signal, value] : given) session.setContact(signal, value);
    return kExitOk;
}

// The record that contains the --mb text, chosen in the list; then the cable
// check box for --reversed. A record or reversal that does not complete
// leaves the mapping unsent.
int chooseMotherboard(Runtime& rt, IteSession& session, const IteRequest& request) {
    // The list's first item is not a record: when it is the only item and equals kMbMissing, the
    // database was not found.
    const std::vector<std::string> items = session.motherboardItems();
    if (items.size() == 1 && items[0] == kMbMissing) return noDatabase(rt, kIteDatabaseName);
    const std::vector<std::string> records(items.begin() + 1, items.end());
    // A negative result means no single record matched the text, which is a usage error.
    const int chosen = chooseOne(rt, "--mb", request.motherboard, records);
    if (chosen < 0) return kExitUsage;
    // A record or reversal that stops says why in the memo; that is the
    // command's reason, and nothing is sent.
    const auto failed = [&] {
        rt.port->printError(std::string("ite ") + actionName(request.action) + ": " +
                            session.mappingProblem());
        return kExitFailed;
    };
    // Adding 1 maps the index in `records` back to the full list: chosen 0 is list item 1.
    session.selectMotherboard(chosen + 1);
    if (!session.recordComplete()) return failed();
    if (request.reversed) {
        // Unticking "cable forward" renumbers the record's contacts for the reversed cable.
        session.setCableForward(false);
        if (!session.reversalDone()) return failed();
    }
    return kExitOk;
}

int runIte(Runtime& rt, const IteRequest& request) {
    CliPort& port = *rt.port;
    // A write shows the speed gauge; every other action shows the read gauge.
    port.showProgressOf(request.action == IteAction::Write ? kSpeedGauge : kReadGauge);
    IteSession session(rt.modeContext());
    session.FormCreate();
    // Set after FormCreate so that the session's setup comes first and the unticked box is applied
    // on top of it.
    if (request.noVerify) session.setVerifyAfterWrite(false);
    // The instructions the memos open with are for the window, not output.
    port.printMemo(request.language == "ru" ? kMemoRu : kMemoEng);

    // Any action may apply a mapping first. Apply ends here, and any other action stops if the
    // mapping fails, returning that code.
    if (request.withMapping) {
        const int chosen = request.fromDatabase ? chooseMotherboard(rt, session, request)
                                                : setPins(rt, session, request.pins);
        if (chosen != kExitOk) return chosen;
        const int code = runOperation(rt, session, [&] { session.applyMapping(); });
        if (request.action == IteAction::Apply || code != kExitOk) return code;
    }
    // Read and verify, and a write run as a preview, go through runRead with FILE and the read
    // kind instead of writing.
    if (request.action == IteAction::Read || request.action == IteAction::Verify ||
        (request.action == IteAction::Write && request.kind == ReadKind::WritePreview))
        return runRead(rt, session, request.file, request.kind);
    // What remains is the connection check, or the write of FILE's image.
    return runOperation(rt, session, [&] {
        switch (request.action) {
            case IteAction::Check:
                session.checkConnection();
                break;
            case IteAction::Read:
            case IteAction::Verify:
                break;
            case IteAction::Write:
                session.startWrite(rt.imageToWrite(request.file));
                break;
            case IteAction::Apply:
                break;
        }
    });
}

void addIteCommand(CLI::App& ite, Runtime& rt, const char* name, IteAction action,
                   const char* help) {
    // The request is shared by the option bindings and the callbacks, so it lives on after this
    // function returns.
    auto request = std::make_shared<IteRequest>();
    request->action = action;
    auto* command = ite.add_subcommand(name, help);
    // Only read, verify and write take FILE; their options choose how it is read, checked or
    // previewed.
    if (action == IteAction::Read) {
        command
            ->add_option("FILE", request->file,
                         "The file the flash is saved to (replaced only by a read that succeeds)")
            ->required()
            ->check(fileName());
        addReadKindOptions(*command, request->kind);
    }
    if (action == IteAction::Verify) {
        addVerifyFile(*command, request->file, request->kind);
    }
    if (action == IteAction::Write) {
        command->add_option("FILE", request->file, "The image written to the flash")
            ->required()
            ->check(CLI::ExistingFile);
        command->add_flag("--no-verify", request->noVerify,
                          "Leave out the read-back that compares the flash with FILE after the "
                          "write");
        addDryRunOption(*command, request->kind);
    }

    auto* mb = command->add_option("--mb", request->motherboard,
                                   "The motherboard record that contains TEXT (case-sensitive)");
    auto* pin = command->add_option(
        "--pin", request->pins,
        "SIGNAL=N: the contact of one signal (PD0..PD7, BUSY, STB, AFD, INIT, SLIN, KSI4, "
        "KSI5), N is NC or 1..32; the signals not given are NC");
    auto* reversed = command->add_flag(
        "--reversed", request->reversed,
        "The cable is reversed: the record's contacts are renumbered for its KB_pins");
    command->add_option("--lang", request->language, "Memo printed: en (default) or ru")
        ->check(CLI::IsMember({"en", "ru"}));
    // A record and hand-set pins cannot be combined, and reversal applies only to a record.
    mb->excludes(pin);
    reversed->needs(mb);
    if (action == IteAction::Apply)
        command->callback([&rt, request, mb, pin] {
            if (mb->count() == 0 && pin->count() == 0) {
                rt.action = [&rt] {
                    return usageError(rt, "ite apply needs --mb TEXT or --pin SIGNAL=N");
                };
                return;
            }
            request->withMapping = true;
            request->fromDatabase = mb->count() > 0;
            rt.action = [&rt, request] { return runIte(rt, *request); };
        });
    else
        command->callback([&rt, request, mb, pin] {
            // For the other actions a mapping is optional and is applied only when --mb or --pin
            // was given.
            request->withMapping = mb->count() > 0 || pin->count() > 0;
            request->fromDatabase = mb->count() > 0;
            rt.action = [&rt, request] { return runIte(rt, *request); };
        });
}

}  // namespace

void addCommands(CLI::App& app, cli::Runtime& rt) {
    auto* ite =
        app.add_subcommand("ite", "ITE: pin mapping, connection check, flash read and write");
    // `zjig ite` on its own is refused: exactly one of the subcommands below must follow.
    ite->require_subcommand(1);
    addIteCommand(*ite, rt, "apply", IteAction::Apply,
                  "Send the pin mapping to the JIG (\"APPLY\"): --mb TEXT or --pin SIGNAL=N ...");
    addIteCommand(
        *ite, rt, "check", IteAction::Check,
        "Check the connection and show the controller's ID; a mapping given is applied first");
    addIteCommand(*ite, rt, "read", IteAction::Read,
                  "Read the 128 KB flash into FILE; a mapping given is applied first");
    addIteCommand(*ite, rt, "verify", IteAction::Verify,
                  "Read the flash and compare it with FILE; nothing is written; with --mb or "
                  "--pin the mapping is applied first");
    addIteCommand(*ite, rt, "write", IteAction::Write,
                  "Erase the flash, write FILE to it and read it back to compare; a mapping "
                  "given is applied first");
}

}  // namespace zjig::ite
