// SPDX-License-Identifier: GPL-3.0-or-later
#include "ite/ite_session.h"

#include <algorithm>

#include "base/clock_text.h"
#include "base/display_text.h"
#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_compare.h"
#include "base/mb_database.h"
#include "flow/read_press.h"
#include "ite/ite_commands.h"
#include "ite/ite_controls.h"
#include "ite/ite_driver.h"
#include "jiglink/identity.h"
#include "platform/platform.h"

namespace zjig {

using namespace ite;

namespace {

// One report in both languages.
struct Pair {
    std::string ru;
    std::string en;
};

const Pair kNoAnswer = {
    "ITE мульт нам не отвечает, проверяйте соединение и настройки выводов. MB запитана? ",
    "ITE we do not respond, check the connection and settings. MB powered? "};
const Pair kInit = {"Преподготовка ITE ...", "INIT ..."};
const Pair kInitDone = {"Закончили преподготовку ...", "INIT complete."};
const Pair kBlockError = {"Ошибка при чтении блока ->", "ERROR reading block ->"};
const Pair kChunkError = {"Ошибка записи во флеш или потеряна связь с ITE",
                          "Error writing to flash or lost contact with ITE"};
const Pair kAddressError = {"Ошибка протокола при отправке адреса во флеш.",
                            "Protocol error while sending addresses in a flash."};
const Pair kWriteCancelled = {"Запись отмененена пользователем. Все сворачиваем. (WR_DLG)",
                              "WRITE canceled by the user. all displace. (WR_DLG)"};
const Pair kFileError = {"Ошибка записи в файл: ", "Error writing the file: "};
const Pair kVerifyStart = {"Проверка записи: читаем флеш ...",
                           "Verify: reading the flash back ..."};
const Pair kVerifyGood = {"Проверка записи: флеш совпадает с файлом.",
                          "Verify: the flash matches the file."};

Pair invalidContact(IteSignal s) {
    const std::string name = info(s).name;
    return {"Неверный номер ножки для " + name + " !", "Invalid contact number " + name};
}

FileDialogSpec saveDialogSpec() {
    return dumpSaveDialog(kSaveDialog, "Save data to a file", "BIN file (*.bin)|*.bin", "ITE_");
}

FileDialogSpec openDialogSpec() {
    return openFileDialog(kOpenDialog, "Read data from a file",
                          "BIN file  (*.bin)|*.bin|Другие|*.*");
}

// Why a wait ended without its answer, in Russian; the English is the
// StepError's own text.
std::string russianReason(const StepError& e) {
    switch (e.fault) {
        case Fault::TimedOut:
            return "программатор не ответил за " + std::to_string(e.limit.count()) + " мс";
        case Fault::Overflow:
            return "программатор прислал больше байт, чем ожидалось";
        case Fault::Cancelled:
            return "остановлено, программа закрывается";
        case Fault::LinkError:
            return "связь с программатором нарушена";
        case Fault::Refused:
            break;
    }
    return "программатор ответил " + upperHex(e.refusedByte, 2) + "h";
}

std::string answered(const StepError& e) {
    return "the programmer answered " + upperHex(e.refusedByte, 2) + "h";
}

// The outcome's reason when the controller could not be reached or refused
// a register: what the memo's "ITE we do not respond" means, in words a
// technician acts on.
std::string noAnswerReason(const StepError& e) {
    if (e.fault != Fault::Refused) return e.reason();
    return "the ITE controller does not respond (" + answered(e) +
           "): check the cable, the pin settings sent by APPLY and that the board is powered";
}

// Whether that label of the write's register table comes at or after the
// chip erase (T013): the flash may be erased from there on.
bool afterErase(const std::string& label) {
    const auto it = std::find_if(kWritePreparation.begin(), kWritePreparation.end(),
                                 [&](const RegisterStep& s) { return label == s.label; });
    return it != kWritePreparation.end() &&
           static_cast<size_t>(it - kWritePreparation.begin()) >= kChipEraseStep;
}

// Every report of the mode goes to both memos at once: its Russian wording
// to one, its English wording to the other.
struct Memos {
    UiPort& ui;

