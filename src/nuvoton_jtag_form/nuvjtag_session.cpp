// SPDX-License-Identifier: GPL-3.0-or-later
#include "nuvoton_jtag_form/nuvjtag_session.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>

#include "base/clock_text.h"
#include "base/display_text.h"
#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_compare.h"
#include "flow/read_press.h"
#include "flow/read_to_file.h"
#include "jiglink/identity.h"
#include "nuvoton_jtag_form/nuvjtag_controls.h"
#include "nuvoton_jtag_form/nuvjtag_driver.h"
#include "nuvoton_jtag_form/nuvjtag_protocol.h"

namespace zjig {

using namespace nuvoton_jtag_form;

namespace {

constexpr const char* kTimePrefix = "Current time  ";
// A second-generation JIG whose identity says this accepts every batch
// answer and needs one busy poll per sector.
constexpr std::string_view kIdNpceVc = "NPCE VC";
// The step a wrong ID names.
constexpr const char* kStepId = "Read NUVOTON ID";
// A controller that is locked or has no power reads as erased flash; a dump
// of it is no backup.
constexpr const char* kAllErased =
    "Every page read is FFh: the controller is probably locked or unpowered "
    "(check the motherboard's power and the script).";

FileDialogSpec scriptDialogSpec() {
    return openFileDialog(kScriptDialog, "Open script", "Open vss file(*.vss)|*.vss");
}

FileDialogSpec saveDialogSpec() {
    FileDialogSpec spec = dumpSaveDialog(kSaveDialog, "Save file", "BIN file NPCE (*.bin)|*.bin");
    // READ is offered only after the check found the controller's ID.
    spec.chipId = upperHex(kExpectedId, 8);
    return spec;
}

FileDialogSpec openDialogSpec() {
    return openFileDialog(kOpenDialog, "Open file", "BIN file NPCE (*.bin)|*.bin|other|*.*");
}

std::string hex2(uint8_t byte) { return upperHex(byte, 2); }

bool allErased(const Bytes& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kPadByte; });
}

}  // namespace

struct NuvotonJtagSession::State {
    explicit State(const ModeContext& context)
        : core(context, modeById("nuvoton_jtag_form"), kTransferBufferSize),
          ui(core.ui),
          link(core.link),
          defaultScript(context.firmwareDir + kNuvotonScriptName) {}

    SessionCore core;
    UiPort& ui;
    JigLink& link;
    const std::string defaultScript;

    // --- set on the window thread, read when a press starts ---
    std::atomic<bool> oneToOne{true};          // CheckBox1
    std::atomic<bool> verifyAfterWrite{true};  // CheckBox_NUV_VERIFY
    std::mutex scriptMutex;
    std::string scriptPath;  // empty: the default script
    // The check found the controller and replayed the script, and no read
    // or write has let it go since (worker only).
    bool controllerReady = false;
    std::optional<NuvJtagDriver> chip;  // the controller, once the JIG is connected

    // --- the press's own; the window thread never touches them ---
    std::string identity;
    std::string imagePath;  // the image a write shows in the map
    // A wait for the JIG failed in this press: the commands that end it get
    // a short wait each for their answers and say nothing more.
    bool lostJig = false;

    // ------------------------------------------------------------------
    void say(const std::string& line) { ui.appendLine(kMemo, line); }
    bool npceVc() const { return contains(identity, kIdNpceVc); }

    bool connect() {
        lostJig = false;
        if (!core.connect(identity, false)) return false;
        chip.emplace(link, npceVc());
        return true;
    }

    void NUV_ResetButtons() {
        ui.setEnabled(kSettingsButton, true);
        ui.setEnabled(kConnectButton, false);
        ui.setEnabled(kReadButton, false);
        ui.setEnabled(kWriteButton, false);
    }

    // An exchange of the press that failed: named in the memo and made the
    // press's outcome, once; the ending that follows says nothing more.
    void failed(const StepError& why) {
        if (lostJig) return;
        say(why.text());
        core.fail(why);
        lostJig = true;
    }
    template <typename T>
    bool ok(const Expected<T>& result) {
        if (result) return true;
        failed(result.error());
        return false;
    }

