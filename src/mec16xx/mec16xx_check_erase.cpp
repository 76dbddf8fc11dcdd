// SPDX-License-Identifier: GPL-3.0-or-later
// "Check connect to MEC" and "Erase FLASH MEC16": the ID, the registers and
// the protection status, and the erase with its busy polls.
#include "mec16xx/mec16xx_controls.h"
#include "mec16xx/mec16xx_press.h"

namespace zjig::mec16xx {

namespace {

// The registers the connection check shows, in its order.
struct ShownRegister {
    const char* address;
    const char* label;
    const char* loss;
};
constexpr ShownRegister kCheckedRegisters[] = {
    {kRegDeviceInfo, "REG FFFD00h -> ", "Потеряна связь с MEC (I100)"},
    {kRegMode, "REG FF3908h -> ", "Потеряна связь с MEC (I101)"},
    {kRegEnable, "REG FF3910h -> ", "Потеряна связь с MEC (I102)"},
    {kRegStatus, "REG FF390Ch -> ", "Потеряна связь с MEC (I103)"},
};

constexpr const char* kEraseCancelled = "--> Каманда стирания отменена.";

// The check's own protection lines: information only, nothing is refused.
constexpr MecPress::ProtectionLines kCheckProtection = {
    "--> FW write protect! (FWP ножка)", "--> Erase and Write allowed (FWP pin).",
    "--> Boot_Lock! (защита загрузочного блока)", "--> Erase and Write boot allowed."};

// The erase's steps as the memo shows them: the line when done, the loss
// line when it did not give its answer, in the driver's order.
struct EraseLine {
    const char* done;
    const char* loss;
};
constexpr EraseLine kEraseLines[] = {
    {"Записали в регистр FF3910h 1", "Потеряна связь с MEC16 (E101)"},
    {"Записали в регистр FF3908h 107h", "Потеряна связь с MEC16 (E102)"},
    {"Отправили команду стирания.", "Потеряна связь с MEC16 (E103)"},
    {"Стирание завершено успешно.", "Потеряна связь с MEC16 (E104)"},
    {"Записали в регистр FF3908h 100h", "Потеряна связь с MEC16 (E105)"},
    {"Записали в регистр FF3908h 0", "Потеряна связь с MEC16 (E106)"},
    {"Записали в регистр FF3910h 0", "Потеряна связь с MEC16 (E107)"},
};

// The busy polls did not see the erase end within the erase's bound.
void eraseNotEnded(MecPress& press, const StepError& why) {
    if (why.fault == Fault::Cancelled) {
        press.say("User break erase ...");
        press.stoppedAt(kStepErase);
        return;
    }
    if (why.step == kStepErase && why.fault == Fault::TimedOut) {
        const std::string limit = std::to_string(why.limit.count()) + " ms";
        press.say("Erase: the controller is still busy after " + limit);
        press.failed(kStepErase, "the controller is still busy after " + limit + " (E104)");
    } else {
        press.lostAt(why, "E104");
    }
    press.say(kEraseLines[static_cast<int>(MecDriver::EraseStep::Erased)].loss);
}

}  // namespace

void checkConnection(MecPress& press) {
    press.begin();
    press.ui.setGaugeProgress(kGauge, 0);
    press.shapesBlack();
    press.timeLine(kTimeEn);
    if (!press.connect()) return;

    bool fault = false;
    if (press.MEC16_ReadId() < kIdBytes) {
        if (!press.mec.jig3) press.say(kShortId);
        press.failed(kStepIdRead, "the controller's ID did not come whole");
        fault = true;
    }
    press.say("ID from MEC -> " + press.idText());

    // The last register read is the status register.
    std::optional<RegisterValue> status;
    for (const ShownRegister& reg : kCheckedRegisters) {
        if (press.stopRequested()) break;
        const auto value = readRegister(press.mec, reg.address);
        status.reset();
        if (value) {
            press.say(reg.label + value->text);
            status = *value;
        } else if (press.stopRequested()) {
            press.lostAt(value.error());
        } else {
            press.say(reg.loss);
            press.lostAt(value.error(), codeOf(reg.loss));
            fault = true;
        }
    }
    if (press.stopRequested()) {
        press.stoppedAt("Check");
        press.say("User break");
        fault = true;
        status.reset();
    }
    // Without a status answer there is nothing to judge the protection by:
    // no protection lines, and the shapes stay black.
    if (status && press.showProtection(status->statusByte, kCheckProtection)) fault = true;
    press.MEC16_Indicate(!fault);
    press.MEC16_Release();
    press.say(kCloseEn);
    press.core.closeLink();
    press.timeLine(kTimeEn);
    press.say("");
    press.settle();
}

void eraseFlash(MecPress& press) {
    press.begin();
    const bool withInfo = press.choices.eraseInfo;
    // What cannot be undone is asked first, before the JIG is touched.
    const std::string question =
        std::string(withInfo ? "The main flash and the INFO area" : "The main flash") +
        " of the MEC16xx will be erased.\n\nErase it now?";
    if (!press.ui.confirm(MessageKind::Warning, question, "Erase", "Cancel")) {
        press.say(kEraseCancelled);
        return press.core.refuse("the erase was cancelled: nothing was changed");
    }
    press.ui.setGaugeProgress(kGauge, 0);
    press.shapesBlack();
    press.timeLine(kTimeRu);
    if (!press.connect()) return;
    eraseSteps(press, withInfo);
    press.sendBare(kCmdRelease);
    press.say(kCloseRu);
    press.core.closeLink();
    press.timeLine(kTimeRu);
    press.say("");
    press.settle();
}

bool eraseSteps(MecPress& press, bool withInfo) {
    bool fault = false;
    if (press.readIdSecondGeneration() < kIdBytes) {
        press.say(kShortId);
        press.failed(kStepIdRead, "the controller's ID did not come whole");
        fault = true;
    }
    press.say("Получен ID от MEC16 -> " + press.idText());
    // Without the status there is no knowing whether the flash is
    // protected: the erase is not started on a guess.
    const auto status = readRegister(press.mec, kRegStatus);
    if (!status) {
        press.say("Потеряна связь с MEC16 (E100)");
        press.lostAt(status.error(), "E100");
        return false;
    }
    press.say("Регистр FF390Ch -> " + status->text);
    if (press.protectionRefuses(status->statusByte) || fault) {
        press.resultByte(false);
        press.say(kEraseCancelled);
        return false;
    }
    // The step that failed is the one after the last done.
    int next = 0;
    press.chip.onEraseStep = [&](MecDriver::EraseStep step) {
        next = static_cast<int>(step) + 1;
        press.say(kEraseLines[static_cast<int>(step)].done);
    };
    const Done erased = press.chip.erase(withInfo);
    press.chip.onEraseStep = nullptr;
    if (!erased) {
        if (next == static_cast<int>(MecDriver::EraseStep::Erased))
            eraseNotEnded(press, erased.error());
        else
            press.registerLost(erased.error(), kEraseLines[next].loss);
        return false;
    }
    press.resultByte(true);
    return true;
}

}  // namespace zjig::mec16xx