    void report(const Pair& p) const {
        ui.appendLine(kMemoRu, p.ru);
        ui.appendLine(kMemoEng, p.en);
    }
    void report(const std::string& ru, const std::string& en) const { report(Pair{ru, en}); }
    void reportBoth(const std::string& line) const { report(line, line); }
    void timeLine() const {
        const std::string now = dateTimeText();
        report("Текущее время  " + now, "Current time  " + now);
    }
    // Why a wait ended without its answer; `whereRu` names the step in Russian.
    void reportWait(const std::string& whereRu, const StepError& e) const {
        report(whereRu + ": " + russianReason(e), e.text());
    }
    // ITE_ReportNoAnswer: the controller (or the JIG) did not give the
    // answer the step needs.
    void ITE_ReportNoAnswer(const std::string& label) const {
        report(kNoAnswer.ru + label, kNoAnswer.en + label);
    }
};

enum class Branch { Read, Write };

// What a press works with: the link as the ITE commands use it, the JIG's
// identity, a read's dump or a write's image, and the flows of APPLY, the
// check, READ and WRITE with their reports. Only the session's worker touches
// it, and only while a press runs.
struct Presses : Memos {
    explicit Presses(SessionCore& c) : Memos{c.ui}, core(c), chip(c.link), ite(chip.wire()) {}

    SessionCore& core;
    IteDriver chip;
    IteLink& ite;
    std::string identity;
    DumpFile dump;  // a read's output
    std::vector<uint8_t> image;
    std::string imagePath;  // where the image came from  // a write's file, read whole before
                            // anything is sent

    // The outcome of a failed step: a refusal with its own reason, any
    // other fault with the link's (a stop becomes "stopped").
    void fail(const StepError& e, const std::string& refusedReason) {
        if (e.fault == Fault::Refused)
            core.fail(e.step, refusedReason);
        else
            core.fail(e);
    }

    // A step of the ITE_ReportNoAnswer kind that failed: why its wait
    // ended, when it did not end with an answer, then its own report (not
    // after a stop: the user asked for it).
    // `outcomeStep` names the step in the outcome when it is not the label.
    void noAnswer(const StepError& e, const std::string& extra = {},
                  const std::string& outcomeStep = {}) {
        if (e.fault != Fault::Refused) reportWait(e.step, e);
        if (e.fault != Fault::Cancelled) ITE_ReportNoAnswer(e.step);
        StepError named = e;
        if (!outcomeStep.empty()) named.step = outcomeStep;
        fail(named, noAnswerReason(e) + extra);
    }

    // ------------------------------------------------------------------
    // The link.

    bool connect() {
        const bool accepted = core.connect(identity);
        ite.jig3 = accepted && contains(identity, kIdJig3);
        return accepted;
    }

    // ITE_EndSession: the end byte, then the link goes once its bytes have
    // left. A third-generation JIG answers the end byte with one byte, which
    // is taken so that it cannot reach the next connection.
    void ITE_EndSession(bool success) {
        chip.close(success);
        core.closeLink();
    }

    void enableOperationButtons(bool enabled, const char* keep) {
        for (const char* b : {kCheckButton, kExitButton, kWriteButton, kApplyButton, kReadButton})
            if (b != keep) ui.setEnabled(b, enabled);
    }

    // An operation that ends before its worker branch: the end byte when the
    // link is open, back to idle, the buttons on (all but `untouched`, which
    // the press left enabled).
    void endEarly(bool linkOpen, const char* untouched) {
        if (linkOpen) ITE_EndSession(false);
        if (dump.isOpen()) core.abandonDump(dump);
        image.clear();
        enableOperationButtons(true, untouched);
    }

    // ------------------------------------------------------------------
    // APPLY.

