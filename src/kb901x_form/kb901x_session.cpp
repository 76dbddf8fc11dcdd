// SPDX-License-Identifier: GPL-3.0-or-later
#include "kb901x_form/kb901x_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock_text.h"
#include "base/display_text.h"
#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_compare.h"
#include "flow/read_press.h"
#include "flow/read_to_file.h"
#include "jiglink/identity.h"
#include "kb901x_form/kb901x_checksum.h"
#include "kb901x_form/kb901x_commands.h"
#include "kb901x_form/kb901x_controls.h"
#include "kb901x_form/kb901x_driver.h"
#include "kb901x_form/kb901x_protocol.h"
#include "kb901x_form/kb901x_routing.h"

namespace zjig {

using namespace kb901x_form;

namespace {

// Memo lines used on more than one path.
constexpr const char* kLostRead = "Lost Communication with ENE or timeout!";
constexpr const char* kLostWrite = "!!! Lost Communication with ENE or timeout !!! ";
constexpr const char* kWrittenIncorrectly = "!!! Data is written incorrectly !!! ";
constexpr const char* kVerifyOk = "Writing and verify is OK !";
constexpr const char* kStars = "**********************************";
constexpr const char* kTimePrefix = "Current time  ";
constexpr const char* kErrorDataFormat = "Error data format!";
constexpr const char* kCreateDatabase = "Create base of connections KB90XX !";
constexpr const char* kBigPinsFfc = "Please select big pins FFC!";
constexpr const char* kSelectMb = "Please select MB!";
constexpr const char* kWriteInterrupted = "Write operation is interrupted.";
constexpr const char* kCreateFileError = "Ошибка создания файла.";

constexpr int kGaugeStep = kGaugeMax / kBlockCount;

FileDialogSpec saveDialogSpec() {
    return dumpSaveDialog(kSaveDialog, "Save file", "BIN file KB90XX (*.bin)|*.bin", "Noname");
}

FileDialogSpec openDialogSpec() {
    return openFileDialog(kOpenDialog, "Read file", "BIN file KB90XX (*.bin)|*.bin|other|*.*");
}

}  // namespace

struct Kb901xSession::State {
    explicit State(const ModeContext& context)
        : core(context, modeById("kb901x_form"), kTransferBufferSize),
          ui(core.ui),
          link(core.link),
          dataDir(context.dataDir),
          databasePath(context.dataDir + kEneDatabaseName) {}

    SessionCore core;
    UiPort& ui;
    JigLink& link;
    const std::string dataDir;
    const std::string databasePath;

    // The routing-applied flag: set by a complete apply, cleared by EXIT and
    // at the start of every apply. Presses read it on the worker.
    std::atomic<bool> applied{false};

    // What the window's lists and check box hold. A press works on its own
    // copy, so that the window thread may change them meanwhile.
    struct Selection {
        std::optional<std::string> motherboard;
        std::optional<std::string> cable;
        bool oneToOne = true;  // pin 1 of the cable on pin 1 of the connector
    };

    // --- the window's choices (window thread only) ---
    Selection selection;
    bool databaseLoaded = false;

    // --- the running press's own; the window thread never touches them ---
    std::string identity;
    bool jig3 = false;
    std::optional<Kb901xDriver> chip;  // the controller, once the JIG is connected

    // ------------------------------------------------------------------
    void say(const std::string& line) { ui.appendLine(kMemo, line); }
    void timeLine() { say(kTimePrefix + dateTimeText()); }
    // The success or failure byte that ends a press; a third-generation JIG
    // answers it with one byte.
    void sendResult(uint8_t result) { core.sendResult(result, jig3); }

    bool connect() {
        const bool accepted = core.connect(identity);
        jig3 = accepted && contains(identity, kIdJig3);
        if (accepted) chip.emplace(link, jig3);
        return accepted;
    }

    // A press that ends before it reaches the JIG: its memo line and why.
    void refuse(const std::string& line, std::string reason) {
        say(line);
        core.refuse(std::move(reason));
    }

    // A stop seen between two blocks, worded as a wait the stop ended.
    StepError stoppedAt(const std::string& step) const {
        return link.stepError(step, WaitResult::Cancelled, kAnswerWait);
    }

