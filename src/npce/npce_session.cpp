// SPDX-License-Identifier: GPL-3.0-or-later
#include "npce/npce_session.h"

#include <functional>
#include <optional>
#include <vector>

#include "base/clock_text.h"
#include "base/display_text.h"
#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_compare.h"
#include "flow/read_press.h"
#include "flow/read_to_file.h"
#include "jiglink/identity.h"
#include "npce/npce_commands.h"
#include "npce/npce_controls.h"
#include "npce/npce_driver.h"

namespace zjig {

using namespace npce;

namespace {

// Memo lines and dialogs used on more than one path.
constexpr const char* kTimePrefix = "Current time  ";
constexpr const char* kCorrupted = "ERROR timeout. Corrupted data !? ";
constexpr const char* kLostChip = "** Lost contact with the chip or ERROR timeout **";
constexpr const char* kWriteFailed = "** ERROR write or ERROR timeout **";
constexpr const char* kCreateFileError = "Ошибка создания файла.";
constexpr const char* kOpenFileError = "Ошибка открытия файла.";

// The gauge moves by this much per read block, and by half of it per chunk.
constexpr int kGaugePerChunk = kGaugeMax / kChunkCount;
constexpr int kGaugePerBlock = 2 * kGaugePerChunk;

FileDialogSpec saveDialogSpec() {
    FileDialogSpec spec =
        dumpSaveDialog(kSaveDialog, "Save file", "BIN file NPCE (*.bin)|*.bin", "NPCE_");
    // A read starts only once the flash has answered with this ID.
    spec.chipId = "EF4012";
    return spec;
}

FileDialogSpec openDialogSpec() {
    return openFileDialog(kOpenDialog, "Read file", "BIN file NPCE (*.bin)|*.bin|other|*.*");
}

// "00h" as the reasons show a byte.
std::string byteText(uint8_t b) { return upperHex(b, 2) + "h"; }

}  // namespace

struct NpceSession::State {
    explicit State(const ModeContext& context)
        : core(context, modeById("npce"), kTransferBufferSize), ui(core.ui), link(core.link) {}

    SessionCore core;
    UiPort& ui;
    JigLink& link;

    // The running press's own; the window thread never touches them.
    std::string identity;
    std::string imagePath;  // the image a write or verify shows in the map
    std::optional<NpceDriver> chip;

    // ------------------------------------------------------------------
    void say(const std::string& line) { ui.appendLine(kMemo, line); }
    void timeLine() { say(kTimePrefix + dateTimeText()); }

    bool connect() {
        if (!core.connect(identity)) return false;
        chip.emplace(link, contains(identity, kIdJig3),
                     std::chrono::milliseconds(core.mode.connect.readMs));
        // The answer to a closing byte that did not come is one memo line;
        // a JIG already silent, or an operation stopping, was only given a
        // short wait for it, and the line says no more than that.
        chip->onClosingProblem = [this](const StepError& e, bool brief) {
            say(brief ? e.step + ": no answer from the programmer" : e.text());
        };
        return true;
    }

    // 'I' after success, 'O' after failure.
    void NPCE_SendEndByte(uint8_t byte) { chip->close(byte == kResultOk); }
    void closeRead() { chip->abortRead(); }
    void closeWrite() { chip->abortWrite(); }

    void enableButtons() {
        ui.setEnabled(kWriteButton, true);
        ui.setEnabled(kReadButton, true);
        ui.setEnabled(kExitButton, true);
    }

    // ------------------------------------------------------------------
    // Identification.

    bool NPCE_CheckChipId() {
        std::string id;
        const Done identified = chip->identify(id);
        const FlashIdReply& reply = chip->reply();
        if (reply.fault) say(reply.fault->text());
        if (identified) {
            core.job().chipId = id;
            say("Communication with NPCE installed.");
            say("ID FLASH EFh 4012h ");
            NPCE_SendEndByte(kResultOk);
            return true;
        }
        say("No connection to the NPCE! reading ID -> " + id);
        say("Check soldering NPCE or chip damaged.");
        NPCE_SendEndByte(kResultFail);
        if (reply.fault)
            core.fail(*reply.fault);
        else
            core.fail(kStepFlashId, "the flash answered " + id +
                                        ", not EF4012: check the soldering of the NPCE, or "
                                        "the chip is damaged");
        return false;
    }