    void ITE_SETUP_BitBtnClick(const SetupItems& setup) {
        timeLine();
        if (setup.noItem) {
            // A typed text that is no contact: nothing is sent at all.
            report(invalidContact(*setup.noItem));
            return core.refuse(std::string("the contact of ") + info(*setup.noItem).name +
                               " is neither NC nor a number from 1 to 32");
        }
        if (!connect()) return;
        report("Отправляем настройки под MB.", "Send the settings for MB.");
        if (Done entered = enterSetup(ite); !entered) {
            const StepError& e = entered.error();
            if (e.fault != Fault::Refused) reportWait(e.step, e);
            report("Ошибка при входе в режим настроек.", "Error when entering the setup mode.");
            return fail(e, "the programmer did not enter its setup mode (" + answered(e) + ")");
        }
        for (size_t i = 0; i < setup.items.size(); ++i) {
            if (Done taken = ITE_SendSetupItem(ite, setup.items[i]); !taken) {
                const StepError& e = taken.error();
                if (e.fault != Fault::Refused) reportWait(e.step, e);
                report("Ошибка протокола при настройке выводов.",
                       "Protocol error when setting pins.");
                const std::string item =
                    i < kSetupOrder.size() ? info(kSetupOrder[i]).name : "the closing item";
                return fail(e, "the programmer refused the setup item of " + item + " (" +
                                   answered(e) + ")");
            }
        }
        report("Настройки все отправлены.", "All settings sent.");
        for (const char* button : {kCheckButton, kExitButton, kWriteButton, kReadButton})
            ui.setEnabled(button, true);
        core.succeed();
    }

    // ------------------------------------------------------------------
    // Check connection.

    void ITE_CHECK_CON_BitBtnClick() {
        reportBoth("");
        report("Проверка связи ...", "Check connection ...");
        if (!connect()) return;
        report("Программатор найден и готов к работе.", "The programmer is found and ready to go.");
        reportBoth("");
        report("Теперь, как можно быстрее, подключите адаптер (5 сек) ! ",
               "Now, as soon as possible, connect the adapter (5 seconds) !");
        std::string shown;
        if (Done identified = chip.identify(shown); !identified) {
            noAnswer(identified.error());
            return ITE_EndSession(false);
        }
        const Identification& id = chip.identification();
        const std::string line = "Received ITE ID  -> " + upperHex(id.id1, 2) +
                                 upperHex(id.id2, 2) + " rev -> " + upperHex(id.revision, 2);
        reportBoth(line);
        ITE_EndSession(true);
        core.succeed("ITE ID " + upperHex(id.id1, 2) + upperHex(id.id2, 2) + ", revision " +
                     upperHex(id.revision, 2));
    }

    // ------------------------------------------------------------------
    // Read.

    void ITE_READ_BitBtnClick() {
        enableOperationButtons(false, kReadButton);
        reportBoth("");
        ui.setColor(kReadGauge, kGreen);
        ui.setGaugeProgress(kReadGauge, 0);
        ui.setGaugeProgress(kSpeedGauge, 0);
        if (!connect()) return endEarly(false, kReadButton);

        const auto path = core.chooseFile(saveDialogSpec());
        if (!path) {
            report("Чтение отмененено пользователем. Все сворачиваем. (RD_DLG)",
                   "Reading canceled by the user. All displace. (RD_DLG)");
            core.refuse("no file chosen");
            return endEarly(true, kReadButton);
        }
        if (const std::string problem = dump.open(*path); !problem.empty()) {
            report("Ошибка при создании файла. (RD_CRT_DLG)", "Error creating file. (RD_CRT_DLG)");
            reportBoth(displayText(problem));
            core.refuse(problem);
            return endEarly(true, kReadButton);
        }
        timeLine();
        report("Сохраняем в файл: " + displayText(*path), "Write to file: " + displayText(*path));
        report("Начинаем чтение ITE ...", "Reading start...");
        core.mapBegin(*path);
        if (Done reached = chip.connect(kStepReadConnect); !reached) {
            noAnswer(reached.error());
            return endEarly(true, kReadButton);
        }
        report(kInit);
        if (Done prepared = chip.prepareRead(); !prepared) {
            noAnswer(prepared.error());
            return endEarly(true, kReadButton);
        }
        report(kInitDone);
        ReadThread_ITE(Branch::Read, false);
    }