    // ------------------------------------------------------------------
    // Motherboard database and cable routing.

    void FormCreate() {
        applied = false;
        selection = {};
        ui.setColor(kMbList, kYellow);
        ui.setColor(kFfcList, kYellow);
        ui.setGaugeMax(kGauge, kGaugeMax);
        ui.setItems(kFfcList, std::vector<std::string>(kFfcItems.begin(), kFfcItems.end()));

        // Read a piece at a time within bounds: a wrong file of hundreds of
        // megabytes must not take the machine's memory.
        MbDatabase db;
        databaseLoaded = readMbDatabase(databasePath, db).empty();
        if (!databaseLoaded) {
            // A program started from the desktop menu keeps its databases in
            // a folder of its own: say which, or the user cannot know where.
            ui.setText(kResultLabel, dataDir.empty()
                                         ? std::string(kCreateDatabase)
                                         : std::string(kCreateDatabase) + "\n(" + kEneDatabaseName +
                                               " in " + dataDir + ")");
            ui.setColor(kMbList, kButtonFace);
            ui.setColor(kFfcList, kButtonFace);
            ui.setEnabled(kMbList, false);
            ui.setEnabled(kFfcList, false);
            ui.setEnabled(kOrientationBox, false);
            return;
        }
        ui.setEnabled(kMbList, true);
        ui.setEnabled(kFfcList, true);
        ui.setEnabled(kOrientationBox, true);
        ui.setText(kMbList, std::string(kMbListPrompt));
        ui.setText(kFfcList, std::string(kFfcListPrompt));
        ui.setText(kResultLabel, "");
        ui.setItems(kMbList, db.records);
    }

    void KB90_ParseMbRecord() {
        const auto pins = parseMbRecord(*selection.motherboard);
        if (!pins) {
            ui.setText(kResultLabel, kErrorDataFormat);
            return;
        }
        const int cablePins = ffcPinCount(*selection.cable);
        if (cablePins < pins->highest()) {
            ui.setText(kResultLabel, kBigPinsFfc);
            return;
        }
        ui.setText(kResultLabel,
                   wiringHelp(selection.oneToOne ? *pins : mirrorPins(*pins, cablePins)));
    }

    // Without an applied routing a third-generation JIG is put back into the
    // routing for soldered wires.
    bool wireModeFallback() {
        if (!jig3 || applied) return true;
        say("-->");
        say("WARNING !!! The default mode for SOLDERING WIRES.");
        say("To work on a flexible cable (FFC) - select the MB and FFC!");
        if (Done reset = resetRouting(link); !reset) {
            say(reset.error().text());
            core.fail(reset.error());
            return false;
        }
        return true;
    }

    void SpeedButton1Click(const Selection& choice) {
        applied = false;
        if (!choice.motherboard) return refuse(kSelectMb, "no motherboard chosen in the list");
        if (!choice.cable) return refuse("Select FFC cable you used!", "no flat cable chosen");
        if (choice.motherboard->find("KS") == std::string::npos)
            return refuse(kSelectMb, "the chosen motherboard record names no keyboard lines");
        // The record is parsed again here: the pins last parsed on selection
        // may belong to another record when this one failed to parse.
        const auto pins = parseMbRecord(*choice.motherboard);
        if (!pins)
            return refuse(kErrorDataFormat,
                          "the chosen motherboard record lacks one of KSO3=, KSI4=, KSI5=, "
                          "KSI6=, KSI7= or gives a pin outside 1-32");
        const int cablePins = ffcPinCount(*choice.cable);
        if (cablePins < pins->highest())
            return refuse(kBigPinsFfc, "pin " + std::to_string(pins->highest()) +
                                           " of the motherboard record is beyond the " +
                                           std::to_string(cablePins) + "-pin flat cable");

        say("");
        // The record comes from the database file: shown escaped, so that a
        // NUL cannot cut the line nor a control byte reach the terminal.
        say("User select --> " + displayText(*choice.motherboard) + " (" +
            std::to_string(cablePins) + " pin FFC)" + (choice.oneToOne ? " 1 to 1 " : " mirrored"));
        const PinSet route = choice.oneToOne ? *pins : mirrorPins(*pins, cablePins);

        if (!connect()) return;
        if (!jig3) {
            say("Not for this version JIG!");
            return core.refuse(
                "the flat-cable routing needs a third-generation JIG; with this one the five "
                "wires are soldered");
        }
        if (Done sent = sendRouting(link, routingFor(route)); !sent) {
            say(sent.error().text());
            return core.fail(sent.error());
        }
        sendResult(kResultOk);
        say("Settings sent successfully!");
        say("Check GND. Connect the motherboard power adapter.");
        say("We are ready for reading or writing");
        core.closeLink();
        applied = true;
        core.succeed();
    }

