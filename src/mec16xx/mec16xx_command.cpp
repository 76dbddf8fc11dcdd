// SPDX-License-Identifier: GPL-3.0-or-later
// zjig mec check|read|erase|write|verify: the MEC16xx mode. --info takes the
// INFO area into the read or the erase; the read and write take the FILE
// argument. A write reads the flash back and compares it ("Verify after
// write"; --no-verify leaves it out) and erases first only with --erase
// ("Erase before write"). `read --verify` verifies the chip against the dump
// just read.
#include <CLI/CLI.hpp>

#include "base/files.h"
#include "cli/runtime.h"
#include "mec16xx/mec16xx_commands.h"
#include "mec16xx/mec16xx_controls.h"
#include "mec16xx/mec16xx_session.h"

namespace zjig::mec16xx {

namespace {

using namespace cli;

enum class MecAction { Check, Read, Erase, Write, Verify };

struct MecRequest {
    MecAction action = MecAction::Check;
    std::string file;
    bool info = false;
    bool eraseFirst = false;  // write --erase
    bool verify = false;      // read --verify; write --verify, the default anyway
    bool noVerify = false;    // write --no-verify
    ReadKind kind = ReadKind::Once;
};

// The image sizes a write with --erase takes: the main flash, or a dump
// with the INFO area (which is not written).
bool wholeImageSize(uint64_t size) { return size == kMainSize || size == kMainSize + kInfoSize; }

int runMec(Runtime& rt, const MecRequest& request) {
    CliPort& port = *rt.port;
    // A write that erases first takes only a whole image: checked before
    // the JIG is touched, since nothing can ask whether a short one is meant.
    if (request.action == MecAction::Write && request.eraseFirst) {
        LoadedFile image;
        if (const std::string problem = loadImage(request.file, kMainSize, image); !problem.empty())
            return usageError(rt, fileProblem(request.file, problem));
        if (!wholeImageSize(image.size))
            return usageError(rt, request.file + " is " + std::to_string(image.size) +
                                      " bytes; --erase writes only a whole image of " +
                                      std::to_string(kMainSize) + " or " +
                                      std::to_string(kMainSize + kInfoSize) + " bytes");
    }
    port.printMemo(kMemo);
    port.showProgressOf(kGauge);
    Mec16Session session(rt.modeContext());
    session.FormCreate();
    if (request.action == MecAction::Read || request.action == MecAction::Verify)
        session.setReadInfo(request.info);
    if (request.action == MecAction::Erase) session.setEraseInfo(request.info);
    session.setEraseBeforeWrite(request.eraseFirst);
    session.setVerifyAfterWrite(!request.noVerify);
    switch (request.action) {
        case MecAction::Check:
            return runOperation(rt, session, [&] { session.checkConnection(); });
        case MecAction::Erase:
            return runOperation(rt, session, [&] { session.startErase(); });
        case MecAction::Write:
            if (request.kind == ReadKind::WritePreview)
                return runRead(rt, session, request.file, request.kind);
            return runOperation(rt, session,
                                [&] { session.startWrite(rt.imageToWrite(request.file)); });
        case MecAction::Verify:
            return runRead(rt, session, request.file, ReadKind::Verify);
        case MecAction::Read:
            break;
    }
    const int code = runRead(rt, session, request.file, request.kind);
    // `read --verify`: the flash read again and compared with the dump just
    // saved, as every mode's verify compares.
    if (code != kExitOk || !request.verify) return code;
    return runRead(rt, session, request.file, ReadKind::Verify);
}

void addMecCommand(CLI::App& mec, Runtime& rt, const char* name, MecAction action,
                   const char* help) {
    auto request = std::make_shared<MecRequest>();
    request->action = action;
    auto* command = mec.add_subcommand(name, help);
    if (action == MecAction::Read) {
        command->add_option("FILE", request->file, "The file the flash is saved to (replaced)")
            ->required()
            ->check(fileName());
        command->add_flag("--info", request->info,
                          "Also read the 2 KB INFO area (\"Also need read INFO\"): the file "
                          "then holds 198656 bytes");
        auto* again = command->add_flag(
            "--verify", request->verify,
            "Read the flash a second time and compare the two reads; the first "
            "differing address goes to stderr (FILE holds the first read either way)");
        addReadKindOptions(*command, request->kind);
        command->get_option("--twice")->excludes(again);
    }
    if (action == MecAction::Verify) {
        addVerifyFile(*command, request->file, request->kind);
        command->add_flag("--info", request->info,
                          "Also read the 2 KB INFO area: FILE then holds 198656 bytes");
    }
    if (action == MecAction::Erase)
        command->add_flag("--info", request->info,
                          "Also erase the INFO area (\"Also need erase INFO\")");
    if (action == MecAction::Write) {
        command->add_option("FILE", request->file, "The image written to the main flash")
            ->required()
            ->check(CLI::ExistingFile);
        command->add_flag("--erase", request->eraseFirst,
                          "Erase the main flash first, in the same press (\"Erase before "
                          "write\"); FILE must then be a whole image of 196608 or 198656 bytes. "
                          "Without it, a write over a flash that is not blank fails its verify");
        auto* noVerify = command->add_flag(
            "--no-verify", request->noVerify,
            "Leave out the read-back that follows the write (\"Verify after write\")");
        command
            ->add_flag("--verify", request->verify,
                       "Read the flash back and compare it with FILE: what every write does "
                       "unless --no-verify; kept for older scripts")
            ->excludes(noVerify);
        addDryRunOption(*command, request->kind);
    }
    command->callback(
        [&rt, request] { rt.action = [&rt, request] { return runMec(rt, *request); }; });
}

}  // namespace

void addCommands(CLI::App& app, cli::Runtime& rt) {
    auto* mec = app.add_subcommand(
        "mec", "MEC16xx over JTAG: identification and protection, flash read, erase and write");
    mec->require_subcommand(1);
    addMecCommand(*mec, rt, "check", MecAction::Check,
                  "Show the controller's ID, four registers and its write protection "
                  "(\"Check connect to MEC\")");
    addMecCommand(*mec, rt, "read", MecAction::Read,
                  "Read the 192 KB main flash (and with --info the INFO area) into FILE");
    addMecCommand(*mec, rt, "verify", MecAction::Verify,
                  "Read the main flash (and with --info the INFO area) and compare it with "
                  "FILE; nothing is written");
    addMecCommand(*mec, rt, "erase", MecAction::Erase,
                  "Erase the main flash (and with --info the INFO area)");
    addMecCommand(*mec, rt, "write", MecAction::Write,
                  "Write FILE to the main flash, then read it back and compare (with --erase "
                  "the flash is erased first)");
}

}  // namespace zjig::mec16xx