    // A block that did not come whole or was marked bad. `whereRu` is the
    // Russian name of the step ("Блок 7").
    void blockFailed(const StepError& e, int block, const std::string& stepPrefix) {
        const std::string n = std::to_string(block);
        if (e.fault != Fault::Refused) reportWait("Блок " + n, e);
        if (e.fault != Fault::Cancelled) report(kBlockError.ru + n, kBlockError.en + n);
        StepError named = e;
        named.step = stepPrefix + e.step;
        fail(named,
             "the programmer marked the block as not read (" + answered(e) + " instead of 'o')");
    }

    // The read keeps its own file handling rather than flow::readToFile's:
    // FILE replaces the dump before the JIG gets its end byte, so a dump
    // that cannot become FILE ends the read with 'O'.
    bool readBlocks() {
        report("Читаю, пожалуйста ждите ...", "READ, please wait ...");
        int passed = 0;
        bool diskRefused = false;
        const Done read =
            chip.read(0, kFlashSize, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                // Each block is on disk before the next is asked for, so a
                // read cut short keeps every block read so far.
                if (!dump.write(bytes, n)) {
                    diskRefused = true;
                    return false;
                }
                core.mapPassed(offset, bytes, n);
                ui.setGaugeProgress(kReadGauge, ++passed);
                return true;
            });
        if (diskRefused) {
            const std::string problem = fileProblem(dump.partPath(), dump.lastError());
            report(kFileError.ru + displayText(dump.lastError()),
                   kFileError.en + displayText(dump.lastError()));
            core.fail("saving the dump", problem);
            return false;
        }
        if (!read) {
            blockFailed(read.error(), passed + 1, "");
            return false;
        }
        // The success byte goes out only once the dump is the file.
        if (const std::string problem = dump.commit(); !problem.empty()) {
            report(kFileError.ru + displayText(problem), kFileError.en + displayText(problem));
            core.fail("saving the dump", problem);
            return false;
        }
        report("Мы все прочитали ", "Reading complete. ");
        core.checkSavedDump(dump.path());
        return true;
    }

    // ------------------------------------------------------------------
    // Write.

    void ITE_WRITE_BitBtnClick(bool verify) {
        enableOperationButtons(false, kWriteButton);
        ui.setColor(kReadGauge, kRed);
        ui.setGaugeProgress(kReadGauge, 0);
        reportBoth("");
        if (!connect()) return endEarly(false, nullptr);

        const auto path = core.chooseFile(openDialogSpec());
        if (!path) {
            report(kWriteCancelled);
            core.refuse("no file chosen");
            return endEarly(true, nullptr);
        }
        // The image is read whole and checked here, before the first
        // register write: the erase must never run for a file that cannot
        // be written.
        LoadedFile loaded;
        if (const std::string problem = loadImage(*path, kFlashSize, loaded); !problem.empty()) {
            const std::string shown = displayText(fileProblem(*path, problem));
            if (!platform::opensForReading(*path)) {
                report("Ошибка при открытии файла. (WR_OPN_DLG)",
                       "Error opening the file. (WR_OPN_DLG)");
                reportBoth(shown);
            } else {
                report("Файл не годится для записи: " + shown + " (WR_SIZE)",
                       "The file cannot be written: " + shown + " (WR_SIZE)");
            }
            core.refuse(fileProblem(*path, problem));
            return endEarly(true, nullptr);
        }
        // A wrong size is asked about before the controller is touched.
        if (!core.confirmImageSize(*path, loaded, kFlashSize, kErasedByte)) {
            report(kWriteCancelled);
            return endEarly(true, nullptr);
        }
        image = std::move(loaded.bytes);
        image.resize(kFlashSize, kErasedByte);
        imagePath = *path;

        timeLine();
        report("Пишем из файла: " + displayText(*path), "Data file: " + displayText(*path));
        report("Начинаем запись ITE ...", "Writing starts ...");
        if (Done reached = connectController(ite, kStepWriteConnect); !reached) {
            noAnswer(reached.error());
            return endEarly(true, nullptr);
        }
        ReadThread_ITE(Branch::Write, verify);
    }

