// SPDX-License-Identifier: GPL-3.0-or-later
#include "edid/edid_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "base/display_text.h"
#include "base/files.h"
#include "base/image_compare.h"
#include "edid/edid_commands.h"
#include "edid/edid_controls.h"
#include "edid/edid_driver.h"
#include "edid/edid_image.h"
#include "edid/edid_protocol.h"
#include "flow/read_press.h"
#include "jiglink/identity.h"

namespace zjig {

using namespace edid;

namespace {

// Memo lines and dialogs used on more than one path.
constexpr const char* kReadNoAnswer = "EEPROM does not respond, check the connection !!!";
constexpr const char* kWriteFailed = "EEPROM does not respond, or write error! WP 7 pin = '0' ?";
constexpr const char* kCreateFileError = "Ошибка создания файла.";
constexpr const char* kOpenFileError = "Ошибка открытия файла.";
// An empty file would be written as 256 x FF and wipe the panel's EDID.
constexpr const char* kEmptyFile = "The file is empty, nothing written to the EEPROM.";

FileDialogSpec saveDialogSpec() {
    return dumpSaveDialog(kSaveDialog, "Укажите имя файла для сохранения.",
                          "BIN файлы EEPROM (*.bin)|*.bin", "Noname");
}

FileDialogSpec openDialogSpec() {
    return openFileDialog(kOpenDialog, "Укажите файл за заливки.",
                          "BIN файлы EEPROM (*.bin)|*.bin|Другие|*.*");
}

}  // namespace

struct EdidSession::State {
    explicit State(const ModeContext& context)
        : core(context, modeById("edid"), kTransferBufferSize), ui(core.ui), link(core.link) {}

    SessionCore core;
    UiPort& ui;
    JigLink& link;

    // The press's own; the window thread never touches them.
    std::string identity;
    bool jig3 = false;
    std::optional<EdidDriver> chip;  // the EEPROM, once the JIG is connected
    // The check box; read by the press when its write has ended.
    std::atomic<bool> verifyAfterWrite{true};

    // ------------------------------------------------------------------
    void say(const std::string& line) { ui.appendLine(kMemo, line); }

    bool connect() {
        const bool accepted = core.connect(identity);
        jig3 = accepted && contains(identity, kIdJig3);
        if (accepted) chip.emplace(link, jig3);
        return accepted;
    }

    // The whole EEPROM read through the driver into `image`: an exchange
    // that failed, or the status the JIG ended it with.
    Done readImage(EepromImage& image) {
        return chip->read(0, kEepromSize, [&](uint64_t, const uint8_t* bytes, size_t count) {
            std::copy_n(bytes, count, image.begin());
            return true;
        });
    }

    // A third-generation JIG answers the result byte with one byte.
    void sendResult(uint8_t result) { core.sendResult(result, jig3); }

    void EDID_ShowDump(const EepromImage& image) {
        for (const std::string& line : hexViewLines(image)) say(line);
    }

    void showSummary(const EepromImage& image) {
        ui.setText(kSummaryLabel, summaryText(summarize(image)));
    }

    void fileError(const char* message, const std::string& problem) {
        ui.messageBox(MessageKind::Error, std::string(message) + "\n" + problem);
        say("");
    }

    // A fresh operation starts with an empty memo and no summary.
    void clearWindow() {
        ui.clearMemo(kMemo);
        ui.setText(kSummaryLabel, "");
    }

    // ------------------------------------------------------------------
    // Read.

    void readFailed(const StepError& why) {
        std::string line = why.text();
        // How far the JIG got tells a dead EEPROM from a link that broke off.
        if (why.fault == Fault::TimedOut)
            line += " (" + std::to_string(why.received) + " of " + std::to_string(kReceiveSize) +
                    " bytes came)";
        say(line);
        if (why.fault != Fault::Cancelled) {
            say(kReadNoAnswer);
            say("");
        }
        sendResult(kResultFail);
        core.fail(why);
    }

    void EDID_READClick() {
        clearWindow();
        if (!connect()) return;
        say("Reading EEPROM ...");
        EepromImage image{};
        const Done read = readImage(image);
        if (!read && chip->status() == EepromStatus::Ok) return readFailed(read.error());
        switch (chip->status()) {
            case EepromStatus::Error:
                say(kReadNoAnswer);
                say("");
                sendResult(kResultFail);
                return core.fail(kStepRead, "the EEPROM does not respond (status ER)");
            case EepromStatus::Other:
                // Neither success nor failure: the JIG is left as it is.
                return core.fail(kStepRead, "the programmer ended the read with an unknown status");
            case EepromStatus::Ok:
                break;
        }
        core.mapBegin({});
        core.mapPassed(0, image.data(), image.size());
        say("Reading from the EEPROM is completed successfully.");
        EDID_ShowDump(image);
        say("");
        sendResult(kResultOk);
        // The JIG is free again before the technician picks a file.
        core.closeLink();
        showSummary(image);
        saveDump(image);
    }

    // The save dialog and the file. A file the disk refused part of is
    // removed; the dump stays in the memo.
    void saveDump(const EepromImage& image) {
        const auto path = core.chooseFile(saveDialogSpec());
        if (!path) {
            say("Write to file is interrupted.");
            return core.refuse("no file chosen: the dump is only in the memo");
        }
        DumpFile dump;
        if (const std::string problem = dump.open(*path); !problem.empty()) {
            fileError(kCreateFileError, problem);
            return core.fail("saving the dump", problem);
        }
        say("Save the file: ");
        say(displayText(*path));
        std::string problem;
        if (!dump.write(image.data(), image.size()))
            problem = fileProblem(dump.partPath(), dump.lastError());
        else
            problem = dump.commit();
        if (problem.empty()) {
            // The map now names the saved dump, for the hex view.
            core.mapBegin(*path);
            core.mapPassed(0, image.data(), image.size());
            core.checkSavedDump(dump.path());
            return core.succeed();
        }
        dump.discard();
        fileError(kCreateFileError, problem);
        core.fail("saving the dump", problem);
    }

