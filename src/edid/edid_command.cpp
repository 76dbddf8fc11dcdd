// SPDX-License-Identifier: GPL-3.0-or-later
// zjig edid read|write|verify: the EDID EEPROM mode's read or write with
// the FILE argument. With --decode the summary the window shows beside its
// memo goes to standard error.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/runtime.h"
#include "edid/edid_controls.h"
#include "edid/edid_session.h"

namespace zjig::edid {

namespace {

using namespace cli;

// kind starts as Once; --twice makes it Twice, the verify subcommand Verify, and --dry-run on
// write WritePreview.
struct EdidRequest {
    bool read = true;
    ReadKind kind = ReadKind::Once;
    std::string file;
    bool decode = false;
    bool noVerify = false;
};

int runEdid(Runtime& rt, const EdidRequest& request) {
    CliPort& port = *rt.port;
    port.printMemo(kMemo);
    // FormCreate runs on the new session before --no-verify turns off the read-back after a write.
    EdidSession session(rt.modeContext());
    session.FormCreate();
    if (request.noVerify) session.setVerifyAfterWrite(false);
    // A write with --dry-run goes through runRead as well: WritePreview only reads the chip and
    // compares it with FILE, so nothing is written.
    const int code =
        request.read || request.kind == ReadKind::WritePreview
            ? runRead(rt, session, request.file, request.kind)
            : runOperation(rt, session, [&] { session.startWrite(rt.imageToWrite(request.file)); });
    // The summary is printed after the operation, whatever its exit code; a missing or empty label
    // prints nothing.
    if (request.decode) {
        const std::string summary = port.text(kSummaryLabel).value_or("");
        // The summary is the window's own text (letters and hex digits only).
        if (!summary.empty()) std::fprintf(rt.err, "%s\n", summary.c_str());
    }
    return code;
}

// The checks on FILE add up: every FILE must have a non-empty name, and verify and write also need
// an existing file. --twice is offered on read only; --no-verify and --dry-run on write only.
void addEdidCommand(CLI::App& edid, Runtime& rt, const char* name, bool read, const char* help,
                    ReadKind kind = ReadKind::Once) {
    auto request = std::make_shared<EdidRequest>();
    request->read = read;
    request->kind = kind;
    auto* command = edid.add_subcommand(name, help);
    const bool verify = kind == ReadKind::Verify;
    auto* file = command->add_option("FILE", request->file,
                                     verify ? "The image the EEPROM is compared with"
                                     : read ? "The file the EEPROM is saved to (replaced)"
                                            : "The image written to the EEPROM (256 bytes)");
    file->required()->check(cli::fileName());
    if (read && !verify) addReadKindOptions(*command, request->kind);
    if (verify) file->check(CLI::ExistingFile);
    if (!read) {
        file->check(CLI::ExistingFile);
        command->add_flag("--no-verify", request->noVerify,
                          "Leave out the read-back that compares the EEPROM with FILE after the "
                          "write");
        addDryRunOption(*command, request->kind);
    }
    command->add_flag("--decode", request->decode,
                      "Print the EDID summary (header, checksum, manufacturer, product code) "
                      "to standard error");
    // The request is shared into the callback so the parsed values outlive this function; the
    // action runs only after parsing is done.
    command->callback(
        [&rt, request] { rt.action = [&rt, request] { return runEdid(rt, *request); }; });
}

}  // namespace

void addCommands(CLI::App& app, cli::Runtime& rt) {
    auto* edid = app.add_subcommand("edid", "EDID lcd: an LCD panel's 256-byte EEPROM");
    // A bare edid is a usage error: exactly one of read, verify or write must follow.
    edid->require_subcommand(1);
    addEdidCommand(*edid, rt, "read", true, "Read the EEPROM into FILE and show its hex view");
    addEdidCommand(*edid, rt, "verify", true,
                   "Read the EEPROM and compare it with FILE; nothing is written",
                   ReadKind::Verify);
    addEdidCommand(*edid, rt, "write", false, "Write FILE into the EEPROM");
}

}  // namespace zjig::edid
