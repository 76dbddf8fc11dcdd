// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX mode window's work: the motherboard database and cable
// routing, and the flash read, write and verification. The window forwards
// its events to the handlers below (named after the window's controls); a
// press runs on the session's worker and shows what it does through the
// port, its exchanges with the JIG being those of kb901x_protocol.h.
#pragma once

#include <memory>
#include <string>

#include "session/session_core.h"

namespace zjig {

inline constexpr const char* kEneDatabaseName = modeById("kb901x_form").database;

class Kb901xSession : public CoreModeSession {
  public:
    // The motherboard database is `context.dataDir` + kEneDatabaseName.
    explicit Kb901xSession(const ModeContext& context);
    ~Kb901xSession() override;  // stops a running press and joins its worker

    // --- window events, on the window thread; the apply, the read and the
    // write start a press and return at once ---
    void FormCreate() override;
    void ComboBox_KB901XSelect(const std::string& motherboardText);
    void ComboBox_KB901X_FFCSelect(const std::string& cableText);
    void CheckBox_KB901XClick(bool ticked);
    void SpeedButton1Click();
    void KB901X_READClick();
    void KB901X_WRITEClick();
    void EXIT_KB901XClick();

    // --- for both front ends: the window's events above come here ---
    // The motherboard record and the cable ("30 pin") chosen, and whether
    // pin 1 of the cable meets pin 1 of the connector (else mirrored).
    void selectMotherboard(const std::string& motherboardText);
    void selectCable(const std::string& cableText);
    void setCableOneToOne(bool oneToOne);
    // Sends the chosen routing to the JIG (a press).
    void applyRouting();
    bool startRead(ReadKind kind, FileChoice file) override;
    bool startWrite(FileChoice file) override;

    // True while a press runs: the handlers of the others refuse, EXIT does
    // nothing. Its outcome says how it ended.
    bool busy() const override;
    // Set by a complete apply, cleared by EXIT and by the next apply.
    bool routingApplied() const;

    // The rest of the session's state is private to its implementation.
    struct State;

  protected:
    SessionCore& core() const override;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace zjig

namespace zjig::kb901x_form {
// The mode registry's factory for this mode.
std::unique_ptr<ModeSession> makeSession(const ModeContext& context);
}  // namespace zjig::kb901x_form