    // ------------------------------------------------------------------
    // The controller check that starts a read and a write.

    bool KB90_CheckChip() {
        std::string version;
        const Done identified = chip->identify(version);
        if (identified) {
            core.job().chipId = version;
            say("Communication with KB90XX installed.");
            say("Embedded Debug Version ID = " + version);
            return true;
        }
        say("");
        say("No connection to the KB90XX!");
        say("Check the settings !");
        say("Motherboard is connected / powered ?");
        sendResult(kResultFail);
        if (identified.fault() == Fault::Refused)
            core.fail(kStepVersion,
                      "the KB90XX does not answer (FFh): check the wires or the flat-cable "
                      "routing, and that the motherboard is powered");
        else
            core.fail(identified.error());
        return false;
    }

    // ------------------------------------------------------------------

    void EXIT_KB901XClick() {
        applied = false;
        // The lists go back to their prompts with the flag: after EXIT no
        // board or cable looks chosen whose routing the JIG no longer holds.
        selection = {};
        if (databaseLoaded) {
            ui.setText(kMbList, std::string(kMbListPrompt));
            ui.setText(kFfcList, std::string(kFfcListPrompt));
            ui.setColor(kMbList, kYellow);
            ui.setColor(kFfcList, kYellow);
            ui.setChecked(kOrientationBox, true);
            ui.setText(kResultLabel, "");
        }
        ui.clearMemo(kMemo);
        ui.showWindow(kMainWindow);
        ui.hideWindow(kWindow);
        ui.setGaugeProgress(kGauge, 0);
    }
};

namespace {

// A read: the controller checked, the file chosen, then the blocks as they
// come, each on disk before the next is asked for.
struct ReadPress {
    Kb901xSession::State& s;

    void KB901X_READClick() {
        if (!s.connect()) return;
        if (!s.wireModeFallback() || !s.KB90_CheckChip()) return;
        if (s.jig3) {
            if (Done ready = readyForRead(s.link); !ready) {
                s.say(ready.error().text());
                s.say(kLostRead);
                s.sendResult(kResultFail);
                return s.core.fail(ready.error());
            }
        }
        flow::ReadSteps steps;
        steps.noFile = [this] {
            s.say("Write to file is interrupted.");
            s.say("");
        };
        steps.cannotCreate = [this](const std::string& problem) {
            s.ui.messageBox(MessageKind::Error, std::string(kCreateFileError) + "\n" + problem);
        };
        steps.starting = [this](const std::string& path) {
            s.say("Save the file: ");
            s.say(path);
            s.ui.setColor(kGauge, kGreen);
            s.ui.setGaugeProgress(kGauge, 0);
            s.say("Reading KB90XX ...");
            s.ui.setEnabled(kWriteButton, false);
            s.ui.setEnabled(kExitButton, false);
            s.timeLine();
        };
        steps.passed = [this](uint64_t offset, const uint8_t*, size_t count) {
            s.ui.setGaugeProgress(kGauge,
                                  kGaugeStep * static_cast<int>((offset + count) / kBlockSize));
        };
        // The JIG stayed silent, sent too much, refused a block, or the user
        // stopped the read. FILE stays as it was; the blocks read are named.
        steps.failed = [this](const StepError& why) { readFailed(why); };
        // The disk refused a block (full, or a size limit): the JIG is let
        // go first, then the user is told why and where the blocks before
        // it are.
        steps.diskRefused = [this](const std::string& problem) {
            s.chip->abortRead();
            s.say("Error writing file!");
            s.timeLine();
            s.sendResult(kResultFail);
            s.core.closeLink();
            s.ui.messageBox(MessageKind::Error, "Error writing file!\n" + displayText(problem));
        };
        steps.finish = [this] {
            if (Done end = s.chip->endRead(); !end) {
                readFailed(end.error());
                s.core.fail(end.error());
                return false;
            }
            s.say("Reading completed successfully.");
            s.timeLine();
            s.sendResult(kResultOk);
            return true;
        };
        steps.cannotSave = [this](const std::string& problem) {
            s.ui.messageBox(MessageKind::Error,
                            std::string(kCreateFileError) + "\n" + displayText(problem));
        };
        flow::readToFile(s.core, *s.chip, saveDialogSpec(), steps);
        s.ui.setEnabled(kWriteButton, true);
        s.ui.setEnabled(kExitButton, true);
    }

