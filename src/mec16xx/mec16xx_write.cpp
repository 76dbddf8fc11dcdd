// SPDX-License-Identifier: GPL-3.0-or-later
// "Write FLASH MEC16": the image read whole and checked, the main flash
// erased first ("Erase before write"), the chunks programmed, then the flash
// read back and compared ("Verify after write").
#include <algorithm>
#include <array>
#include <vector>

#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_compare.h"
#include "mec16xx/mec16xx_controls.h"
#include "mec16xx/mec16xx_press.h"

namespace zjig::mec16xx {

namespace {

constexpr FinishLines kFinishWrite = {"Потеряна связь с MEC16 (W104).",
                                      "Потеряна связь с MEC16 (W105).",
                                      "Потеряна связь с MEC16 (W106)"};
constexpr FinishLines kFinishVerify = {"Потеряна связь с MEC16 (V104).",
                                       "Потеряна связь с MEC16 (V105).",
                                       "Потеряна связь с MEC16 (V106)"};
constexpr const char* kWriteInterrupted = "Операция записи прервана";

FileDialogSpec openDialogSpec() {
    return openFileDialog(kOpenDialog, "Укажите файл за заливки.",
                          "BIN файл MEC16 (*.bin)|*.bin|Другие|*.*");
}

using Chunk = std::array<uint8_t, kChunkSize>;

class FlashWrite {
  public:
    explicit FlashWrite(MecPress& press) : p(press) {}

    void BitBtn_MEC16_WRITEClick() {
        p.begin();
        p.choices.userBreak = false;
        erasedFirst_ = p.choices.eraseBeforeWrite;
        verify_ = p.choices.verifyAfterWrite;
        p.ui.setColor(kGauge, kRed);
        p.ui.setGaugeProgress(kGauge, 0);
        p.ui.setGaugeMax(kGauge, kWriteGaugeMax);
        if (!p.connect()) return;

        const auto path = p.core.chooseFile(openDialogSpec());
        if (!path) {
            p.say(kWriteInterrupted);
            refused();
            return p.core.refuse("no file chosen");
        }
        // The file is read whole and checked before anything on the
        // controller changes.
        LoadedFile loaded;
        if (const std::string problem = loadImage(*path, kMainSize, loaded); !problem.empty()) {
            p.say("Ошибка открытия файла");
            p.ui.messageBox(MessageKind::Error,
                            "Ошибка открытия файла\n" + fileProblem(*path, problem));
            refused();
            return p.core.refuse(fileProblem(*path, problem));
        }
        if (!p.core.confirmImageSize(*path, loaded, kMainSize, kPadByte)) {
            p.say(kWriteInterrupted);
            return refused();
        }
        image_ = std::move(loaded.bytes);
        imagePath_ = *path;

        if (erasedFirst_) {
            p.timeLine(kTimeRu);
            const bool erased = eraseSteps(p, false);
            // The JTAG lines are let go as after an erase of its own; the
            // write takes them again.
            p.sendBare(kCmdRelease);
            if (!erased) {
                p.say(kWriteInterrupted);
                return startEnd();
            }
        }

        p.timeLine(kTimeRu);
        p.say("Записываем в файл: ");
        p.say(*path);
        // Writing the INFO area is not offered (its check box stays
        // disabled): the write is always of the main area.
        p.say("Выбрана запись только MAIN блока");
        p.say("Начали запись MEC16 main block ...");

        // A short ID is only reported here; one that is all 0xFF (or never
        // came) stops the write.
        if (p.readIdSecondGeneration() < kIdBytes) p.say(kShortId);
        p.say("Получен ID от MEC16 -> " + p.idText());
        if (idAbsent(p.id)) {
            p.say("Неверный ID. Операция прервана!");
            p.failed(kStepIdRead, "no controller answers: its ID reads " + p.idText() +
                                      " (check the wiring and the board's power)");
            return startFailed();
        }
        const auto status = readRegister(p.mec, kRegStatus);
        if (!status) {
            p.say("Потеряна связь с MEC16 (TW001)");
            p.lostAt(status.error(), "TW001");
            return startFailed();
        }
        if (p.protectionRefuses(status->statusByte)) {
            p.say("--> Команда записи отменена (nFWP или BOOT_LOCK)");
            return startFailed();
        }
        if (!p.writeRegisters({{kRegEnable, kEnableOn, "Записали в регистр FF3910h 1",
                                "Потеряна связь с MEC16 (W100)"},
                               {kRegMode, kModeProgram, "Записали в регистр FF3908h 106h",
                                "Потеряна связь с MEC16 (W101)"},
                               {kRegAddress, kProgramFromStart, "Записали в регистр FF3904h 0",
                                "Потеряна связь с MEC16 (W101A)"}}))
            return startFailed();
        // EXIT before the first chunk: nothing has been programmed yet.
        if (p.stopRequested()) {
            p.say(kWriteInterrupted);
            p.stoppedAt("Write start");
            return startFailed();
        }
        if (const Done started = p.chip.startWrite(); !started) {
            p.lostAt(started.error());
            return startFailed();
        }
        p.core.mapBegin(imagePath_);
        writeChunks();
    }