    // A command of the ending. Its answer is not looked at; once the JIG
    // was lost or the press stopped it is awaited only briefly, and a
    // missing one says nothing more.
    template <typename Name>
    void endingCommand(Name name) {
        if (link.cancelled()) return closingCommand(link, name, kClosingAnswerAfterStop);
        if (lostJig) return closingCommand(link, name, milliseconds(kDefaultTimeoutMs));
        if constexpr (std::is_same_v<Name, Command>) {
            const auto answer = NUV_Command(link, name);
            if (!answer) lostEnding(answer.error());
        } else {
            const Done answer = NUV_AlteraCommand(link, name);
            if (!answer) lostEnding(answer.error());
        }
    }
    // The ending's own failure is shown; the press's outcome stays what its
    // operation made it.
    void lostEnding(const StepError& why) {
        say(why.text());
        lostJig = true;
    }

    // ------------------------------------------------------------------
    // Send settings.

    void BitBtn_SETTINGSClick(bool typeB) {
        if (!connect()) return;
        ui.setGaugeProgress(kGauge, 0);
        say("");
        say(kTimePrefix + dateTimeText());
        if (contains(identity, core.mode.family)) {
            // Second generation: the technician solders the wires.
            say("Version FW -> " + identity);
            say("Communication with programmer installed.");
            const std::string wiring = wiringText(typeB);
            say("User selected " + wiring);
            ui.messageBox(MessageKind::Warning, "Please connect GND and: \n" + wiring);
        } else if (!sendRouting(typeB)) {
            core.closeLink();
            ui.setEnabled(kConnectButton, false);
            return;
        }
        core.closeLink();
        ui.messageBox(MessageKind::Warning, std::string(kPowerOnDialog));
        say("");
        ui.setEnabled(kConnectButton, true);
        ui.setEnabled(kSettingsButton, false);
        core.succeed();
    }

    bool sendRouting(bool typeB) {
        if (!ok(resetRouting(link))) return false;
        say(typeB ? "Selected 30 pin FFC (TYPE B)" : "Selected 30 pin FFC (TYPE A))");
        if (!ok(writeRouting(link, routingFor(typeB)))) return false;
        say("Settings for NUVOTON send.");
        return true;
    }

    // ------------------------------------------------------------------
    // Check connection, and the script.

    void BitBtn_CONNECTClick() {
        if (!connect()) return;
        std::string idText;
        const Done identified = chip->identify(idText);
        if (!identified && identified.fault() != Fault::Refused) {
            failed(identified.error());
            return scriptEnding();
        }
        say("Read NUVOTON ID " + idText);
        core.job().chipId = idText;
        if (!identified) {
            say("Wrong ID. Break.");
            say("");
            endingCommand(Command::SPI_ON);
            endingCommand(Command::BUZ_ER);
            core.closeLink();
            NUV_ResetButtons();
            ui.messageBox(MessageKind::Error, std::string(kWrongIdDialog));
            return core.fail(kStepId, "the controller answered " + idText + "h, not " +
                                          upperHex(kExpectedId, 8) +
                                          "h: no power on the motherboard or the EC, a "
                                          "defective EC, or the cable's pin 1 is elsewhere");
        }
        const std::string path = scriptToReplay();
        // The whole script is read and checked here, before its first shift
        // goes out: a broken line never leaves the controller half prepared.
        LoadedFile file;
        std::string reason = readRegularFile(path, kMaxScriptBytes, file);
        if (reason.empty() && file.size > kMaxScriptBytes)
            reason = "the file is " + std::to_string(file.size) + " bytes, too large for a script";
        if (!reason.empty()) {
            say("Break! Open file (.vss) error or not found!");
            scriptEnding();
            const std::string problem = displayText(fileProblem(path, reason));
            ui.messageBox(MessageKind::Error, problem);
            return core.fail("", problem);
        }
        const ScriptParse parsed = parseScript(file.bytes.data(), file.bytes.size());
        if (parsed.refusal) {
            const std::string step = scriptStep(parsed.refusal->line - 1);
            say("Break! " + step + ": " + parsed.refusal->reason);
            scriptEnding();
            return core.fail(step, parsed.refusal->reason);
        }
        // A script without a shift prepares nothing: a read would save
        // erased bytes and a write would fail at its erase.
        if (parsed.script.commands.empty()) {
            const std::string noCommand = displayText(path) + " holds no command";
            say("Break! " + noCommand);
            scriptEnding();
            return core.fail("", noCommand);
        }
        replay(parsed.script);
    }