    void readFailed(const StepError& why) {
        // The press fails at the first fault; 'X' and 'O' still go out, and
        // a link too broken to take them shows in that first fault.
        s.chip->abortRead();
        if (why.fault != Fault::Refused) s.say(why.text());
        if (why.fault != Fault::Cancelled) s.say(kLostRead);
        s.timeLine();
        s.sendResult(kResultFail);
    }
};

// A write: the controller checked, the image read whole and checked, then
// the blocks in file order and the verification of the JIG's generation.
struct WritePress {
    Kb901xSession::State& s;
    std::vector<uint8_t> image;
    std::string imagePath;

    void KB901X_WRITEClick() {
        if (!s.connect()) return;
        if (!s.wireModeFallback() || !s.KB90_CheckChip()) return;
        const auto path = s.core.chooseFile(openDialogSpec());
        if (!path) {
            s.say(kWriteInterrupted);
            return s.core.refuse("no file chosen");
        }
        // The file is read whole and checked before 'W' erases the flash.
        LoadedFile loaded;
        if (const std::string problem = loadImage(*path, kFlashSize, loaded); !problem.empty()) {
            s.ui.messageBox(MessageKind::Error, "Error open file!\n" + fileProblem(*path, problem));
            return s.core.refuse(fileProblem(*path, problem));
        }
        if (!s.core.confirmImageSize(*path, loaded, kFlashSize, kPadByte)) {
            s.say(kWriteInterrupted);
            return;
        }
        image = std::move(loaded.bytes);
        imagePath = *path;
        s.say("Write in KB90XX file:");
        s.say(*path);
        s.ui.setColor(kGauge, kRed);
        s.ui.setGaugeProgress(kGauge, 0);
        s.say("There is a writing KB90XX...");
        s.ui.setEnabled(kReadButton, false);
        s.ui.setEnabled(kExitButton, false);
        s.timeLine();
        s.core.mapBegin(imagePath);
        if (Done started = s.chip->startWrite(); started)
            writeBlocks();
        else
            writeFailed(started.error(), true);
        // Whatever the end, the time line, the JIG let go, the buttons back.
        s.timeLine();
        s.core.closeLink();
        s.ui.setEnabled(kReadButton, true);
        s.ui.setEnabled(kExitButton, true);
    }

    // The write step of the worker: the blocks in file order; the
    // verification follows the last one.
    void writeBlocks() {
        FlashChecksum fileSum;
        const size_t whole = std::min(image.size(), kFlashSize) / kBlockSize * kBlockSize;
        if (whole > 0) {
            const Done written = s.chip->write(
                0, image.data(), whole, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                    if (!s.jig3) fileSum.add(bytes, n);
                    s.core.mapPassed(offset, bytes, n);
                    s.ui.setGaugeProgress(kGauge,
                                          kGaugeStep * static_cast<int>((offset + n) / kBlockSize));
                    return true;
                });
            if (!written) return writeFailed(written.error(), true);
        }
        if (whole < kFlashSize) {
            // The image ends in or before this block.
            const int block = static_cast<int>(whole / kBlockSize) + 1;
            const std::string step = blockStep(block);
            if (whole > 0) {
                // A stop lets the block just written be the last one.
                if (s.link.cancelled()) return writeFailed(s.stoppedAt(blockStep(block - 1)), true);
                if (Done next = nextBlock(s.link, step); !next)
                    return writeFailed(next.error(), true);
            }
            if (Done request = takeBlockRequest(s.link, step); !request)
                return writeFailed(request.error(), true);
            std::array<uint8_t, kBlockSize> data;
            data.fill(kPadByte);
            std::copy(image.begin() + static_cast<std::ptrdiff_t>(whole), image.end(),
                      data.begin());
            return writeShortImageEnd(data, step);
        }
        if (Done end = s.chip->endRead(); !end) return writeFailed(end.error(), false);
        if (s.jig3)
            verifyByReadBack();
        else
            verifyBySum(fileSum);
    }

