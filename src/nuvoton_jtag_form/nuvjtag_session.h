// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton JTAG mode window's work: the cable routing, the controller's
// identification, the replay of the JTAG script, and the flash read and the
// erase and page-by-page write, each ended by the window's closing message.
// The window forwards its events to the handlers below (named after the
// window's controls) and shows what the session sends through the port.
// Every handler that talks to the JIG runs as a press on the session's
// worker; the exchanges themselves are in nuvjtag_protocol.
#pragma once

#include <memory>
#include <string>

#include "session/session_core.h"

namespace zjig {

inline constexpr const char* kNuvotonScriptName = "NUVOTON.vss";

class NuvotonJtagSession : public CoreModeSession {
  public:
    // The default script is `context.firmwareDir` + kNuvotonScriptName.
    explicit NuvotonJtagSession(const ModeContext& context);
    ~NuvotonJtagSession() override;  // stops a running press and joins its worker

    // --- window events, on the window thread ---
    void FormCreate() override;
    void CheckBox1Click(bool checked);
    // "Verify after write": the flash is read back and compared after a
    // write (ticked when the window is created).
    void CheckBox_NUV_VERIFYClick(bool checked);
    // Presses, each on the worker: "settings", "check" (with the script's
    // replay), "read", "write", "exit". A press while one runs does nothing.
    void BitBtn_SETTINGSClick();
    void BitBtn_CONNECTClick();
    void BitBtn_NUV_JTAG_RDClick();
    void BitBtn_NUV_JTAG_WRClick();
    void BitBtn_EXIT_NUVClick();
    // The script's file dialog, on the window thread (no JIG involved).
    void BitBtnFILE_OPENClick();

    // --- for both front ends: the window's events above come here ---
    // The cable's pin 1 on pin 1 of the connector (else the reversed cable).
    void setCableOneToOne(bool oneToOne);
    void setVerifyAfterWrite(bool verify);
    // "Send settings" and "Check connect to Nuvoton" (with the script's
    // replay), each a press.
    void sendSettings();
    void checkConnection();
    // The script the check replays; empty: the default one.
    void chooseScript(const std::string& path);
    // A read twice or a verify brings the controller up again before each
    // read after the first, as the technician would.
    bool startRead(ReadKind kind, FileChoice file) override;
    bool startWrite(FileChoice file) override;

    // True from a press's start until its end, the closing message and the
    // JIG's release after a read or a write included.
    bool busy() const override;

    struct State;

  protected:
    SessionCore& core() const override;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace zjig

namespace zjig::nuvoton_jtag_form {
// The mode registry's factory for this mode.
std::unique_ptr<ModeSession> makeSession(const ModeContext& context);
}  // namespace zjig::nuvoton_jtag_form