  private:
    // Before anything on the controller changed: the failure signal, the
    // link let go.
    void refused() {
        p.resultByte(false);
        p.say(kCloseRu);
        p.core.closeLink();
    }

    void startFailed() {
        p.resultByte(false);
        p.sendBare(kCmdRelease);
        startEnd();
    }

    void startEnd() {
        p.say(kCloseRu);
        p.core.closeLink();
        p.timeLine(kTimeRu);
        p.say("");
        p.settle();
    }

    // The chunks, 'W' already sent: the whole ones, then the padded last
    // one of a file shorter than the main area. A stop is looked at between
    // chunks; a chunk whose 'W' or 'N' is out is sent and answered first, so
    // the closing bytes never land in the middle of one.
    void writeChunks() {
        const bool shortFile = image_.size() < kMainSize;
        const size_t whole = shortFile ? image_.size() / kChunkSize * kChunkSize : kMainSize;
        if (whole > 0) {
            const Done written = p.chip.write(
                0, image_.data(), whole, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                    p.core.mapPassed(offset, bytes, n);
                    p.ui.setGaugeProgress(kGauge, (kWriteGaugeMax / kChunkCount) *
                                                      static_cast<int>((offset + n) / kChunkSize));
                    return true;
                });
            if (!written)
                return p.chip.stopped() ? stopped(written.error().step)
                                        : chunkLost(written.error());
            if (p.stopRequested())
                return stopped(
                    blockStep("Chunk", static_cast<int>(whole / kChunkSize), kChunkCount));
        }
        if (!shortFile) return complete();
        shortFileEnd(static_cast<int>(whole / kChunkSize) + 1);
    }

    // A chunk not programmed, or the JIG silent: the write stops where it is.
    void chunkLost(const StepError& why) {
        constexpr const char* kLostChunk = "Потеряна связь с MEC16 (W103)";
        if (why.fault != Fault::Refused) p.say(why.text());
        p.say(kLostChunk);
        if (why.fault == Fault::Refused)
            p.failed(why.step, "the chunk was not programmed: the programmer answered " +
                                   upperHex(why.refusedByte, 2) + "h (W103)");
        else
            p.lostAt(why, "W103");
        p.chip.endWrite();
        if (p.mec.jig3) p.MEC16_Step(JtagStep::SpiOn);
        p.MEC16_Indicate(false);
        finish(false);
    }

    // EXIT (or a stop) between chunks: the stream ends, the controller is
    // put back and the failure signalled.
    void stopped(const std::string& step) {
        p.chip.endWrite();
        p.say("User break write ...");
        p.stoppedAt(step);
        p.finishRegisters(kFinishWrite);
        p.MEC16_Indicate(false);
        p.MEC16_Release();
        finish(true);
    }

    // The file ended before the main area: its last chunk goes out padded
    // (all FF when the file ends on a chunk's edge) and the write ends there.
    void shortFileEnd(int number) {
        Chunk chunk;
        chunk.fill(kPadByte);
        const size_t at = static_cast<size_t>(number - 1) * kChunkSize;
        std::copy(image_.begin() + static_cast<std::ptrdiff_t>(at), image_.end(), chunk.begin());
        bool warned = false;
        const Done programmed = p.chip.writeLastChunk(chunk.data(), [&] {
            warned = true;
            p.say("-> Предупреждение!");
            p.say("-> Записываемый файл короче!");
        });
        // Not ready for the chunk: as any chunk.
        if (!warned) return chunkLost(programmed.error());
        const std::string step = blockStep("Chunk", number, kChunkCount);
        // A last chunk that was not programmed is a failed write, whatever
        // the rest of the end does.
        if (!programmed) {
            constexpr const char* kLostLast = "Потеряна связь с MEC16 (W102)";
            if (programmed.fault() != Fault::Refused) p.say(programmed.error().text());
            p.say(kLostLast);
            if (programmed.fault() == Fault::Refused)
                p.failed(step, "the last chunk was not programmed: the programmer answered " +
                                   upperHex(programmed.error().refusedByte, 2) + "h (W102)");
            else
                p.lostAt(programmed.error(), "W102");
        }
        p.chip.endWrite();
        p.finishRegisters(kFinishWrite);
        const bool verified =
            !programmed || !verify_ || verifyFlash(static_cast<size_t>(number) * kChunkSize);
        if (p.mec.jig3) p.MEC16_Step(JtagStep::SpiOn);
        p.MEC16_Indicate(programmed && verified);
        finish(false);
    }

