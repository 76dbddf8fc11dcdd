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
#include "jiglink/identity.h"
#include "npce/npce_commands.h"
#include "npce/npce_controls.h"
#include "npce/npce_protocol.h"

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
    std::optional<Protocol> wire;

    // ------------------------------------------------------------------
    void say(const std::string& line) { ui.appendLine(kMemo, line); }
    void timeLine() { say(kTimePrefix + dateTimeText()); }

    bool connect() {
        if (!core.connect(identity)) return false;
        wire.emplace(link, contains(identity, kIdJig3),
                     std::chrono::milliseconds(core.mode.connect.readMs));
        return true;
    }

    // The answer to a closing byte that did not come is one memo line; a
    // JIG already silent, or an operation stopping, was only given a short
    // wait for it, and the line says no more than that.
    void closing(const std::function<Done()>& send) {
        const bool shortWait = wire->closingWaitIsShort();
        const Done answered = send();
        if (answered) return;
        const StepError& e = answered.error();
        say(shortWait ? e.step + ": no answer from the programmer" : e.text());
    }
    // 'I' after success, 'O' after failure; the JIG's one-byte answer is
    // taken but not looked at.
    void NPCE_SendEndByte(uint8_t byte) {
        closing([&] { return wire->sendResult(byte); });
    }
    void closeRead() {
        closing([&] { return wire->closeRead(); });
    }
    void closeWrite() {
        closing([&] { return wire->closeWrite(); });
    }

    // A stop seen between two blocks: the first block not done is named.
    StepError stoppedBefore(const std::string& step) const {
        return link.stepError(step, WaitResult::Cancelled, kAnswerWait);
    }

    void enableButtons() {
        ui.setEnabled(kWriteButton, true);
        ui.setEnabled(kReadButton, true);
        ui.setEnabled(kExitButton, true);
    }

    // ------------------------------------------------------------------
    // Identification.

    bool NPCE_CheckChipId() {
        const FlashIdReply reply = wire->identifyFlash();
        if (reply.fault) say(reply.fault->text());
        if (reply.accepted()) {
            say("Communication with NPCE installed.");
            say("ID FLASH EFh 4012h ");
            NPCE_SendEndByte(kResultOk);
            return true;
        }
        const std::string shown = reply.answer().shown;
        say("No connection to the NPCE! reading ID -> " + shown);
        say("Check soldering NPCE or chip damaged.");
        NPCE_SendEndByte(kResultFail);
        if (reply.fault)
            core.fail(*reply.fault);
        else
            core.fail(kStepFlashId, "the flash answered " + shown +
                                        ", not EF4012: check the soldering of the NPCE, or "
                                        "the chip is damaged");
        return false;
    }

    // ------------------------------------------------------------------
    // Read, and the verify against a file (the same exchange).

    void NPCE_READClick() {
        say("");
        if (!connect() || !NPCE_CheckChipId()) return;
        const auto path = core.chooseFile(saveDialogSpec());
        if (!path) {
            say("Write to file is interrupted.");
            return core.refuse("no file chosen");
        }
        DumpFile dump;
        if (const std::string problem = dump.open(*path); !problem.empty()) {
            ui.messageBox(MessageKind::Error, std::string(kCreateFileError) + "\n" + problem);
            return core.refuse(problem);
        }
        say("Save the file: ");
        say(displayText(*path));
        ui.setColor(kGauge, kGreen);
        ui.setGaugeProgress(kGauge, 0);
        say("Reading ...");
        ui.setEnabled(kWriteButton, false);
        ui.setEnabled(kExitButton, false);
        timeLine();
        core.mapBegin(*path);
        if (readFlash(dump)) saveDump(dump);
        enableButtons();
    }

    // The Part's worker for a read: 256 blocks, each on disk before the
    // next is asked for, then '-' and the result byte. True when every
    // block came and the JIG ended the read with 'I'.
    bool readFlash(DumpFile& dump) {
        if (Done asked = wire->askBlock(true, blockStep(1)); !asked)
            return readFailed(dump, asked.error());
        for (int block = 1;; ++block) {
            auto data = wire->takeBlock(blockStep(block));
            if (!data) return readFailed(dump, data.error());
            // Each block reaches the disk as it comes, so a dump cut short
            // keeps every block read so far.
            if (!dump.write(data->data(), data->size())) return diskRefused(dump);
            core.mapPassed(static_cast<uint64_t>(block - 1) * kBlockSize, data->data(),
                           data->size());
            ui.setGaugeProgress(kGauge, kGaugePerBlock * block);
            if (block == kBlockCount) return endOfRead(dump);
            // A stop between two blocks ends the read before the next is asked for.
            if (link.cancelled()) return readFailed(dump, stoppedBefore(blockStep(block + 1)));
            if (Done asked = wire->askBlock(false, blockStep(block + 1)); !asked)
                return readFailed(dump, asked.error());
        }
    }

    bool endOfRead(DumpFile& dump) {
        say("Reading complete ...");
        timeLine();
        // A JIG that does not answer in full has not confirmed the read.
        const auto end = wire->endRead();
        if (!end) {
            say(end.error().text());
            if (end.fault() != Fault::Cancelled) say(kCorrupted);
            NPCE_SendEndByte(kResultFail);
            core.fail(end.error());
            return readEnded(dump);
        }
        if (*end == kEndTimedOut) {
            say(kCorrupted);
            NPCE_SendEndByte(kResultFail);
            core.fail(kStepReadEnd, "the JIG ran into a time-out during the read (it answered " +
                                        byteText(*end) + "): the blocks cannot be trusted");
            return readEnded(dump);
        }
        NPCE_SendEndByte(kResultOk);
        core.closeLink();
        return true;
    }

    // A block that did not come whole, or a stop: the read sequence is ended.
    bool readFailed(DumpFile& dump, const StepError& why) {
        say(why.text());
        closeRead();
        if (why.fault != Fault::Cancelled) say(kCorrupted);
        timeLine();
        NPCE_SendEndByte(kResultFail);
        core.fail(why);
        return readEnded(dump);
    }

    bool diskRefused(DumpFile& dump) {
        closeRead();
        const std::string problem = fileProblem(dump.partPath(), dump.lastError());
        say("Error writing file!");
        say(displayText(problem));
        timeLine();
        NPCE_SendEndByte(kResultFail);
        core.fail("saving the dump", problem);
        return readEnded(dump);
    }

    // A read that did not finish: the JIG is let go first, then the dump
    // keeps its blocks in its part file and says where they are.
    bool readEnded(DumpFile& dump) {
        core.closeLink();
        core.abandonDump(dump);
        return false;
    }

    // A read that succeeded replaces FILE.
    void saveDump(DumpFile& dump) {
        const std::string problem = dump.commit();
        if (problem.empty()) {
            core.checkSavedDump(dump.path());
            return core.succeed();
        }
        ui.messageBox(MessageKind::Error,
                      std::string(kCreateFileError) + "\n" + displayText(problem));
        core.fail("saving the dump", problem);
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

        if (Done erased = wire->erase(); !erased) {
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
        if (Done clear = wire->checkClear(); !clear) {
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
        for (int chunk = 1;; ++chunk) {
            const std::string step = chunkStep(chunk);
            const auto ready = wire->askChunk(chunk == 1, step);
            if (!ready) return writeBroken(ready.error());
            if (*ready != kChunkReady) {
                say("** HOST/M88 Protocol ERROR **");
                timeLine();
                return core.fail(step, "the JIG was not ready for the chunk (it answered " +
                                           byteText(*ready) +
                                           ", not '*'): the flash is partly written");
            }
            const size_t offset = static_cast<size_t>(chunk - 1) * kChunkSize;
            if (Done sent = wire->sendChunk(image.data() + offset, step); !sent)
                return writeBroken(sent.error());
            core.mapPassed(offset, image.data() + offset, kChunkSize);
            ui.setGaugeProgress(kGauge, kGaugePerChunk * chunk);
            const auto result = wire->takeChunkResult(step);
            if (!result) return writeBroken(result.error());
            if (*result == kChunkFailed) {
                closeWrite();
                say(kWriteFailed);
                timeLine();
                return core.fail(step,
                                 "the JIG could not write the chunk (it answered 00h): "
                                 "the flash is partly written");
            }
            if (chunk == kChunkCount) return verify(image);
            // A stop between two chunks ends the write before the next 'w'.
            if (link.cancelled()) return writeBroken(stoppedBefore(chunkStep(chunk + 1)));
        }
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
        if (Done ended = wire->endWrite(); !ended) say(ended.error().text());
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
        int block = 0;
        if (Done asked = wire->askBlock(true, verifyStep(1)); !asked)
            return verifyBroken(asked.error());
        while (block < kBlockCount) {
            const std::string step = verifyStep(block + 1);
            const size_t offset = static_cast<size_t>(block) * kBlockSize;
            auto data = wire->takeBlock(step);
            if (data) {
                if (auto d = compareImages(data->data(), data->size(), image.data() + offset,
                                           kBlockSize, kBlockSize)) {
                    d->firstAddress += offset;
                    core.mapDiffers(d->firstAddress, 1);
                    difference.emplace(step, "the flash " + differenceText(*d) +
                                                 " of this block (the verify stops at the first "
                                                 "block that differs)");
                } else {
                    core.mapPassed(offset, data->data(), data->size());
                }
            } else {
                const StepError& e = data.error();
                const bool cameShort =
                    e.fault == Fault::LinkError && e.received > 0 && e.received < kBlockSize;
                if (!cameShort) return verifyBroken(e);
                say("Принято не 512 байт  " + std::to_string(e.received));
                core.mapDiffers(offset, kBlockSize);
                // A short block is no proof that the flash holds the image.
                difference.emplace(step, "the block came short (" + std::to_string(e.received) +
                                             " of " + std::to_string(kBlockSize) +
                                             " bytes): nothing proves the flash holds the image");
            }
            ++block;
            ui.setGaugeProgress(kGauge, kGaugePerBlock * block);
            if (difference || block == kBlockCount) break;
            if (link.cancelled()) return verifyBroken(stoppedBefore(verifyStep(block + 1)));
            if (Done asked = wire->askBlock(false, verifyStep(block + 1)); !asked)
                return verifyBroken(asked.error());
        }
        const auto end = wire->endRead();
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