    // The script's path; the default one (said in the memo) when none was chosen.
    std::string scriptToReplay() {
        std::lock_guard<std::mutex> lock(scriptMutex);
        if (scriptPath.empty()) {
            scriptPath = defaultScript;
            say(std::string(" *** Default file -> ") + kNuvotonScriptName);
        }
        return scriptPath;
    }

    // The check or the replay ends without a replayed script.
    void scriptEnding() {
        endingCommand(Command::SPI_ON);
        endingCommand(Command::BUZ_ER);
        core.closeLink();
        NUV_ResetButtons();
    }

    // The line counter moves on to `counter`; comment lines have no shifts
    // to wait for, so the gauge and the counter move once for a run of them.
    void lineCounterTo(const Script& script, uint32_t& shown, uint32_t counter) {
        if (counter <= shown) return;
        ui.setGaugeProgress(kGauge, static_cast<int>(std::min(counter, script.lineCount)));
        constexpr uint32_t kCounterStep = 256;
        const uint32_t multiple = counter / kCounterStep * kCounterStep;
        if (multiple > shown) ui.setText(kLineCounter, std::to_string(multiple));
        shown = counter;
    }

    void replay(const Script& script) {
        say("Sending start: " + dateTimeText());
        ui.setGaugeProgress(kGauge, 0);
        ui.setColor(kGauge, kYellow);
        ui.setGaugeMax(kGauge, static_cast<int>(script.lineCount));
        uint32_t counter = 1;
        for (const ScriptCommand& c : script.commands) {
            if (!ok(sendScriptCommand(link, c, scriptStep(c.line)))) return scriptEnding();
            lineCounterTo(script, counter, c.line + 2);
        }
        lineCounterTo(script, counter, script.lineCount + 1);
        say("Sending end:   " + dateTimeText());
        ui.setEnabled(kReadButton, true);
        ui.setEnabled(kWriteButton, true);
        say("I`m ready to READ or WRITE.");
        core.closeLink();
        controllerReady = true;
        core.succeed();
    }

    void BitBtnFILE_OPENClick() {
        ui.setVisible(kLineCounter, true);
        std::string chosen;
        if (const auto answer = ui.fileDialog(scriptDialogSpec())) chosen = *answer;
        chooseScript(chosen);
    }

    void chooseScript(const std::string& chosen) {
        {
            std::lock_guard<std::mutex> lock(scriptMutex);
            scriptPath = chosen;
        }
        if (!chosen.empty()) say("User select VSS file: " + displayText(chosen));
    }

    // A further read in the same press (the second of a read twice, a
    // verify's) finds the controller let go by the read before: the
    // settings and the check with its script come first, as the technician
    // would press them. True when the controller is ready.
    bool prepareRead() {
        if (controllerReady) return true;
        BitBtn_SETTINGSClick(oneToOne.load());
        if (!core.lastOutcome() || !core.lastOutcome()->succeeded()) return false;
        BitBtn_CONNECTClick();
        return core.lastOutcome() && core.lastOutcome()->succeeded();
    }

    // ------------------------------------------------------------------
    // Read.

