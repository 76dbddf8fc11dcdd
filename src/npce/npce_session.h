// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI mode window's work: identification of the controller's
// flash, its read to a file, and its erase, write and verification from a
// file. Each press runs on the session's worker (the exchanges are in
// npce_protocol.h); the window thread only starts it and shows what the
// session sends through the port.
#pragma once

#include <memory>
#include <string>

#include "session/session_core.h"

namespace zjig {

class NpceSession : public CoreModeSession {
  public:
    explicit NpceSession(const ModeContext& context);
    ~NpceSession() override;  // stops a running operation and joins its worker

    // --- window events, on the window thread ---
    void FormCreate() override;
    // READ and WRITE start their press and return; a press while one runs
    // is refused.
    void NPCE_READClick();
    void NPCE_WRITEClick();
    void EXIT_NPCEClick();

    // --- for both front ends, with the file they have ---
    bool startRead(ReadKind kind, FileChoice file) override;
    bool startWrite(FileChoice file) override;

    // --- for the front ends ---
    // True while a press runs. A read has succeeded when it ended with the
    // success byte and FILE holds the dump; a write when its verification
    // found the flash equal to the image.
    bool busy() const override;

    // The rest of the session's state is private to its implementation.
    struct State;

  protected:
    SessionCore& core() const override;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace zjig

namespace zjig::npce {
// The mode registry's factory for this mode.
std::unique_ptr<ModeSession> makeSession(const ModeContext& context);
}  // namespace zjig::npce
