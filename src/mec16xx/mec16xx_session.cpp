// SPDX-License-Identifier: GPL-3.0-or-later
#include "mec16xx/mec16xx_session.h"

#include "flow/read_press.h"
#include "mec16xx/mec16xx_commands.h"
#include "mec16xx/mec16xx_controls.h"
#include "mec16xx/mec16xx_press.h"

namespace zjig {

using namespace mec16xx;

// The press is built from references to core and choices, so both are declared ahead of it and are
// constructed first; moving press above them would hand it unbuilt members.
struct Mec16Session::State {
    // The core is made for the mode registered as "mec16xx", with the transfer buffer size as its
    // buffer.
    explicit State(const ModeContext& context)
        : core(context, modeById("mec16xx"), kTransferBufferSize), press(core, choices) {}

    SessionCore core;
    MecChoices choices;
    // The running press's own; the window thread never touches it.
    MecPress press;

    // The check boxes are set from the choices' own defaults, so the window and what the presses
    // read agree before the user ticks anything.
    void FormCreate() {
        core.ui.setGaugeMax(kGauge, kLayoutGaugeMax);
        press.shapesBlack();
        core.ui.setEnabled(kWriteInfoBox, false);
        core.ui.setChecked(kEraseFirstBox, choices.eraseBeforeWrite);
        core.ui.setChecked(kVerifyBox, choices.verifyAfterWrite);
    }

    // During a press EXIT only marks the break: a read of the INFO area does not get the core's
    // stop, so it runs to its end, while userBreak still reports the click. Idle, it returns to
    // the main window and hides this one.
    void EXIT_MEC16Click() {
        if (core.pressRunning()) {
            choices.userBreak = true;
            // The INFO area of a read runs on to its end.
            if (!choices.readingInfo) core.stop = true;
            return;
        }
        core.ui.showWindow(kMainWindow);
        core.ui.hideWindow(kWindow);
    }

    // A help click during a press is ignored, so the memo holds only the press's own lines; idle,
    // each help line is appended in order.
    void BitBtn_MEC16_HELPClick() {
        if (core.pressRunning()) return;
        for (auto line : kHelpLines) core.ui.appendLine(kMemo, std::string(line));
    }
};

Mec16Session::Mec16Session(const ModeContext& context) : state_(std::make_unique<State>(context)) {}

// shutdown runs in the destructor body, before state_ is destroyed, so the worker is stopped and
// joined while the State its jobs point into still exists.
Mec16Session::~Mec16Session() { shutdown(); }

SessionCore& Mec16Session::core() const { return state_->core; }

void Mec16Session::FormCreate() { state_->FormCreate(); }
// Every press runs on the session's worker; one that comes while another
// runs is refused by the core and does nothing.
void Mec16Session::BitBtn_MEC16Click() { checkConnection(); }
void Mec16Session::BitBtn_RD_MEC16Click() { startRead(ReadKind::Once, FileChoice::ask()); }
void Mec16Session::BitBtn_MEC16_ERASEClick() { startErase(); }
void Mec16Session::BitBtn_MEC16_WRITEClick() { startWrite(FileChoice::ask()); }
void Mec16Session::EXIT_MEC16Click() { state_->EXIT_MEC16Click(); }
void Mec16Session::BitBtn_MEC16_HELPClick() { state_->BitBtn_MEC16_HELPClick(); }
void Mec16Session::CheckBox_MEC16_RDClick(bool ticked) { setReadInfo(ticked); }
void Mec16Session::CheckBox_erase_mec16Click(bool ticked) { setEraseInfo(ticked); }
void Mec16Session::CheckBox_erase_before_write_mec16Click(bool ticked) {
    setEraseBeforeWrite(ticked);
}
void Mec16Session::CheckBox_verify_mec16Click(bool ticked) { setVerifyAfterWrite(ticked); }

void Mec16Session::checkConnection() {
    // The jobs capture the State pointer rather than this; it stays valid until shutdown has
    // joined the worker.
    state_->core.press("check", [s = state_.get()] { mec16xx::checkConnection(s->press); });
}
// Reads go through the shared read flow, which takes the kind and the file choice and returns
// whether the read started; the job itself is the MEC read.
bool Mec16Session::startRead(ReadKind kind, FileChoice file) {
    return flow::startRead(state_->core, kind, std::move(file),
                           [s = state_.get()] { readFlash(s->press); });
}
void Mec16Session::startErase() {
    state_->core.press("erase", [s = state_.get()] { eraseFlash(s->press); });
}
bool Mec16Session::startWrite(FileChoice file) {
    return state_->core.press("write", std::move(file),
                              [s = state_.get()] { writeFlash(s->press); });
}
// These write the choices at once; a read takes readInfo only after its file is open, so a change
// made before then still counts.
void Mec16Session::setReadInfo(bool info) { state_->choices.readInfo = info; }
void Mec16Session::setEraseInfo(bool info) { state_->choices.eraseInfo = info; }
void Mec16Session::setEraseBeforeWrite(bool erase) { state_->choices.eraseBeforeWrite = erase; }
void Mec16Session::setVerifyAfterWrite(bool verify) { state_->choices.verifyAfterWrite = verify; }

bool Mec16Session::busy() const { return state_->core.pressRunning(); }
// The flag is atomic: EXIT sets it on the window thread while the worker reads it.
bool Mec16Session::userBreak() const { return state_->choices.userBreak.load(); }

}  // namespace zjig

namespace zjig::mec16xx {
std::unique_ptr<ModeSession> makeSession(const ModeContext& context) {
    return std::make_unique<Mec16Session>(context);
}
}  // namespace zjig::mec16xx
