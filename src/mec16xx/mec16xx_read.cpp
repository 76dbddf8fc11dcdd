// SPDX-License-Identifier: GPL-3.0-or-later
// "Read FLASH MEC ": the controller prepared by its registers, the main area
// streamed block by block into the dump, then the INFO area on request.
#include "base/files.h"
#include "base/hex_text.h"
#include "mec16xx/mec16xx_controls.h"
#include "mec16xx/mec16xx_press.h"

namespace zjig::mec16xx {

namespace {

constexpr FinishLines kFinishAfterBreak = {"Потеряна связь с MEC16 (P100).",
                                           "Потеряна связь с MEC16 (P101).",
                                           "Потеряна связь с MEC16 (P102)"};
constexpr FinishLines kFinishMainOnly = {"Потеряна связь с MEC16 (P104).",
                                         "Потеряна связь с MEC16 (P105).",
                                         "Потеряна связь с MEC16 (P106)"};
constexpr FinishLines kFinishAfterInfo = {"Потеряна связь с MEC16 (P110).",
                                          "Потеряна связь с MEC16 (P111).",
                                          "Потеряна связь с MEC16 (P112)"};
constexpr const char* kLostMain = "Lost communication with MEC (P103).";
constexpr const char* kLostInfo = "Lost communication with MEC (P109).";

FileDialogSpec saveDialogSpec() {
    return dumpSaveDialog(kSaveDialog, "Укажите имя файла для сохранения.",
                          "BIN файл MEC16 (*.bin)|*.bin", "Noname");
}

class FlashRead {
  public:
    explicit FlashRead(MecPress& press) : p(press) {}

    void BitBtn_RD_MEC16Click() {
        p.begin();
        p.choices.userBreak = false;
        p.choices.readingInfo = false;
        p.ui.setColor(kGauge, kGreen);
        p.ui.setGaugeProgress(kGauge, 0);
        p.ui.setGaugeMax(kGauge, kReadGaugeMax);
        if (!p.connect()) return;

        const auto path = p.core.chooseFile(saveDialogSpec());
        if (!path) {
            p.say("User break");
            refused();
            return p.core.refuse("no file chosen");
        }
        if (const std::string problem = dump_.open(*path); !problem.empty()) {
            p.say("Error create file");
            p.ui.messageBox(MessageKind::Error, "Error create file\n" + problem);
            refused();
            return p.core.refuse(problem);
        }
        p.timeLine(kTimeEn);
        p.say("Write to file: ");
        p.say(*path);
        const bool mainAndInfo = p.choices.readInfo;
        p.say(mainAndInfo ? "Read FLASH and INFO to file" : "Read only FLASH to file");
        p.say("Read FLASH MEC ...");

        p.MEC16_ReadId();
        p.say("ID from MEC -> " + p.idText());
        if (idAbsent(p.id)) {
            p.say("Invalid ID. Read break!");
            if (!p.stopRequested())
                p.failed(kStepIdRead, "no controller answers: its ID reads " + p.idText() +
                                          " (check the wiring and the board's power)");
            return startFailed();
        }
        if (!p.writeRegisters(
                {{kRegEnable, kEnableOn, "Write to reg FF3910h 1", "Потеряна связь с MEC (R100)"},
                 {kRegMode, kModeRead, "Write to reg FF3908h 105h",
                  "Потеряна связь с MEC (R101)"}}))
            return startFailed();
        p.core.mapBegin(*path);
        ReadThread_MEC16(mainAndInfo);
    }

  private:
    // Before the file was made: the link is let go with the failure signal.
    void refused() {
        p.MEC16_Indicate(false);
        p.say(kCloseEn);
        p.core.closeLink();
    }

    void startFailed() {
        closeDump(false);
        p.MEC16_Indicate(false);
        p.MEC16_Release();
        p.say(kCloseEn);
        p.core.closeLink();
        p.timeLine(kTimeEn);
        p.say("");
        p.settle();
    }

    // The stream: the main area, then the INFO area when asked for. The
    // read's shape is not flow::readToFile's: the controller is identified
    // and prepared only after FILE is open, the INFO blocks follow the main
    // area into the same FILE, and the link is let go before FILE is
    // replaced with its memo line between the two.
    void ReadThread_MEC16(bool mainAndInfo) {
        // Each block reaches the disk before the next is asked for, so a
        // read cut short keeps every block read so far, the failed one too.
        bool diskRefused = false;
        const auto save = [&](const uint8_t* bytes, size_t n) {
            diskRefused = !dump_.write(bytes, n);
            return !diskRefused;
        };
        const Done read =
            p.chip.read(0, kMainSize, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                if (!save(bytes, n)) return false;
                p.core.mapPassed(offset, bytes, n);
                p.ui.setGaugeProgress(kGauge, (kReadGaugeMax / kMainBlocks) *
                                                  static_cast<int>((offset + n) / kBlockSize));
                return true;
            });
        if (diskRefused) return fileWriteFailed();
        // EXIT (or a stop) ends the stream after the block in hand, before
        // its status is looked at.
        if (p.chip.stopped() || (p.stopRequested() && (read || read.fault() == Fault::Refused)))
            return userBreak(read ? blockStep("Block", kMainBlocks, kMainBlocks)
                                  : read.error().step);
        if (!read) return streamFailed(false, read.error());
        (void)p.chip.endRead();  // 'X' has no answer
        p.say("Read FLASH complete.");
        if (!mainAndInfo) {
            p.finishRegisters(kFinishMainOnly);
            p.MEC16_Indicate(true);
            p.MEC16_Release();
            return finish();
        }