    // ------------------------------------------------------------------
    // Write.

    void writeFailed(const StepError& why) {
        say(why.text());
        if (why.fault != Fault::Cancelled) say(kWriteFailed);
        sendResult(kResultFail);
        core.fail(why);
    }

    void EDID_WRITEClick() {
        clearWindow();
        if (!connect()) return;
        const auto path = core.chooseFile(openDialogSpec());
        if (!path) {
            say("Write operation is interrupted.");
            return core.refuse("no file chosen");
        }
        // The file is read whole and checked before 'E' 'w' reaches the JIG.
        LoadedFile loaded;
        if (const std::string problem = readRegularFile(*path, kEepromSize, loaded);
            !problem.empty()) {
            fileError(kOpenFileError, fileProblem(*path, problem));
            return core.refuse(fileProblem(*path, problem));
        }
        if (loaded.size == 0) {
            say(kEmptyFile);
            const std::string problem = fileProblem(*path, "the file is empty");
            ui.messageBox(MessageKind::Error, displayText(problem));
            return core.refuse(problem);
        }
        // A panel's EDID written short is a panel without a picture: the
        // window asks first, the command line warns.
        if (!core.confirmImageSize(*path, loaded, kEepromSize, kPadByte, "the EEPROM")) {
            say("Write operation is interrupted.");
            return;
        }
        say("Writing EEPROM ...");
        const EepromImage image = imageFromFile(loaded.bytes);
        showSummary(image);

        core.mapBegin(*path);
        const Done written =
            chip->write(0, image.data(), image.size(), [&](uint64_t, const uint8_t*, size_t) {
                core.mapPassed(0, image.data(), image.size());
                return true;
            });
        // The image's hex view follows the JIG's answer to 'E' 'w'.
        if (!written && written.error().step == kStepWriteReady)
            return writeFailed(written.error());
        EDID_ShowDump(image);
        say("");
        if (!written && chip->status() == EepromStatus::Ok) return writeFailed(written.error());
        switch (chip->status()) {
            case EepromStatus::Ok:
                say("Writing data to EEPROM is completed successfully.");
                sendResult(kResultOk);
                if (verifyAfterWrite) return verify(image);
                return core.succeed();
            case EepromStatus::Error:
                say(kWriteFailed);
                sendResult(kResultFail);
                return core.fail(kStepWriteStatus,
                                 "the EEPROM refused the data (status ER): is its write "
                                 "protection (pin 7) held low?");
            case EepromStatus::Other:
                return core.fail(kStepWriteStatus,
                                 "the programmer ended the write with an unknown status");
        }
    }

    // The EEPROM read back as a read reads it (its own result byte at its
    // end) and compared with the image: a write that said OK has still not
    // written what was asked when a cell is weak or the bus garbles it.
    void verify(const EepromImage& image) {
        say("Verifying EEPROM ...");
        EepromImage back{};
        const Done read = readImage(back);
        if (!read && chip->status() == EepromStatus::Ok) {
            say(read.error().text());
            sendResult(kResultFail);
            return core.fail(read.error());
        }
        if (!read) {
            sendResult(kResultFail);
            say(kReadNoAnswer);
            return core.fail(kStepVerify, "the EEPROM did not answer its read-back");
        }
        sendResult(kResultOk);
        const auto difference =
            compareImages(back.data(), back.size(), image.data(), image.size(), 16);
        if (!difference) {
            say("The EEPROM holds the image.");
            return core.succeed();
        }
        core.mapDiffers(*difference, 16);
        say("!!! The EEPROM differs from the image: " + differenceText(*difference) + " !!!");
        core.fail(kStepVerify, "the EEPROM " + differenceText(*difference) + " from the image");
    }

    void EXIT_EDIDClick() {
        clearWindow();
        ui.showWindow(kMainWindow);
        ui.hideWindow(kWindow);
    }
};

EdidSession::EdidSession(const ModeContext& context) : state_(std::make_unique<State>(context)) {}

EdidSession::~EdidSession() { shutdown(); }

SessionCore& EdidSession::core() const { return state_->core; }

void EdidSession::FormCreate() {
    state_->ui.setText(kSummaryLabel, "");
    state_->ui.setChecked(kVerifyBox, true);
}
void EdidSession::EDID_READClick() { startRead(ReadKind::Once, FileChoice::ask()); }
void EdidSession::EDID_WRITEClick() { startWrite(FileChoice::ask()); }
void EdidSession::CheckBox_EDID_VERIFYClick(bool ticked) { setVerifyAfterWrite(ticked); }
void EdidSession::setVerifyAfterWrite(bool verify) { state_->verifyAfterWrite = verify; }

bool EdidSession::startRead(ReadKind kind, FileChoice file) {
    return flow::startRead(state_->core, kind, std::move(file),
                           [s = state_.get()] { s->EDID_READClick(); });
}
bool EdidSession::startWrite(FileChoice file) {
    return state_->core.press("write", std::move(file),
                              [s = state_.get()] { s->EDID_WRITEClick(); });
}

void EdidSession::EXIT_EDIDClick() {
    // While a press runs EXIT does nothing: the close box stops it first.
    if (!busy()) state_->EXIT_EDIDClick();
}

bool EdidSession::busy() const { return state_->core.pressRunning(); }

}  // namespace zjig

namespace zjig::edid {
std::unique_ptr<ModeSession> makeSession(const ModeContext& context) {
    return std::make_unique<EdidSession>(context);
}
}  // namespace zjig::edid
