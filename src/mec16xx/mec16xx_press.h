// SPDX-License-Identifier: GPL-3.0-or-later
// One press of the MEC16xx window as the memo shows it: the primitives of
// the command set with the lines each one writes, the protection test, and
// the press's outcome as it forms (a press that goes on past a loss to its
// end has failed at that loss; a stop outranks it). The operations in
// mec16xx_check_erase.cpp, mec16xx_read.cpp and mec16xx_write.cpp are built
// from it; the session only starts them on its worker.
#pragma once

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "mec16xx/mec16xx_driver.h"
#include "session/session_core.h"

namespace zjig::mec16xx {

// The two time-line prefixes of the window: the English operations use one
// space, the Russian ones two.
inline constexpr const char* kTimeEn = "Current time ";
inline constexpr const char* kTimeRu = "Текущее время  ";
inline constexpr const char* kCloseEn = "Close VCOM port";
inline constexpr const char* kCloseRu = "Закрыли VCOM порт";
inline constexpr const char* kShortId = "ID готово 4 байта но сняли меньше ОШИБКА";

// What the window's check boxes and EXIT tell a press: set on the window
// thread, read by the press on the worker.
struct MecChoices {
    std::atomic<bool> readInfo{false};         // "Also need read INFO"
    std::atomic<bool> eraseInfo{false};        // "Also need erase INFO"
    std::atomic<bool> eraseBeforeWrite{true};  // "Erase before write"
    std::atomic<bool> verifyAfterWrite{true};  // "Verify after write"
    std::atomic<bool> userBreak{false};        // EXIT during a press
    std::atomic<bool> readingInfo{false};      // a read's INFO area: EXIT leaves it be
};

// One register write of a sequence: its line when done, its loss line
// (which ends with the failure's code, "... (E103)").
struct RegisterWrite {
    const char* address;
    uint32_t value;
    const char* done;
    const char* loss;
};

// The loss lines of the three register writes that finish a read, a write
// or a verify, for each place they are made from.
struct FinishLines {
    const char* modeFinish;
    const char* modeIdle;
    const char* enableOff;
};

class MecPress {
  public:
    MecPress(SessionCore& core, MecChoices& choices);

    SessionCore& core;
    UiPort& ui;
    MecChoices& choices;
    // The chip's verbs; their closing problems come to the memo as lost steps.
    MecDriver chip;
    MecLink& mec;
    ControllerId id = kNoController;

    // A press starts afresh: no stop from the one before, no failure yet.
    void begin();
    // ConnectJig; on a refusal the press has its outcome already.
    bool connect();
    // A stop was asked for (EXIT, the close box, a signal).
    bool stopRequested() const { return core.link.cancelled(); }

    // --- the outcome as it forms ---
    void failed(std::string step, std::string reason);
    bool hasFailed() const { return failure_.has_value(); }
    // Where a stop ended the press; a stop outranks a failure.
    void stoppedAt(std::string step);
    bool stopped() const { return stoppedAt_.has_value(); }
    // A step that did not give its answer: a stop when one was asked for,
    // else a failure whose reason ends with `code`.
    void lostAt(const StepError& why, const std::string& code = {});
    // The same with the step's wait-failure line in the memo. A step not
    // waited for at all (the JIG stayed silent through a stop's grace
    // already) adds no line: that silence has been reported.
    void stepLost(const StepError& why, const std::string& code = {});
    // The outcome of a press that ran to one of its ends.
    void settle();

    // --- the memo ---
    void say(const std::string& line);
    void timeLine(const char* prefix);
    void shapesBlack();
    std::string idText() const;

    // --- primitives, with their lines ---
    // One third-generation step; its wait-failure line when it fails.
    bool MEC16_Step(JtagStep step);
    // The second-generation JTAG reset and ID read ('1', 'j'); the erase and
    // the write use them on both generations. The ID bytes received.
    size_t readIdSecondGeneration();
    // The ID in the generation's own forms. The ID bytes received.
    size_t MEC16_ReadId();
    // A register write and its line, or its loss line.
    bool writeRegister(const RegisterWrite& w);
    // The loss line of a register write that did not give its answer.
    void registerLost(const StepError& why, const char* loss);
    // Several in order; false at the first that is lost.
    bool writeRegisters(std::initializer_list<RegisterWrite> writes);
    // The three writes that put the controller back; a loss is reported and
    // the sequence goes on.
    void finishRegisters(const FinishLines& lines);
    // The JIG's result signal; a third-generation JIG answers it.
    void MEC16_Indicate(bool ok);
    void MEC16_Release();
    // The result byte the erase and the write's start send on their own:
    // no line, a third-generation JIG's answer taken within the read
    // time-out only so that it is not taken for the next answer.
    void resultByte(bool ok);
    // A single byte with no answer ('X', 'N', '0').
    void sendBare(uint8_t byte);

    // The lines of the protection status, the check's or the erase's and
    // the write's.
    struct ProtectionLines {
        const char* fwpSet;
        const char* fwpClear;
        const char* bootLockSet;
        const char* bootLockClear;
    };
    // The protection status by the status byte: its lines and shapes; true
    // (with the failure) when the flash is protected.
    bool showProtection(uint8_t statusByte, const ProtectionLines& lines);
    // The protection test of the erase and the write.
    bool protectionRefuses(uint8_t statusByte);

  private:
    std::optional<std::pair<std::string, std::string>> failure_;
    std::optional<std::string> stoppedAt_;
    std::string identity_;
};

// The code in brackets at the end of a loss line ("... (E103)" -> "E103").
std::string codeOf(const std::string& lossLine);

// The operations, each the whole of one press on the worker.
void checkConnection(MecPress& press);  // "Check connect to MEC"
void readFlash(MecPress& press);        // "Read FLASH MEC "
void eraseFlash(MecPress& press);       // "Erase FLASH MEC16"
void writeFlash(MecPress& press);       // "Write FLASH MEC16"
// The erase from its ID read to its result byte, on an open link; the
// write erases with it first. True when the flash was erased.
bool eraseSteps(MecPress& press, bool withInfo);

}  // namespace zjig::mec16xx