    bool writeFlash() {
        report(kInit);
        if (Done prepared = chip.prepareWrite(); !prepared) {
            noAnswer(prepared.error(), "; the flash is unchanged");
            return false;
        }
        report(kInitDone);
        if (Done erased = chip.erase(); !erased) {
            noAnswer(erased.error(), afterErase(erased.error().step)
                                         ? "; the flash may be erased already"
                                         : "; the flash is unchanged");
            return false;
        }
        report("Команда стирания чипа отправлена (0x60/0xC7)...", "ERASE complete.");
        report("Считали 131072 байта в буфер ...", "File loaded to buffer.");
        const auto erased = std::count(image.begin(), image.end(), kErasedByte);
        report("Количество байт равных 0xFF в файле -> " + std::to_string(erased),
               "The number of bytes equal to the value of FFh -> " + std::to_string(erased));
        report("Начинаем писать байты ...", "WRITE, please wait ...");
        core.mapBegin(imagePath);

        if (ite.jig3) {
            ui.setGaugeMax(kSpeedGauge, kSpeedGaugeMaxJig3);
        } else {
            ui.setGaugeProgress(kSpeedGauge, 0);
            ui.setGaugeMax(kSpeedGauge, kSpeedGaugeMaxJig2);
        }
        int passed = 0;
        const Done written = chip.write(
            0, image.data(), kFlashSize, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                core.mapPassed(offset, bytes, n);
                ++passed;
                ui.setGaugeProgress(
                    kSpeedGauge,
                    ite.jig3 ? static_cast<int>((offset + n) / kSpeedGaugeBytesJig3) : passed);
                return true;
            });
        if (!written) {
            const StepError& e = written.error();
            if (e.step == kStepWriteAddress) {
                if (e.fault != Fault::Refused) reportWait(e.step, e);
                if (e.fault != Fault::Cancelled) report(kAddressError);
                fail(e, "the programmer refused the write address (" + answered(e) +
                            "); the flash is erased and nothing was written");
                return false;
            }
            if (e.fault != Fault::Refused) reportWait("Кусок " + std::to_string(passed + 1), e);
            if (e.fault != Fault::Cancelled) report(kChunkError);
            fail(e, "the programmer refused the chunk (" + answered(e) +
                        "); the flash holds only the chunks before it");
            return false;
        }
        report("Мы все записали. ", "WRITE complete.");
        return true;
    }

    // The flash read back as READ reads it, on the link the write used, and
    // compared with the image. The read gauge shows it.
    bool verifyFlash() {
        report(kVerifyStart);
        ui.setGaugeProgress(kReadGauge, 0);
        // The read's own labels in the memo; the outcome says it was the verify.
        if (Done reached = chip.connect(kStepReadConnect); !reached) {
            noAnswer(reached.error(), {}, "verify " + reached.error().step);
            return false;
        }
        if (Done prepared = chip.prepareRead(); !prepared) {
            noAnswer(prepared.error(), {}, "verify " + prepared.error().step);
            return false;
        }
        std::vector<uint8_t> back;
        back.reserve(kFlashSize);
        core.mapBegin(imagePath);
        int passed = 0;
        const Done read =
            chip.read(0, kFlashSize, [&](uint64_t offset, const uint8_t* bytes, size_t n) {
                back.insert(back.end(), bytes, bytes + n);
                core.mapPassed(offset, bytes, n);
                ui.setGaugeProgress(kReadGauge, ++passed);
                return true;
            });
        if (!read) {
            blockFailed(read.error(), passed + 1, "verify ");
            return false;
        }
        if (const auto d = compareImages(image, back, kBlockSize)) {
            core.mapDiffers(*d, kBlockSize);
            report("Проверка записи: флеш отличается от файла, адрес 0x" +
                       upperHex(static_cast<uint32_t>(d->firstAddress), 5) +
                       ", байт: " + std::to_string(d->count),
                   "Verify: the flash " + differenceText(*d));
            core.fail("verify", "the flash read back " + differenceText(*d) + " from the image");
            return false;
        }
        report(kVerifyGood);
        return true;
    }