        p.choices.readingInfo = true;
        // A loss here is reported and the INFO stream still asked for; its
        // blocks then tell whether the controller reads.
        p.writeRegister(
            {kRegMode, kModeFinish, "Write to reg FF3908h 100h", "Потеряна связь с MEC16 (P107)."});
        p.say("Read INFO ...");
        p.writeRegister(
            {kRegMode, kModeRead, "Write to reg FF3908h 105h", "Потеряна связь с MEC16 (P108)."});
        // The INFO area runs to its end: EXIT does not stop it.
        const Done info = p.chip.readInfo(
            [&](uint64_t, const uint8_t* bytes, size_t n) { return save(bytes, n); });
        if (diskRefused) return fileWriteFailed();
        if (!info) return streamFailed(true, info.error());
        (void)p.chip.endRead();  // 'X' has no answer
        p.say("Read INFO complete.");
        p.finishRegisters(kFinishAfterInfo);
        p.MEC16_Indicate(true);
        p.MEC16_Release();
        finish();
    }

    void userBreak(const std::string& step) {
        p.chip.abortRead();
        p.say("User break read ...");
        p.stoppedAt(step);
        p.finishRegisters(kFinishAfterBreak);
        p.MEC16_Release();
        p.MEC16_Indicate(false);
        finish();
    }

    // The stream of the main area or of INFO ended early: its start did
    // not go out, a block came with a bad status, or one did not come.
    void streamFailed(bool info, const StepError& why) {
        if (why.step == (info ? kStepReadInfo : kStepReadFlash)) {
            p.lostAt(why);
            return info ? finish() : startFailed();
        }
        if (why.fault == Fault::Refused) return blockBad(info, why.step, why.refusedByte);
        blockLost(info, why);
    }

    // The block did not come (silence, too many bytes, a broken link): the
    // stream is stopped, the registers left as they are.
    void blockLost(bool info, const StepError& why) {
        // The cause comes first: on a silent JIG the release's own steps
        // fail too, and their lines would read as the cause.
        p.say(why.text());
        const char* line = info ? kLostInfo : kLostMain;
        p.lostAt(why, codeOf(line));
        streamLost(info, p.stopRequested() ? nullptr : line);
    }

    // The block came with a bad status: the JIG lost the controller.
    void blockBad(bool info, const std::string& step, uint8_t status) {
        const char* line = info ? kLostInfo : kLostMain;
        p.failed(step, "the block came with status " + upperHex(status, 2) +
                           "h: the programmer lost the controller (" + codeOf(line) + ")");
        streamLost(info, line);
    }

    void streamLost(bool info, const char* line) {
        p.sendBare(kCmdEnd);
        if (!info) p.MEC16_Release();
        if (line) p.say(line);
        p.MEC16_Indicate(false);
        if (info) p.MEC16_Release();
        finish();
    }

    // The disk refused a block: the stream is stopped and the controller put
    // back as after a user break.
    void fileWriteFailed() {
        p.sendBare(kCmdEnd);
        p.say("Error writing file!");
        const std::string problem = fileProblem(dump_.partPath(), dump_.lastError());
        p.ui.messageBox(MessageKind::Error, "Error writing file!\n" + problem);
        p.failed("saving the dump", problem);
        p.finishRegisters(kFinishAfterBreak);
        p.MEC16_Release();
        p.MEC16_Indicate(false);
        finish();
    }

    // The common close of a read.
    void finish() {
        p.say(kCloseEn);
        p.core.closeLink();
        closeDump(!p.hasFailed() && !p.stopped());
        p.timeLine(kTimeEn);
        p.say("");
        p.settle();
    }

    // A read that succeeded replaces the file; one that failed or stopped
    // never makes or changes it, and says where the blocks read are.
    void closeDump(bool ok) {
        if (!dump_.isOpen()) return;
        const std::string path = dump_.path();
        if (!p.core.finishDump(dump_, ok, "Error create file") && ok)
            p.failed("saving the dump", "the dump could not replace " + path);
    }

    MecPress& p;
    DumpFile dump_;
};

}  // namespace

void readFlash(MecPress& press) { FlashRead(press).BitBtn_RD_MEC16Click(); }

}  // namespace zjig::mec16xx
