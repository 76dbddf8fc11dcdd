// SPDX-License-Identifier: GPL-3.0-or-later
#include "mec16xx/mec16xx_press.h"

#include "base/clock_text.h"
#include "jiglink/identity.h"
#include "mec16xx/mec16xx_controls.h"

namespace zjig::mec16xx {

namespace {
// The memo line said once the second-generation '1' has been answered.
constexpr const char* kAfterJtagReset = "получили ответ после команды 1";
}  // namespace

// Uses the last '(' and the last ')'. "Lost (E103)" gives "E103". No brackets, or a ')' before the
// last '(', as in "a) b (c", gives an empty code.
std::string codeOf(const std::string& lossLine) {
    const size_t open = lossLine.rfind('(');
    const size_t close = lossLine.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return lossLine.substr(open + 1, close - open - 1);
}

MecPress::MecPress(SessionCore& session, MecChoices& chosen)
    : core(session), ui(session.ui), choices(chosen), chip(session.link), mec(chip.wire()) {
    chip.onClosingProblem = [this](const StepError& why, bool) { stepLost(why); };
}

void MecPress::begin() {
    core.stop = false;
    // A new press waits out a stop's grace again, even if the last press found the JIG silent.
    mec.silentAfterStop = false;
    failure_.reset();
    stoppedAt_.reset();
}

bool MecPress::connect() {
    const bool accepted = core.connect(identity_);
    // Third generation only when the connection was accepted and the JIG's identity contains
    // kIdJig3.
    mec.jig3 = accepted && contains(identity_, kIdJig3);
    return accepted;
}

void MecPress::failed(std::string step, std::string reason) {
    // Only the first failure is kept; later ones are ignored, as are later stop points.
    if (!failure_) failure_.emplace(std::move(step), std::move(reason));
}

void MecPress::stoppedAt(std::string step) {
    if (!stoppedAt_) stoppedAt_ = std::move(step);
}

void MecPress::lostAt(const StepError& why, const std::string& code) {
    // Once a stop has been asked for, any lost step counts as where the press stopped, not as a
    // failure.
    if (stopRequested()) return stoppedAt(why.step);
    // A code "E103" turns reason R into "R (E103)"; an empty code adds nothing.
    failed(why.step, why.reason() + (code.empty() ? "" : " (" + code + ")"));
}

void MecPress::stepLost(const StepError& why, const std::string& code) {
    // A Cancelled step writes no line.
    if (why.fault != Fault::Cancelled) say(why.text());
    lostAt(why, code);
}

void MecPress::settle() {
    // A stop outranks a failure, and a failure outranks success.
    if (stoppedAt_)
        core.stopped(*stoppedAt_);
    else if (failure_)
        core.fail(failure_->first, failure_->second);
    else
        core.succeed();
}

void MecPress::say(const std::string& line) { ui.appendLine(kMemo, line); }

void MecPress::timeLine(const char* prefix) { say(prefix + dateTimeText()); }

void MecPress::shapesBlack() {
    ui.setColor(kFwpShape, kBlack);
    ui.setColor(kBootLockShape, kBlack);
}

std::string MecPress::idText() const { return registerValueText(id.data()); }

bool MecPress::MEC16_Step(JtagStep step) {
    const Done done = jtagStep(mec, step);
    if (done) return true;
    stepLost(done.error());
    return false;
}

size_t MecPress::readIdSecondGeneration() {
    const IdAnswer answer = chip.readId(true);
    id = answer.id;
    // The line says that '1' was answered; the ID read's own loss follows.
    if (!answer.error || answer.error->step != kStepJtagReset) say(kAfterJtagReset);
    if (answer.error) stepLost(*answer.error);
    return answer.received;
}

size_t MecPress::MEC16_ReadId() {
    if (!mec.jig3) return readIdSecondGeneration();
    const IdAnswer answer = chip.readId(false);
    id = answer.id;
    if (answer.error) stepLost(*answer.error);
    return answer.received;
}

bool MecPress::writeRegister(const RegisterWrite& w) {
    const Done done = mec16xx::writeRegister(mec, w.address, w.value);
    if (done) {
        say(w.done);
        return true;
    }
    registerLost(done.error(), w.loss);
    return false;
}

void MecPress::registerLost(const StepError& why, const char* loss) {
    if (why.fault != Fault::Cancelled) say(loss);
    // The failure's code is cut from the loss line itself.
    lostAt(why, codeOf(loss));
}

bool MecPress::writeRegisters(std::initializer_list<RegisterWrite> writes) {
    // Writes already done stay done; the sequence stops at the first loss.
    for (const RegisterWrite& w : writes)
        if (!writeRegister(w)) return false;
    return true;
}

void MecPress::finishRegisters(const FinishLines& lines) {
    // Results are not checked, so all three writes are tried. Only the first loss becomes the
    // press's failure.
    writeRegister({kRegMode, kModeFinish, "Write to reg FF3908h 100h", lines.modeFinish});
    writeRegister({kRegMode, kModeIdle, "Write to reg FF3908h 0", lines.modeIdle});
    writeRegister({kRegEnable, kEnableOff, "Write to reg FF3910h 0", lines.enableOff});
}

void MecPress::MEC16_Indicate(bool ok) { chip.indicate(ok); }

void MecPress::MEC16_Release() { chip.release(); }

void MecPress::resultByte(bool ok) {
    // Its answer, if any, only must not reach the next exchange.
    (void)indicate(mec, ok, kRegisterWait);
}

void MecPress::sendBare(uint8_t byte) {
    // A byte the bridge refuses shows in the answers that do not come.
    (void)sendByte(mec, "send", byte);
}

bool MecPress::showProtection(uint8_t statusByte, const ProtectionLines& lines) {
    const Protection p = protectionOf(statusByte);
    // Both lines and both shapes are always set. The failure reason then names whichever
    // protections are on.
    say(p.fwp ? lines.fwpSet : lines.fwpClear);
    ui.setColor(kFwpShape, p.fwp ? kRed : kGreen);
    say(p.bootLock ? lines.bootLockSet : lines.bootLockClear);
    ui.setColor(kBootLockShape, p.bootLock ? kRed : kGreen);
    if (!p.fwp && !p.bootLock) return false;
    if (p.fwp && p.bootLock)
        failed("protection",
               "the flash is write-protected by the FWP pin and its boot block is locked");
    else if (p.fwp)
        failed("protection", "the flash is write-protected by the FWP pin (nFWP held low)");
    else
        failed("protection", "the boot block is locked (Boot_Lock)");
    return true;
}

bool MecPress::protectionRefuses(uint8_t statusByte) {
    return showProtection(statusByte, {"--> СТОИТ ЗАЩИТА ЗАПИСИ ! (FWP ножка)",
                                       "--> Стирание и запись разрешена (FWP ножка)",
                                       "--> Стоит Boot_Lock ! (защита загрузочного блока)",
                                       "--> Стирание и запись загрузочного блока разрешена"});
}

}  // namespace zjig::mec16xx