    void BitBtn_NUV_JTAG_RDClick() {
        // However the read ends, the controller is let go.
        controllerReady = false;
        if (!connect()) return;
        bool erased = true;
        flow::ReadSteps steps;
        steps.noFile = [this] {
            say("Write to file is interrupted. All stop.");
            say("");
        };
        steps.cannotCreate = [this](const std::string& problem) {
            ui.messageBox(MessageKind::Error, "Error create file!\n" + displayText(problem));
        };
        steps.starting = [this](const std::string& path) {
            say("Data from NUVOTON save to file: " + displayText(path));
            ui.setColor(kGauge, kGreen);
            ui.setGaugeMax(kGauge, kPageCount);
            ui.setGaugeProgress(kGauge, 0);
            say("Reading ...       " + dateTimeText());
        };
        steps.passed = [&](uint64_t offset, const uint8_t* bytes, size_t count) {
            erased = erased && allErased(Bytes(bytes, bytes + count));
            ui.setGaugeProgress(kGauge, static_cast<int>(offset / kPageSize) + 1);
        };
        steps.failed = [this](const StepError& why) { failed(why); };
        steps.diskRefused = [this](const std::string& problem) {
            say("Error writing file!");
            ui.messageBox(MessageKind::Error, displayText(problem));
        };
        steps.finish = [this] {
            say("Reading complete. " + dateTimeText());
            return true;
        };
        steps.cannotSave = steps.diskRefused;
        // The closing message and the JTAG side's rest come after the file.
        steps.ended = [&](bool saved) {
            if (!saved) return failureEnd();
            if (erased) {
                say(kAllErased);
                ui.messageBox(MessageKind::Warning, kAllErased);
                core.succeed(kAllErased);
            }
            successEnd();
        };
        flow::readToFile(core, *chip, saveDialogSpec(), steps);
    }

    // ------------------------------------------------------------------
    // Write.

    void BitBtn_NUV_JTAG_WRClick(bool verify) {
        // However the write ends, the controller is let go.
        controllerReady = false;
        if (!connect()) return;
        const auto path = core.chooseFile(openDialogSpec());
        if (!path) {
            say("Read to file is interrupted. All stop.");
            say("");
            return core.refuse("no file chosen");
        }
        // The file is read whole and checked before the first sector is erased.
        LoadedFile loaded;
        if (const std::string problem = loadImage(*path, kFlashSize, loaded); !problem.empty()) {
            const std::string why = displayText(fileProblem(*path, problem));
            ui.messageBox(MessageKind::Error, "Error open file!\n" + why);
            return core.refuse(why);
        }
        if (!core.confirmImageSize(*path, loaded, kFlashSize, kPadByte)) return;
        Bytes image = std::move(loaded.bytes);
        image.resize(kFlashSize, kPadByte);
        say("Write from file: " + displayText(*path));
        ui.setColor(kGauge, kMagenta);
        ui.setGaugeMax(kGauge, kSectorCount);
        ui.setGaugeProgress(kGauge, 0);
        imagePath = *path;
        writeFlash(image, verify);
    }

    void writeFlash(const Bytes& image, bool verify) {
        say("Erase blocks... " + dateTimeText());
        const Done erased = chip->eraseSectors(
            [&](int sector, const SectorErase&) { ui.setGaugeProgress(kGauge, sector + 1); });
        if (!erased) {
            const StepError& e = erased.error();
            if (e.fault != Fault::Refused) {
                failed(e);
                return failureEnd();
            }
            say(e.step + ": " + e.detail);
            core.fail(e.step, e.detail + " (status " + hex2(e.refusedByte) + "h)");
            lostJig = true;
            return failureEnd();
        }
        say("Erase complete! " + dateTimeText() + "    status=" + hex2(chip->lastErase().status) +
            "h");

        say("Write bytes ... ");
        ui.setColor(kGauge, kRed);
        ui.setGaugeMax(kGauge, kPageCount);
        ui.setGaugeProgress(kGauge, 0);
        if (Done setUp = chip->prepareWrite(); !setUp)
            return batchFailed(setUp.error(), "FAULT first !=22  ");
        core.mapBegin(imagePath);
        const Done written = chip->write(
            0, image.data(), image.size(), [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                core.mapPassed(offset, bytes, n);
                ui.setGaugeProgress(kGauge, static_cast<int>(offset / kPageSize) + 1);
                return true;
            });
        if (!written)
            return batchFailed(written.error(), written.error().detail == kCommitBatch
                                                    ? "FAULT B_gr  !=22h  "
                                                    : "FAULT A_gr  !=22h  ");
        say("Write complete! " + dateTimeText());
        if (verify && !verifyFlash(image)) return;
        core.succeed();
        successEnd();
    }

