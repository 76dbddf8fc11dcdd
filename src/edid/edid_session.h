// SPDX-License-Identifier: GPL-3.0-or-later
// The EDID EEPROM mode window's work: an LCD panel's 256-byte EEPROM read
// into a file with its hex view, and a file written into it. Each press runs
// on the session's worker (the exchanges are in edid_protocol.h); the window
// thread only starts it.
#pragma once

#include <memory>

#include "session/session_core.h"

namespace zjig {

class EdidSession : public CoreModeSession {
  public:
    explicit EdidSession(const ModeContext& context);
    ~EdidSession() override;

    // --- window events, on the window thread ---
    void FormCreate() override;
    // READ and WRITE start their press and return; a press while one runs
    // is refused.
    void EDID_READClick();
    void EDID_WRITEClick();
    void EXIT_EDIDClick();
    // "Verify after write", ticked at the start: a write reads the EEPROM
    // back and compares it with the image.
    void CheckBox_EDID_VERIFYClick(bool ticked);

    // --- for both front ends, with the file they have ---
    bool startRead(ReadKind kind, FileChoice file) override;
    bool startWrite(FileChoice file) override;
    // Whether a write reads the EEPROM back and compares it with the image.
    void setVerifyAfterWrite(bool verify);

    // --- for the front ends ---
    // True while a press runs. An operation has succeeded when the JIG
    // answered "OK" (a read: and the file was saved).
    bool busy() const override;

    // The rest of the session's state is private to its implementation.
    struct State;

  protected:
    SessionCore& core() const override;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace zjig

namespace zjig::edid {
// The mode registry's factory for this mode.
std::unique_ptr<ModeSession> makeSession(const ModeContext& context);
}  // namespace zjig::edid