    // ------------------------------------------------------------------
    // The worker's part of READ and WRITE, its branch chosen as the tag
    // chose it: the blocks or the chunks, then the end of the operation.

    void ReadThread_ITE(Branch branch, bool verify) {
        bool ok = branch == Branch::Read ? readBlocks() : writeFlash();
        if (ok && branch == Branch::Write && verify) {
            // The write ends as its own exchange does; the read-back follows
            // on the same link, as a read's exchange.
            chip.close(true);
            ok = verifyFlash();
        }
        ITE_EndSession(ok);
        timeLine();
        if (dump.isOpen()) core.abandonDump(dump);
        image.clear();
        enableOperationButtons(true, nullptr);
        if (ok) core.succeed(branch == Branch::Write && verify ? "verified" : "");
    }
};

}  // namespace

struct IteSession::State {
    explicit State(const ModeContext& context)
        : core(context, modeById("ite"), kTransferBufferSize),
          ui(core.ui),
          presses(core),
          databasePath(context.dataDir + kIteDatabaseName) {
        selection.fill(0);
    }

    SessionCore core;
    UiPort& ui;
    Memos memos{ui};
    Presses presses;
    const std::string databasePath;

    // --- window selections (window thread only) ---
    std::vector<std::string> mbItems;  // item 0 is the prompt
    int mbIndex = 0;
    bool forwardCable = true;  // ITE_CheckBox
    Selection selection;
    bool recordComplete = false;
    bool reversalDone = false;
    std::string mappingProblem;    // English, of the last record or reversal that stopped
    bool verifyAfterWrite = true;  // ITE_VERIFY_CheckBox

    // A record or reversal that stops: its report, kept for zjig's error line.
    void problem(const Pair& p) {
        memos.report(p);
        mappingProblem = p.en;
    }

    // Starts a press on the worker. A press while one runs is ignored, as the
    // window ignores it (core.press refuses it too, which is why its answer
    // is not looked at).
    template <typename Body>
    bool press(const char* operation, Body body, FileChoice file = FileChoice::ask()) {
        if (core.pressRunning()) return false;
        core.stop = false;  // a STOP of the press before is not this one's
        return core.press(operation, std::move(file), std::move(body));
    }

    // ------------------------------------------------------------------
    // The window, the database and the mapping.

    void setDropDown(IteSignal s) {
        const auto& contact = selection[static_cast<size_t>(s)];
        if (contact) ui.setText(info(s).dropDown, contactText(*contact));
    }

    void FormCreate() {
        ui.clearMemo(kMemoRu);
        ui.clearMemo(kMemoEng);
        for (auto line : kInstructionsRu) ui.appendLine(kMemoRu, std::string(line));
        for (auto line : kInstructionsEng) ui.appendLine(kMemoEng, std::string(line));
        ui.setChecked(kLanguageBox, true);
        ui.setVisible(kMemoRu, true);
        ui.setVisible(kMemoEng, false);
        ui.setGaugeMax(kReadGauge, kReadGaugeMax);
        ui.setGaugeMax(kSpeedGauge, kSpeedGaugeMax);
        ui.setColor(kSpeedGauge, kYellow);
        verifyAfterWrite = true;
        ui.setChecked(kVerifyBox, true);

        std::vector<std::string> contactItems;
        for (int i = 0; i < kContactItems; ++i) contactItems.push_back(contactText(i));
        selection.fill(0);
        for (const auto& s : signalTable()) {
            ui.setItems(s.dropDown, contactItems);
            setDropDown(s.signal);
        }
        forwardCable = true;
        recordComplete = false;
        reversalDone = false;
        mappingProblem.clear();
        ui.setChecked(kCableBox, true);
        ui.setEnabled(kCableBox, false);

        mbIndex = 0;
        // Read a piece at a time within bounds: a wrong file of hundreds of
        // megabytes must not take the machine's memory.
        MbDatabase db;
        if (!readMbDatabase(databasePath, db).empty()) {
            mbItems = {std::string(kMbMissing)};
            ui.setItems(kMbList, mbItems);
            ui.setText(kMbList, mbItems[0]);
            ui.setColor(kMbList, kRed);
            return;
        }
        mbItems = {std::string(kMbPrompt)};
        for (auto& record : db.records) mbItems.push_back(std::move(record));
        ui.setItems(kMbList, mbItems);
        ui.setText(kMbList, mbItems[0]);
        ui.setColor(kMbList, kButtonFace);
    }