    // A batch answered other than 22h ends the write with its FAULT line; a
    // batch not answered with the line of its wait.
    void batchFailed(const StepError& why, const char* faultLine) {
        if (why.fault == Fault::Refused) {
            say(faultLine + hex2(why.refusedByte) + "h");
            core.fail(why);
        } else {
            failed(why);
        }
        failureEnd();
    }

    // The flash read back page by page and compared with the image. False
    // when it could not be read or differs (the write has then ended).
    bool verifyFlash(const Bytes& image) {
        say("Verify ...        " + dateTimeText());
        // Yellow, as the other modes' verify: a green gauge at its end
        // would read as a good write.
        ui.setColor(kGauge, kYellow);
        ui.setGaugeMax(kGauge, kPageCount);
        ui.setGaugeProgress(kGauge, 0);
        Bytes flash;
        flash.reserve(kFlashSize);
        core.mapBegin(imagePath);
        const Done read =
            chip->readBack(kFlashSize, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                flash.insert(flash.end(), bytes, bytes + n);
                core.mapPassed(offset, bytes, n);
                ui.setGaugeProgress(kGauge, static_cast<int>(offset / kPageSize) + 1);
                return true;
            });
        if (!read) {
            failed(read.error());
            failureEnd();
            return false;
        }
        if (const auto difference = compareImages(flash, image, kPageSize)) {
            core.mapDiffers(*difference, kPageSize);
            const std::string why = "the flash read back " + differenceText(*difference);
            say("Verify FAULT! " + why);
            core.fail("Verify", why);
            failureEnd("Verify error: " + why + " from the file.\n" + std::string(kPowerOffDialog));
            return false;
        }
        say("Verify complete! " + dateTimeText());
        return true;
    }

    // ------------------------------------------------------------------
    // The ends of a read or a write: the result signal, the buttons back to
    // the start of the sequence, then the closing message.

    void successEnd() {
        endingCommand(Command::BUZ_OK);
        NUV_ResetButtons();
        Timer_MSG_ERTimer(true, {});
    }

    void failureEnd(const std::string& dialog = std::string(kProtocolErrorDialog)) {
        endingCommand(Command::BUZ_ER);
        NUV_ResetButtons();
        Timer_MSG_ERTimer(false, dialog);
    }

    // The closing message, then the JIG's JTAG side back to its rest: the
    // routing reset, SPI on, the link let go. (It came from the window's
    // timer once the worker had ended; the worker now ends with it.) A
    // stopped operation has no one left to read a dialog.
    void Timer_MSG_ERTimer(bool succeeded, const std::string& errorDialog) {
        if (!link.cancelled()) {
            if (succeeded)
                ui.messageBox(MessageKind::Warning, std::string(kPowerOffDialog));
            else
                ui.messageBox(MessageKind::Error, errorDialog);
        }
        endingCommand(AlteraCommand::RESET_ALTERA);
        endingCommand(Command::SPI_ON);
        core.closeLink();
    }

    // ------------------------------------------------------------------

    void BitBtn_EXIT_NUVClick() {
        if (connect()) {
            // Leaving the window is not held up by a JIG that stopped
            // answering: the answers are not looked at, and the memo that
            // would name a missing one is cleared below.
            closingCommand(link, AlteraCommand::RESET_ALTERA, milliseconds(kDefaultTimeoutMs));
            closingCommand(link, Command::SPI_ON, milliseconds(kDefaultTimeoutMs));
            core.closeLink();
        }
        NUV_ResetButtons();
        ui.setText(kLineCounter, "");
        ui.setGaugeProgress(kGauge, 0);
        ui.clearMemo(kMemo);
        ui.showWindow(kMainWindow);
        ui.hideWindow(kWindow);
        // The window is left whether or not a JIG answered.
        core.succeed();
    }

    void FormCreate() {
        for (std::string_view line : kInitialMemo) say(std::string(line));
        oneToOne = true;
        verifyAfterWrite = true;
        ui.setChecked(kCableBox, true);
        ui.setChecked(kVerifyBox, true);
        ui.setText(kLineCounter, "");
        ui.setVisible(kLineCounter, false);
        ui.setGaugeMax(kGauge, kGaugeLayoutMax);
        ui.setGaugeProgress(kGauge, 0);
        NUV_ResetButtons();
    }
};