    // ------------------------------------------------------------------
    // Read: 256 blocks, each on disk before the next is asked for, then '-'
    // and the result byte.

    void NPCE_READClick() {
        say("");
        if (!connect() || !NPCE_CheckChipId()) return;
        flow::ReadSteps steps;
        steps.noFile = [this] { say("Write to file is interrupted."); };
        steps.cannotCreate = [this](const std::string& problem) {
            ui.messageBox(MessageKind::Error, std::string(kCreateFileError) + "\n" + problem);
        };
        steps.starting = [this](const std::string& path) {
            say("Save the file: ");
            say(displayText(path));
            ui.setColor(kGauge, kGreen);
            ui.setGaugeProgress(kGauge, 0);
            say("Reading ...");
            ui.setEnabled(kWriteButton, false);
            ui.setEnabled(kExitButton, false);
            timeLine();
        };
        steps.passed = [this](uint64_t offset, const uint8_t*, size_t count) {
            ui.setGaugeProgress(kGauge,
                                kGaugePerBlock * static_cast<int>((offset + count) / kBlockSize));
        };
        // A block that did not come whole, or a stop: the read sequence is ended.
        steps.failed = [this](const StepError& why) {
            say(why.text());
            closeRead();
            if (why.fault != Fault::Cancelled) say(kCorrupted);
            timeLine();
            NPCE_SendEndByte(kResultFail);
        };
        steps.diskRefused = [this](const std::string& problem) {
            closeRead();
            say("Error writing file!");
            say(displayText(problem));
            timeLine();
            NPCE_SendEndByte(kResultFail);
        };
        steps.finish = [this] { return endOfRead(); };
        steps.cannotSave = [this](const std::string& problem) {
            ui.messageBox(MessageKind::Error,
                          std::string(kCreateFileError) + "\n" + displayText(problem));
        };
        flow::readToFile(core, *chip, saveDialogSpec(), steps);
        enableButtons();
    }

    // A JIG that does not answer in full has not confirmed the read.
    bool endOfRead() {
        say("Reading complete ...");
        timeLine();
        const Done end = chip->endRead();
        if (end) {
            NPCE_SendEndByte(kResultOk);
            return true;
        }
        const StepError& e = end.error();
        if (e.fault == Fault::Refused) {
            say(kCorrupted);
            NPCE_SendEndByte(kResultFail);
            core.fail(kStepReadEnd, "the JIG ran into a time-out during the read (it answered " +
                                        byteText(e.refusedByte) +
                                        "): the blocks cannot be trusted");
            return false;
        }
        say(e.text());
        if (e.fault != Fault::Cancelled) say(kCorrupted);
        NPCE_SendEndByte(kResultFail);
        core.fail(e);
        return false;
    }

    // ------------------------------------------------------------------
    // Write and verify.

    void NPCE_WRITEClick() {
        say("");
        if (!connect() || !NPCE_CheckChipId()) return;
        const auto path = core.chooseFile(openDialogSpec());
        if (!path) {
            say("Write operation is interrupted.");
            return core.refuse("no file chosen");
        }
        // The file is read whole and checked before the erase.
        std::vector<uint8_t> image;
        if (!loadWriteImage(*path, image)) return;
        say("Write to NPCE file:");
        say(displayText(*path));

        ui.setColor(kGauge, kRed);
        ui.setGaugeProgress(kGauge, 0);
        timeLine();
        say("Erase ...");
        ui.setEnabled(kReadButton, false);
        ui.setEnabled(kExitButton, false);

        if (Done erased = chip->erase(); !erased) {
            const StepError& e = erased.error();
            if (e.fault != Fault::Refused) say(e.text());
            if (e.fault != Fault::Cancelled) say(kLostChip);
            if (e.fault == Fault::Refused)
                core.fail(kStepErase, "the JIG could not erase the flash (it answered " +
                                          byteText(e.refusedByte) +
                                          "): check the soldering of the NPCE and its power");
            else
                core.fail(e);
            return endBeforeChunks();
        }
        say("Check clear data ...");
        if (Done clear = chip->blankCheck(); !clear) {
            const StepError& e = clear.error();
            if (e.fault == Fault::Refused) {
                say("** Data not clear !**");
                core.fail(kStepCheckClear,
                          "the flash does not read blank after the erase (the "
                          "JIG answered " +
                              byteText(e.refusedByte) + ")");
            } else {
                say(e.text());
                if (e.fault != Fault::Cancelled) say(kLostChip);
                core.fail(e);
            }
            return endBeforeChunks();
        }
        say("All data is clear!");
        say("Write ...");
        imagePath = *path;
        core.mapBegin(imagePath);
        writeChunks(image);
        core.closeLink();
        enableButtons();
    }