    void complete() {
        p.chip.endWrite();
        p.say("Write FLASH complete.");
        p.finishRegisters(kFinishWrite);
        const bool verified = !verify_ || verifyFlash(kMainSize);
        p.MEC16_Indicate(verified);
        p.MEC16_Release();
        finish(true);
    }

    void finish(bool closeLine) {
        if (closeLine) p.say(kCloseEn);
        p.core.closeLink();
        p.timeLine(kTimeEn);
        p.say("");
        p.settle();
    }

    // The flash read back as the read streams it, as far as the write went,
    // and compared with what was written: the image and the FF that padded
    // its last chunk. True when the two are equal.
    bool verifyFlash(size_t written) {
        p.say("Verify FLASH ...");
        p.ui.setColor(kGauge, kGreen);
        p.ui.setGaugeProgress(kGauge, 0);
        p.ui.setGaugeMax(kGauge, kReadGaugeMax);
        if (!p.writeRegisters(
                {{kRegEnable, kEnableOn, "Write to reg FF3910h 1", "Потеряна связь с MEC16 (V100)"},
                 {kRegMode, kModeRead, "Write to reg FF3908h 105h",
                  "Потеряна связь с MEC16 (V101)"}}))
            return false;
        if (const Done started = p.chip.startRead(0, kStepVerify); !started) {
            p.lostAt(started.error());
            return false;
        }
        const size_t blocks = (written + kBlockSize - 1) / kBlockSize;
        p.core.mapBegin(imagePath_);
        std::vector<uint8_t> flash;
        flash.reserve(blocks * kBlockSize);
        const Done read = p.chip.readBack(
            blocks * kBlockSize, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                flash.insert(flash.end(), bytes, bytes + n);
                p.core.mapPassed(offset, bytes, n);
                p.ui.setGaugeProgress(kGauge, (kReadGaugeMax / kMainBlocks) *
                                                  static_cast<int>((offset + n) / kBlockSize));
                return true;
            });
        if (p.chip.stopped()) {
            p.chip.abortRead();
            p.say("User break verify ...");
            p.stoppedAt(read.error().step);
            p.finishRegisters(kFinishVerify);
            return false;
        }
        if (!read) {
            // The stream stops; as after a read's lost block, the registers
            // are left as they are.
            p.chip.abortRead();
            const StepError& e = read.error();
            if (e.fault == Fault::Refused) {
                p.failed(e.step, "the block came with status " + upperHex(e.refusedByte, 2) +
                                     "h: the programmer lost the controller (V103)");
            } else {
                p.say(e.text());
                p.lostAt(e, "V103");
            }
            if (!p.stopRequested()) p.say("Lost communication with MEC (V103).");
            return false;
        }
        (void)p.chip.endRead();  // 'X' has no answer
        p.finishRegisters(kFinishVerify);

        std::vector<uint8_t> expected(written, kPadByte);
        std::copy_n(image_.begin(), std::min(image_.size(), written), expected.begin());
        flash.resize(written);
        const auto difference = compareImages(expected, flash, kBlockSize);
        if (!difference) {
            p.say("Verify FLASH complete: the flash equals the file.");
            return true;
        }
        p.core.mapDiffers(*difference, kBlockSize);
        p.say("Verify FLASH error: the flash " + differenceText(*difference));
        std::string reason = "the flash " + differenceText(*difference) + " from the image";
        if (!erasedFirst_)
            reason +=
                "; it was not erased before the write: erase it first (zjig mec write --erase, "
                "or tick \"Erase before write\")";
        p.failed("verify", reason);
        return false;
    }

    MecPress& p;
    std::vector<uint8_t> image_;
    std::string imagePath_;
    bool erasedFirst_ = false;
    bool verify_ = false;
};

}  // namespace

void writeFlash(MecPress& press) { FlashWrite(press).BitBtn_MEC16_WRITEClick(); }

}  // namespace zjig::mec16xx
