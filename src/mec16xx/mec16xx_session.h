// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx mode window's work: the connection check with the protection
// status, the flash read (main area, and INFO on request), the erase and the
// write, with the worker that streams the flash. The window forwards its
// events to the handlers below (named after the window's controls) and shows
// what the session sends through the port.
#pragma once

#include <memory>
#include <string>

#include "session/session_core.h"

namespace zjig {

class Mec16Session : public CoreModeSession {
  public:
    explicit Mec16Session(const ModeContext& context);
    ~Mec16Session() override;  // stops a running operation and joins its worker

    // --- window events, on the window thread ---
    void FormCreate() override;
    void BitBtn_MEC16Click();        // "Check connect to MEC"
    void BitBtn_RD_MEC16Click();     // "Read FLASH MEC "
    void BitBtn_MEC16_ERASEClick();  // "Erase FLASH MEC16"
    void BitBtn_MEC16_WRITEClick();  // "Write FLASH MEC16"
    void EXIT_MEC16Click();          // "STOP and EXIT"
    void BitBtn_MEC16_HELPClick();   // "HELP"
    // The check boxes were ticked or cleared by the user.
    void CheckBox_MEC16_RDClick(bool ticked);
    void CheckBox_erase_mec16Click(bool ticked);
    // "Erase before write" and "Verify after write", both ticked at first:
    // the write erases the main flash first, and reads it back and compares
    // it with the image after.
    void CheckBox_erase_before_write_mec16Click(bool ticked);
    void CheckBox_verify_mec16Click(bool ticked);

    // --- for both front ends: the window's events above come here ---
    void checkConnection();
    bool startRead(ReadKind kind, FileChoice file) override;
    void startErase();
    bool startWrite(FileChoice file) override;
    // A read takes the INFO area after the main flash; an erase erases it.
    void setReadInfo(bool info);
    void setEraseInfo(bool info);
    void setEraseBeforeWrite(bool erase);
    void setVerifyAfterWrite(bool verify);

    // True while a press runs. An operation has succeeded when it ended
    // with its success byte and no loss line.
    bool busy() const override;
    // Set by EXIT during an operation. The operation stops at its next
    // block or step (a block already asked for is finished first); only
    // the INFO area of a read runs on to its end.
    bool userBreak() const;

    // The rest of the session's state is private to its implementation.
    struct State;

  protected:
    SessionCore& core() const override;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace zjig

namespace zjig::mec16xx {
// The mode registry's factory for this mode.
std::unique_ptr<ModeSession> makeSession(const ModeContext& context);
}  // namespace zjig::mec16xx
