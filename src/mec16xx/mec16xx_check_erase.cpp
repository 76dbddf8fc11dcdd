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

// Asks for the status until the busy bit clears, within the erase's bound.
bool waitWhileErasing(MecPress& press) {
    constexpr const char* kLostBusy = "Потеряна связь с MEC16 (E104)";
    const auto idle = waitWhileBusy(press.mec, kEraseWait);
    if (idle && *idle) return true;
    if (!idle && idle.fault() == Fault::Cancelled) {
        press.say("User break erase ...");
        press.stoppedAt(kStepErase);
        return false;
    }
    if (idle) {
        const std::string limit =
            std::to_string(press.core.link.effectiveLimit(kEraseWait).count()) + " ms";
        press.say("Erase: the controller is still busy after " + limit);
        press.failed(kStepErase, "the controller is still busy after " + limit + " (E104)");
    } else {
        press.lostAt(idle.error(), "E104");
    }
    press.say(kLostBusy);
    return false;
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
    if (!press.writeRegisters({{kRegEnable, kEnableOn, "Записали в регистр FF3910h 1",
                                "Потеряна связь с MEC16 (E101)"},
                               {kRegMode, kModeErase, "Записали в регистр FF3908h 107h",
                                "Потеряна связь с MEC16 (E102)"},
                               {kRegAddress, withInfo ? kEraseMainAndInfo : kEraseMain,
                                "Отправили команду стирания.", "Потеряна связь с MEC16 (E103)"}}))
        return false;
    if (!waitWhileErasing(press)) return false;
    press.say("Стирание завершено успешно.");
    if (!press.writeRegisters(
            {{kRegMode, kModeFinish, "Записали в регистр FF3908h 100h",
              "Потеряна связь с MEC16 (E105)"},
             {kRegMode, kModeIdle, "Записали в регистр FF3908h 0", "Потеряна связь с MEC16 (E106)"},
             {kRegEnable, kEnableOff, "Записали в регистр FF3910h 0",
              "Потеряна связь с MEC16 (E107)"}}))
        return false;
    press.resultByte(true);
    return true;
}

}  // namespace zjig::mec16xx