    std::string selectedRecord() const {
        return mbIndex > 0 && static_cast<size_t>(mbIndex) < mbItems.size() ? mbItems[mbIndex]
                                                                            : std::string();
    }

    void ITE_ComboBox_MB_SWITCHSelect(int index) {
        if (index < 0 || static_cast<size_t>(index) >= mbItems.size()) return;
        mbIndex = index;
        if (index == 0) {
            ui.setEnabled(kCableBox, false);
            return;
        }
        ITE_ApplyMotherboard();
    }

    void ITE_ApplyMotherboard() {
        recordComplete = false;
        mappingProblem.clear();
        ui.setEnabled(kCableBox, false);
        if (!forwardCable) {
            // Ticking the box is a change of its mark: the old contacts are
            // turned once, and the record overwrites them below.
            ui.setChecked(kCableBox, true);
            ITE_CheckBoxClick(true);
        }
        const RecordResult r = applyRecord(selectedRecord(), selection);
        selection = r.selection;
        for (const auto& s : signalTable()) {
            if (r.stop != RecordStop::None && s.signal == r.at) break;
            setDropDown(s.signal);
        }
        const std::string name = info(r.at).name;
        switch (r.stop) {
            case RecordStop::Missing:
                return problem({"Не найдена информация по номеру ножки для " + name + " !",
                                "Information about the contact number " + name + " is not found!"});
            case RecordStop::Invalid:
                return problem(invalidContact(r.at));
            case RecordStop::None:
                break;
        }
        recordComplete = true;
        ui.setEnabled(kCableBox, true);
    }

    void ITE_CheckBoxClick(bool checked) {
        forwardCable = checked;
        reversalDone = false;
        mappingProblem.clear();
        const KeyboardPins pins = keyboardPins(selectedRecord());
        if (pins.stop == RecordStop::Missing)
            return problem(
                {"Не найдена информация по количеству контактов разьема клавиатуры на MB!",
                 "Not found the information on the number of contacts on the keyboard "
                 "connector MB!"});
        if (pins.stop == RecordStop::Invalid)
            return problem(
                {"Неверное количество контактов разьема клавиатуры (23 < допустимо < 33)!",
                 "Wrong number of keyboard connector contacts (23 < acceptable <33)!"});
        const ReverseResult r = reverseCable(selection, pins.count);
        if (r.stop == ReverseStop::NoItem) return problem(invalidContact(r.at));
        if (r.stop == ReverseStop::BeyondConnector) {
            const std::string name = info(r.at).name;
            const std::string n = std::to_string(pins.count);
            return problem({"Контакт для " + name +
                                " больше количества контактов разьема клавиатуры (" + n + ")!",
                            "The contact of " + name + " is beyond the keyboard connector (" + n +
                                " contacts)!"});
        }
        selection = r.selection;
        for (IteSignal s : kDropDownOrder) setDropDown(s);
        reversalDone = true;
    }