    // The image to write: the file's first 131072 bytes, FFh past its end.
    // A file that cannot be read, or an empty one, is refused; any other
    // size is asked about first.
    bool loadWriteImage(const std::string& path, std::vector<uint8_t>& image) {
        LoadedFile loaded;
        if (const std::string problem = loadImage(path, kFlashSize, loaded); !problem.empty()) {
            ui.messageBox(MessageKind::Error,
                          std::string(kOpenFileError) + "\n" + fileProblem(path, problem));
            core.refuse(fileProblem(path, problem));
            return false;
        }
        if (!core.confirmImageSize(path, loaded, kFlashSize, kPadByte)) {
            say("Write operation is interrupted.");
            return false;
        }
        image = std::move(loaded.bytes);
        image.resize(kFlashSize, kPadByte);
        return true;
    }

    // The erase or the blank check failed: no chunk was sent.
    void endBeforeChunks() {
        timeLine();
        NPCE_SendEndByte(kResultFail);
        core.closeLink();
        enableButtons();
    }

    // The Part's worker for a write: 512 chunks, then the verify.
    void writeChunks(const std::vector<uint8_t>& image) {
        const Done written = chip->write(
            0, image.data(), image.size(), [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                core.mapPassed(offset, bytes, n);
                ui.setGaugeProgress(kGauge,
                                    kGaugePerChunk * static_cast<int>((offset + n) / kChunkSize));
                return true;
            });
        if (written) return verify(image);
        const StepError& e = written.error();
        if (e.fault != Fault::Refused) return writeBroken(e);
        if (chip->notWritten()) {
            closeWrite();
            say(kWriteFailed);
            timeLine();
            return core.fail(e.step,
                             "the JIG could not write the chunk (it answered 00h): "
                             "the flash is partly written");
        }
        say("** HOST/M88 Protocol ERROR **");
        timeLine();
        core.fail(e.step, "the JIG was not ready for the chunk (it answered " +
                              byteText(e.refusedByte) + ", not '*'): the flash is partly written");
    }

    // The JIG stayed silent, or the operation is being stopped: the write
    // sequence is ended. A stop also tells the JIG that the operation failed.
    void writeBroken(const StepError& why) {
        say(why.text());
        closeWrite();
        if (why.fault == Fault::Cancelled) {
            timeLine();
            NPCE_SendEndByte(kResultFail);
        } else {
            say(kWriteFailed);
            timeLine();
        }
        core.fail(why);
    }