    // The image ended in or before this block: the block goes out padded and
    // the write stops there, without verification.
    void writeShortImageEnd(const std::array<uint8_t, kBlockSize>& data, const std::string& step) {
        s.say(" __ Warning __");
        s.say("Recorded file is less than 128*1024 byte");
        Done answer = sendBlock(s.link, step, data.data());
        if (answer) answer = takeLastBlockAnswer(s.link, s.jig3, step);
        // The block's answer decides; an 'X' the s.link refuses shows in the
        // result byte's answer that does not come.
        s.chip->abortRead();
        if (!answer) {
            if (answer.fault() != Fault::Refused) s.say(answer.error().text());
            if (answer.fault() != Fault::Cancelled) s.say(kLostWrite);
            s.sendResult(kResultFail);
            return s.core.fail(answer.error());
        }
        s.sendResult(kResultOk);
        s.core.succeed("the image is shorter than the flash: written up to its end, not verified");
    }

    // Ends a write or verification that lost the JIG or was stopped;
    // `sendEnd` when the JIG is still inside the flash operation.
    void writeFailed(const StepError& why, bool sendEnd) {
        // The press fails at this first fault whether or not 'X' goes out.
        if (sendEnd) s.chip->abortRead();
        if (why.fault != Fault::Refused) s.say(why.text());
        if (why.fault != Fault::Cancelled) s.say(kLostWrite);
        s.sendResult(kResultFail);
        s.core.fail(why);
    }

    // Second generation: the JIG sums the flash; both sums must match ours.
    void verifyBySum(const FlashChecksum& fileSum) {
        s.say("Writing is completed successfully.");
        s.say(kStars);
        s.say("SUMM of data from a file  -> " + upperHex(fileSum.sum, 4));
        s.say("CRC16 of data from a file -> " + upperHex(fileSum.crc, 4));
        s.say(kStars);
        s.ui.setGaugeProgress(kGauge, 0);
        s.ui.setColor(kGauge, kYellow);
        const auto flash = flashSums(
            s.link, [this](int ticks) { s.ui.setGaugeProgress(kGauge, kGaugeStep * ticks); });
        if (!flash) return writeFailed(flash.error(), false);
        s.say("SUMM FLASH KB90XX -> " + upperHex(flash->sum, 4));
        s.say("CRC16 FLASH KB90XX-> " + upperHex(flash->crc, 4));
        if (flash->sum == fileSum.sum && flash->crc == fileSum.crc) {
            s.say(kStars);
            s.say(kVerifyOk);
            s.sendResult(kResultOk);
            return s.core.succeed();
        }
        s.say(kWrittenIncorrectly);
        s.sendResult(kResultFail);
        s.core.fail(kStepSum, "the flash's sum and CRC16 (" + upperHex(flash->sum, 4) + "h, " +
                                  upperHex(flash->crc, 4) + "h) are not the image's (" +
                                  upperHex(fileSum.sum, 4) + "h, " + upperHex(fileSum.crc, 4) +
                                  "h): the flash differs from the image");
    }

    // Third generation: the whole flash is read back and compared with the
    // image; the read-back ends at the first block that differs.
    void verifyByReadBack() {
        s.say("Writing is completed ...");
        s.say("Verification ...");
        s.ui.setGaugeProgress(kGauge, 0);
        s.ui.setColor(kGauge, kYellow);
        s.core.mapBegin(imagePath);
        struct Mismatch {
            std::string step;
            size_t blockAddress;
            ImageDifference difference;
        };
        std::optional<Mismatch> mismatch;
        const Done read = s.chip->readBack(kFlashSize, [&](uint64_t offset, const uint8_t* bytes,
                                                           size_t n) {
            const size_t from = static_cast<size_t>(offset);
            const auto difference = compareImages(
                bytes, n, image.data() + from,
                std::min(kBlockSize, image.size() - std::min(from, image.size())), kBlockSize);
            if (difference) {
                s.core.mapDiffers(from + difference->firstAddress, 1);
                mismatch = Mismatch{verifyStep(static_cast<int>(from / kBlockSize) + 1), from,
                                    *difference};
                return false;
            }
            s.core.mapPassed(offset, bytes, n);
            s.ui.setGaugeProgress(kGauge, kGaugeStep * static_cast<int>((offset + n) / kBlockSize));
            return true;
        });
        if (!read) return writeFailed(read.error(), true);
        if (mismatch)
            return verifyMismatch(mismatch->step, mismatch->blockAddress, mismatch->difference);
        if (Done end = s.chip->endRead(); !end) return writeFailed(end.error(), false);
        s.sendResult(kResultOk);
        s.say(kVerifyOk);
        s.core.succeed();
    }