NuvotonJtagSession::NuvotonJtagSession(const ModeContext& context)
    : state_(std::make_unique<State>(context)) {}

NuvotonJtagSession::~NuvotonJtagSession() { shutdown(); }

SessionCore& NuvotonJtagSession::core() const { return state_->core; }

void NuvotonJtagSession::FormCreate() { state_->FormCreate(); }
void NuvotonJtagSession::CheckBox1Click(bool checked) { setCableOneToOne(checked); }
void NuvotonJtagSession::CheckBox_NUV_VERIFYClick(bool checked) { setVerifyAfterWrite(checked); }
void NuvotonJtagSession::setCableOneToOne(bool oneToOne) { state_->oneToOne = oneToOne; }
void NuvotonJtagSession::setVerifyAfterWrite(bool verify) { state_->verifyAfterWrite = verify; }

// What a press needs of the window's check boxes is taken when it is pressed.
void NuvotonJtagSession::BitBtn_SETTINGSClick() { sendSettings(); }
void NuvotonJtagSession::BitBtn_CONNECTClick() { checkConnection(); }
void NuvotonJtagSession::BitBtn_NUV_JTAG_RDClick() { startRead(ReadKind::Once, FileChoice::ask()); }
void NuvotonJtagSession::BitBtn_NUV_JTAG_WRClick() { startWrite(FileChoice::ask()); }

void NuvotonJtagSession::sendSettings() {
    state_->core.press("settings", [s = state_.get(), typeB = state_->oneToOne.load()] {
        s->BitBtn_SETTINGSClick(typeB);
    });
}
void NuvotonJtagSession::checkConnection() {
    state_->core.press("check", [s = state_.get()] { s->BitBtn_CONNECTClick(); });
}
void NuvotonJtagSession::chooseScript(const std::string& path) { state_->chooseScript(path); }
bool NuvotonJtagSession::startRead(ReadKind kind, FileChoice file) {
    State* s = state_.get();
    return flow::startRead(
        s->core, kind, std::move(file), [s] { s->BitBtn_NUV_JTAG_RDClick(); },
        [s] { return s->prepareRead(); });
}
bool NuvotonJtagSession::startWrite(FileChoice file) {
    return state_->core.press("write", std::move(file),
                              [s = state_.get(), verify = state_->verifyAfterWrite.load()] {
                                  s->BitBtn_NUV_JTAG_WRClick(verify);
                              });
}
void NuvotonJtagSession::BitBtn_EXIT_NUVClick() {
    state_->core.press("exit", [s = state_.get()] { s->BitBtn_EXIT_NUVClick(); });
}
void NuvotonJtagSession::BitBtnFILE_OPENClick() { state_->BitBtnFILE_OPENClick(); }

bool NuvotonJtagSession::busy() const { return state_->core.pressRunning(); }

}  // namespace zjig

namespace zjig::nuvoton_jtag_form {
std::unique_ptr<ModeSession> makeSession(const ModeContext& context) {
    return std::make_unique<NuvotonJtagSession>(context);
}
}  // namespace zjig::nuvoton_jtag_form