    // The whole flash is read back and compared with the image; reading
    // stops at the first block that differs.
    void verify(const std::vector<uint8_t>& image) {
        // Its answer is not looked at: the verify shows what was written.
        if (Done ended = chip->endWrite(); !ended) say(ended.error().text());
        if (link.cancelled()) {
            NPCE_SendEndByte(kResultFail);
            timeLine();
            return core.stopped(kStepWriteEnd);
        }
        say("Verify ...");
        ui.setColor(kGauge, kYellow);
        ui.setGaugeProgress(kGauge, 0);
        // Where the flash was found to differ, as the outcome names it.
        std::optional<std::pair<std::string, std::string>> difference;
        core.mapBegin(imagePath);
        int passed = 0;  // the blocks taken whole
        const Done read = chip->readBack(kFlashSize, [&](uint64_t offset, const uint8_t* bytes,
                                                         size_t n) {
            const int block = passed = static_cast<int>(offset / kBlockSize) + 1;
            if (auto d = compareImages(bytes, n, image.data() + offset, kBlockSize, kBlockSize)) {
                d->firstAddress += offset;
                core.mapDiffers(d->firstAddress, 1);
                difference.emplace(verifyStep(block),
                                   "the flash " + differenceText(*d) +
                                       " of this block (the verify stops at the first "
                                       "block that differs)");
            } else {
                core.mapPassed(offset, bytes, n);
            }
            ui.setGaugeProgress(kGauge, kGaugePerBlock * block);
            return !difference;
        });
        if (!read) {
            const StepError& e = read.error();
            const bool cameShort =
                e.fault == Fault::LinkError && e.received > 0 && e.received < kBlockSize;
            if (!cameShort) return verifyBroken(e);
            say("Принято не 512 байт  " + std::to_string(e.received));
            // The block after the last one taken whole came short.
            const size_t offset = static_cast<size_t>(passed) * kBlockSize;
            core.mapDiffers(offset, kBlockSize);
            // A short block is no proof that the flash holds the image.
            difference.emplace(e.step, "the block came short (" + std::to_string(e.received) +
                                           " of " + std::to_string(kBlockSize) +
                                           " bytes): nothing proves the flash holds the image");
            ui.setGaugeProgress(kGauge, kGaugePerBlock * (passed + 1));
        }
        const auto end = chip->endReadStatus();
        if (!end || *end != kStatusDone) {
            if (!end) say(end.error().text());
            if (end || end.fault() != Fault::Cancelled) say(kCorrupted);
            NPCE_SendEndByte(kResultFail);
            if (!end)
                core.fail(end.error());
            else
                core.fail(kStepReadEnd,
                          "the JIG ran into a time-out during the verify (it "
                          "answered " +
                              byteText(*end) + ")");
        } else if (!difference) {
            say("Nuvoton chip is programmed succesfully!");
            NPCE_SendEndByte(kResultOk);
            core.succeed();
        } else {
            say("*** Data is written incorrectly ***");
            NPCE_SendEndByte(kResultFail);
            core.fail(difference->first, difference->second);
        }
        timeLine();
    }

    // A verification block that did not come whole: the read sequence is ended.
    void verifyBroken(const StepError& why) {
        say(why.text());
        closeRead();
        if (why.fault != Fault::Cancelled) say(kCorrupted);
        NPCE_SendEndByte(kResultFail);
        timeLine();
        core.fail(why);
    }

    // ------------------------------------------------------------------

    void FormCreate() { ui.setGaugeMax(kGauge, kGaugeMax); }

    void EXIT_NPCEClick() {
        ui.showWindow(kMainWindow);
        ui.hideWindow(kWindow);
    }
};

NpceSession::NpceSession(const ModeContext& context) : state_(std::make_unique<State>(context)) {}

NpceSession::~NpceSession() { shutdown(); }

SessionCore& NpceSession::core() const { return state_->core; }

void NpceSession::FormCreate() { state_->FormCreate(); }
void NpceSession::NPCE_READClick() { startRead(ReadKind::Once, FileChoice::ask()); }
void NpceSession::NPCE_WRITEClick() { startWrite(FileChoice::ask()); }

bool NpceSession::startRead(ReadKind kind, FileChoice file) {
    return flow::startRead(state_->core, kind, std::move(file),
                           [s = state_.get()] { s->NPCE_READClick(); });
}
bool NpceSession::startWrite(FileChoice file) {
    return state_->core.press("write", std::move(file),
                              [s = state_.get()] { s->NPCE_WRITEClick(); });
}
void NpceSession::EXIT_NPCEClick() {
    // The window disables EXIT while a press runs; its close box stops the
    // press first.
    if (!busy()) state_->EXIT_NPCEClick();
}

bool NpceSession::busy() const { return state_->core.pressRunning(); }

}  // namespace zjig

namespace zjig::npce {
std::unique_ptr<ModeSession> makeSession(const ModeContext& context) {
    return std::make_unique<NpceSession>(context);
}
}  // namespace zjig::npce