    void verifyMismatch(const std::string& step, size_t blockAddress, ImageDifference d) {
        // The verification has its answer; the closing bytes follow it.
        s.chip->abortRead();
        s.say(kWrittenIncorrectly);
        s.sendResult(kResultFail);
        d.firstAddress += blockAddress;
        s.core.fail(step, "the flash " + differenceText(d) +
                              " of this block (the read-back stops at the first block that "
                              "differs)");
    }
};

}  // namespace

Kb901xSession::Kb901xSession(const ModeContext& context)
    : state_(std::make_unique<State>(context)) {}

Kb901xSession::~Kb901xSession() { shutdown(); }

SessionCore& Kb901xSession::core() const { return state_->core; }

void Kb901xSession::FormCreate() { state_->FormCreate(); }

void Kb901xSession::selectMotherboard(const std::string& motherboardText) {
    State& s = *state_;
    s.ui.setColor(kMbList, kButtonFace);
    s.selection.motherboard = motherboardText;
    if (s.selection.cable) s.KB90_ParseMbRecord();
}

void Kb901xSession::selectCable(const std::string& cableText) {
    State& s = *state_;
    s.ui.setColor(kFfcList, kButtonFace);
    s.selection.cable = cableText;
    if (s.selection.motherboard) s.KB90_ParseMbRecord();
}

void Kb901xSession::setCableOneToOne(bool oneToOne) {
    State& s = *state_;
    s.selection.oneToOne = oneToOne;
    if (s.selection.cable && s.selection.motherboard) s.KB90_ParseMbRecord();
}

void Kb901xSession::applyRouting() {
    State* s = state_.get();
    s->core.press("apply", [s, choice = s->selection] { s->SpeedButton1Click(choice); });
}

bool Kb901xSession::startRead(ReadKind kind, FileChoice file) {
    State* s = state_.get();
    return flow::startRead(s->core, kind, std::move(file),
                           [s] { ReadPress{*s}.KB901X_READClick(); });
}

bool Kb901xSession::startWrite(FileChoice file) {
    State* s = state_.get();
    return s->core.press("write", std::move(file), [s] {
        WritePress{*s, {}, {}}.KB901X_WRITEClick();
    });
}

void Kb901xSession::ComboBox_KB901XSelect(const std::string& motherboardText) {
    selectMotherboard(motherboardText);
}
void Kb901xSession::ComboBox_KB901X_FFCSelect(const std::string& cableText) {
    selectCable(cableText);
}
void Kb901xSession::CheckBox_KB901XClick(bool ticked) { setCableOneToOne(ticked); }
void Kb901xSession::SpeedButton1Click() { applyRouting(); }
void Kb901xSession::KB901X_READClick() { startRead(ReadKind::Once, FileChoice::ask()); }
void Kb901xSession::KB901X_WRITEClick() { startWrite(FileChoice::ask()); }

void Kb901xSession::EXIT_KB901XClick() {
    // While a press runs EXIT does nothing: the close box stops it first.
    if (!busy()) state_->EXIT_KB901XClick();
}

bool Kb901xSession::busy() const { return state_->core.pressRunning(); }

bool Kb901xSession::routingApplied() const { return state_->applied.load(); }

}  // namespace zjig

namespace zjig::kb901x_form {
std::unique_ptr<ModeSession> makeSession(const ModeContext& context) {
    return std::make_unique<Kb901xSession>(context);
}
}  // namespace zjig::kb901x_form