    void ITE_EXIT_BitBtnClick() {
        // EXIT while a read or write runs does nothing.
        if (core.pressRunning()) return;
        ui.clearMemo(kMemoRu);
        ui.clearMemo(kMemoEng);
        ui.showWindow(kMainWindow);
        ui.hideWindow(kWindow);
        ui.setGaugeProgress(kReadGauge, 0);
    }
};

IteSession::IteSession(const ModeContext& context) : state_(std::make_unique<State>(context)) {}

IteSession::~IteSession() { shutdown(); }

SessionCore& IteSession::core() const { return state_->core; }

void IteSession::FormCreate() { state_->FormCreate(); }
void IteSession::ITE_ComboBox_MB_SWITCHSelect(int index) { selectMotherboard(index); }
void IteSession::ITE_CheckBoxClick(bool checked) { setCableForward(checked); }
void IteSession::ComboBoxChange(IteSignal signal, const std::string& text) {
    setContact(signal, text);
}
void IteSession::selectMotherboard(int index) { state_->ITE_ComboBox_MB_SWITCHSelect(index); }
void IteSession::setCableForward(bool forward) { state_->ITE_CheckBoxClick(forward); }
void IteSession::setContact(IteSignal signal, const std::string& text) {
    state_->selection[static_cast<size_t>(signal)] = contactFromText(text);
}
void IteSession::CheckBox_RUS_ENGClick(bool checked) {
    state_->ui.setVisible(kMemoRu, checked);
    state_->ui.setVisible(kMemoEng, !checked);
}
void IteSession::ITE_VERIFY_CheckBoxClick(bool checked) { setVerifyAfterWrite(checked); }
void IteSession::setVerifyAfterWrite(bool verify) { state_->verifyAfterWrite = verify; }

// The presses: each on the worker. APPLY takes the mapping as it is at the
// press, so that the drop-downs stay free while it runs.
void IteSession::ITE_SETUP_BitBtnClick() { applyMapping(); }
void IteSession::ITE_CHECK_CON_BitBtnClick() { checkConnection(); }
void IteSession::ITE_READ_BitBtnClick() { startRead(ReadKind::Once, FileChoice::ask()); }
void IteSession::ITE_WRITE_BitBtnClick() { startWrite(FileChoice::ask()); }

void IteSession::applyMapping() {
    state_->press("apply", [p = &state_->presses, setup = setupItems(state_->selection)] {
        p->ITE_SETUP_BitBtnClick(setup);
    });
}
void IteSession::checkConnection() {
    state_->press("check", [p = &state_->presses] { p->ITE_CHECK_CON_BitBtnClick(); });
}
bool IteSession::startRead(ReadKind kind, FileChoice file) {
    if (state_->core.pressRunning()) return false;
    return flow::startRead(state_->core, kind, std::move(file),
                           [p = &state_->presses] { p->ITE_READ_BitBtnClick(); });
}
bool IteSession::startWrite(FileChoice file) {
    return state_->press(
        "write",
        [p = &state_->presses, verify = state_->verifyAfterWrite] {
            p->ITE_WRITE_BitBtnClick(verify);
        },
        std::move(file));
}
void IteSession::ITE_STOP_BitBtnClick() {
    if (state_->core.pressRunning()) state_->core.stop = true;
}
void IteSession::ITE_EXIT_BitBtnClick() { state_->ITE_EXIT_BitBtnClick(); }

bool IteSession::busy() const { return state_->core.pressRunning(); }
std::vector<std::string> IteSession::motherboardItems() const { return state_->mbItems; }
bool IteSession::recordComplete() const { return state_->recordComplete; }
bool IteSession::reversalDone() const { return state_->reversalDone; }
std::string IteSession::mappingProblem() const { return state_->mappingProblem; }
bool IteSession::verifyAfterWrite() const { return state_->verifyAfterWrite; }
Selection IteSession::selection() const { return state_->selection; }

}  // namespace zjig

namespace zjig::ite {
std::unique_ptr<ModeSession> makeSession(const ModeContext& context) {
    return std::make_unique<IteSession>(context);
}
}  // namespace zjig::ite
