// SPDX-License-Identifier: GPL-3.0-or-later
// zjig mec check|read|erase|write: one visit to the MEC16xx window. --info
// ticks the window's INFO check box for the read or the erase, then the
// operation's button is pressed with the FILE argument as the dialog's answer.
// A write reads the flash back and compares it ("Verify after write";
// --no-verify unticks it) and erases first only with --erase ("Erase before
// write"). `read --verify` reads the flash a second time and compares.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "base/files.h"
#include "base/image_compare.h"
#include "cli/runtime.h"
#include "mec16xx/mec16xx_commands.h"
#include "mec16xx/mec16xx_controls.h"
#include "mec16xx/mec16xx_session.h"
#include "platform/platform.h"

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

// A file in the temporary folder for the second read; removed with its
// ".part" when the command ends.
class TemporaryDump {
  public:
    TemporaryDump() : path_(platform::makeTemporaryFile("zjig-mec-verify-")) {}
    ~TemporaryDump() {
        if (path_.empty()) return;
        platform::removeFile(path_);
        platform::removeFile(path_ + ".part");
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// `read --verify`: reads the flash again (as the window's read, with the
// same INFO choice) and compares it with the first read in FILE.
int readAgainAndCompare(Runtime& rt, Mec16Session& session, const MecRequest& request) {
    const auto failed = [&](const std::string& reason) {
        rt.port->printError("mec read: " + reason);
        return kExitFailed;
    };
    LoadedFile first;
    const size_t dumpSize = kMainSize + (request.info ? kInfoSize : 0);
    if (const std::string problem = readRegularFile(request.file, dumpSize, first);
        !problem.empty())
        return failed(fileProblem(request.file, problem));
    TemporaryDump again;
    if (again.path().empty()) return failed("--verify: no temporary file can be made");
    rt.port->setFileAnswer(again.path());
    // A second read that fails says why itself.
    if (const int code = runOperation(rt, session, [&] { session.BitBtn_RD_MEC16Click(); });
        code != kExitOk)
        return code;
    LoadedFile second;
    if (const std::string problem = readRegularFile(again.path(), dumpSize, second);
        !problem.empty())
        return failed(fileProblem(again.path(), problem));
    if (const auto d = compareImages(first.bytes, second.bytes, kBlockSize))
        return failed("--verify: the second read " + differenceText(*d) + " from the first (" +
                      request.file + ")");
    return kExitOk;
}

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
        session.CheckBox_MEC16_RDClick(request.info);
    if (request.action == MecAction::Erase) session.CheckBox_erase_mec16Click(request.info);
    session.CheckBox_erase_before_write_mec16Click(request.eraseFirst);
    session.CheckBox_verify_mec16Click(!request.noVerify);
    if (request.action == MecAction::Verify ||
        (request.action == MecAction::Read && request.kind == ReadKind::Twice))
        return runRead(rt, session, request.file, request.kind,
                       [&] { session.BitBtn_RD_MEC16Click(); });
    port.setFileAnswer(request.file);
    const int code = runOperation(rt, session, [&] {
        switch (request.action) {
            case MecAction::Check:
                session.BitBtn_MEC16Click();
                break;
            case MecAction::Read:
                session.BitBtn_RD_MEC16Click();
                break;
            case MecAction::Verify:
                break;
            case MecAction::Erase:
                session.BitBtn_MEC16_ERASEClick();
                break;
            case MecAction::Write:
                session.BitBtn_MEC16_WRITEClick();
                break;
        }
    });
    if (code != kExitOk || request.action != MecAction::Read || !request.verify) return code;
    return readAgainAndCompare(rt, session, request);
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
