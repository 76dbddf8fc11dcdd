// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell.h"

#include "base/clock_text.h"
#include "base/modes.h"
#include "base/names.h"
#include "jiglink/connect_jig.h"
#include "jiglink/identity.h"

namespace zjig {

namespace {
// Frames the run-log entries written at each detection and at a forced update.
const std::string kAsterisks(38, '*');

// Help lines for the flat-cable work of a third-generation JIG.
const char* const kFfcHelpLines[] = {
    "  The sequence of the connection while working on a flexible cable.",
    "1 Connect the motherboard and the programmer via a flexible cable.",
    "2 Connect the ground between the motherboard and the programmer.",
    ("3 In the shell, choose a motherboard, a flexible cable, the first in the first or not, and "
     "then click APPLY SETTINGS."),
    "4 Only NOW it is possible to connect the power supply to the motherboard !",
    "",
};
}  // namespace

// config_ is declared before runLog_ and link_, so it has already been moved in when they read
// from it. The three timers (300 ms, 5 s, 200 ms) run on the window thread's executor and call
// back into this shell.
Shell::Shell(ShellConfig config, UiPort& ui, Executor& windowThread)
    : config_(std::move(config)),
      ui_(ui),
      windowThread_(windowThread),
      runLog_(config_.runLogPath),
      link_(config_.env, kShellBufferSize),
      timerRun_(windowThread, std::chrono::milliseconds(300), [this] { Timer_RUNTimer(); }),
      timer5Sec_(windowThread, std::chrono::milliseconds(5000), [this] { Timer_5SECTimer(); }),
      timerMsg_(windowThread, std::chrono::milliseconds(200), [this] { TimerMSGTimer(); }) {}

Shell::~Shell() {
    // The cancel flag is raised before the join, so a running update stops at its next wait and
    // the join does not block until the update finishes on its own.
    updateCancel_ = true;
    if (updateThread_.joinable()) updateThread_.join();
    // The timers are disabled only after the join, once the update thread can no longer switch
    // them on.
    timerRun_.setEnabled(false);
    timer5Sec_.setEnabled(false);
    timerMsg_.setEnabled(false);
}

// The identity and the selection are shared with the update thread, so each read and each write
// takes stateMutex_ and works on a copy.
std::string Shell::identity() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return identity_;
}

void Shell::setIdentity(std::string id) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    identity_ = std::move(id);
}

std::string Shell::selectedText() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return selected_;
}

void Shell::joinUpdate() {
    if (updateThread_.joinable()) updateThread_.join();
}

bool Shell::MAIN_CONNECTClick(const std::string& selectedText) {
    // An empty selection or the placeholder does nothing; true only means the press was not
    // refused because of a running update.
    if (selectedText.empty() || selectedText == kPleaseSelect) return true;
    // The shell's link belongs to the update thread while it runs; a second
    // "Start" then would fight it for the JIG.
    if (updateRunning_) {
        ui_.messageBox(MessageKind::Warning,
                       "The JIG firmware update is still running. Wait for it to end.");
        return false;
    }
    // Reaps a finished update thread first, because assigning a new thread to a joinable
    // std::thread calls std::terminate.
    joinUpdate();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        selected_ = selectedText;
    }
    ui_.clearMemo(names::kMemoUpdate);
    // kKeepHandle leaves the device that answered open, so the update thread can use it.
    DetectJig(kKeepHandle);

    const std::string id = identity();
    // kIdNoDevice means enumeration failed or found no device. A device that was found but stayed
    // silent leaves kIdNoAnswer and goes on to the update below.
    if (id == kIdNoDevice) {
        (void)link_.close();
        std::string text = "JIG not connected to the USB port!";
        for (const auto& line : deviceTroubleLines(config_.env)) text += "\n" + line;
        ui_.messageBox(MessageKind::Error, text);
        return true;
    }
    if (contains(id, kIdJig3Shell)) {
        for (const char* line : kFfcHelpLines) ui_.appendLine(names::kKb901xMemo, line);
    } else {
        ui_.setEnabled(names::kKb901xApply, false);
    }
    // A current third-generation firmware needs no update: the link is closed, and Timer_RUN
    // switches to the mode window 300 ms later.
    if (contains(id, kIdJig3Current)) {
        timerRun_.setEnabled(true);
        ui_.setEnabled(names::kKb901xApply, true);
        (void)link_.close();
        return true;
    }
    // Every other identity, including no answer, starts the firmware update with the link still
    // open.
    runLog_.append("ReadThread_UPD start ... ");
    startUpdateThread();
    return true;
}

void Shell::startUpdateThread(bool forceJig3) {
    // These are reset before the thread starts, so a second press and updateFailure() already
    // treat the new run as running.
    updateCancel_ = false;
    updateFailure_.clear();
    updateRunning_ = true;
    updateThread_ = std::thread([this, forceJig3] {
        // The host is built on the update thread, taking the identity and the selection as they
        // are at that moment.
        UpdateHost host = updateHost();
        host.forceJig3 = forceJig3;
        RunUpdateThread(host);
        // Cleared whatever the update's outcome; the thread stays joinable until joinUpdate reaps
        // it.
        updateRunning_ = false;
    });
}

bool Shell::UpdateJig3Click() {
    if (updateRunning_) {
        ui_.messageBox(MessageKind::Warning,
                       "The JIG firmware update is still running. Wait for it to end.");
        return false;
    }
    joinUpdate();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // A forced update has no selected mode, so the update host gets an empty selection.
        selected_.clear();
    }
    ui_.clearMemo(names::kMemoUpdate);
    runLog_.append({kAsterisks, dateTimeText(), "UPDATE JIG (third generation, device 0)"});
    (void)link_.close();
    // forceJig3 makes the update take the third-generation path whatever the identity says.
    startUpdateThread(true);
    return true;
}

std::string Shell::updateFailure() const {
    // Written by the update thread only while it runs.
    return updateRunning_ ? std::string() : updateFailure_;
}

UpdateHost Shell::updateHost() {
    // The update thread gets references to this shell's own port, link, log, timers and flags, and
    // copies of the identity and the selection. The two callbacks check the public hooks when they
    // are called, not when the host is built, and forceJig3 starts false.
    return UpdateHost{ui_,
                      link_,
                      runLog_,
                      config_.env,
                      config_.firmwareDir,
                      identity(),
                      selectedText(),
                      timerRun_,
                      timer5Sec_,
                      timerMsg_,
                      resetWait_,
                      updateCancel_,
                      [this] {
                          if (onUpdateFailed) onUpdateFailed();
                      },
                      updateFailure_,
                      false,
                      [this] {
                          if (onForcedUpdateDone) onForcedUpdateDone();
                      }};
}

void Shell::DetectJig(const std::string& closeMode) {
    const bool closeAfter = closeMode == kCloseHandle;
    runLog_.append({kAsterisks, dateTimeText(), kAsterisks});
    // The identity starts as kIdNoDevice and turns into kIdNoAnswer once at least one device
    // exists, so callers can tell the two failures apart.
    setIdentity(std::string(kIdNoDevice));
    (void)link_.close();

    if (!ftOk(link_.enumerate())) {
        runLog_.append("Error FT_CreateDeviceInfoList");
        return;
    }
    if (link_.deviceCount == 0) {
        runLog_.append("Error numDevs = 0");
        return;
    }
    setIdentity(std::string(kIdNoAnswer));

    auto logResult = [&](FtStatus s, const char* ok, const char* error) {
        runLog_.append(ftOk(s) ? ok : error);
    };
    // Devices are tried from the highest index down: with three devices, indices 2, 1 and 0 are
    // tried in turn, and the first that answers wins.
    for (uint32_t count = link_.deviceCount; count != 0; --count) {
        runLog_.append("Open  numDevs -> " + std::to_string(count));
        // Opening the next device closes the one before: nothing uses the
        // connection of a device that stayed silent. A device that fails to
        // open leaves the one before open, for the update to work on.
        if (!ftOk(link_.open(count - 1))) {
            runLog_.append("ERROR FT_Open");
            continue;
        }
        runLog_.append("FT_Open OK");
        if (ftOk(link_.getDriverVersion()))
            runLog_.append("FT_GetDriverVersion OK    (" + std::to_string(link_.driverVersion) +
                           ")");
        else
            runLog_.append("Error FT_GetDriverVersion");
        logResult(link_.reset(), "FT_ResetDevice OK", "Error FT_ResetDevice");
        logResult(link_.setBaudRate(kLinkBaud), "FT_SetBaudRate OK", "Error FT_SetBaudRate");
        logResult(link_.setDataCharacteristics(), "FT_SetDataCharacteristics OK",
                  "Error FT_SetDataCharacteristics");
        logResult(link_.setTimeouts(kDefaultTimeoutMs, kDefaultTimeoutMs), "FT_SetTimeouts OK",
                  "Error FT_SetTimeouts");

        std::string answer;
        const uint32_t got = link_.identify(answer);
        runLog_.append("Read answer version bytes -> " + std::to_string(got));
        // Any answer of at least one byte becomes the identity and ends the search; only a device
        // that answered gets the accepted latency timer.
        if (got > 0) {
            setIdentity(answer);
            runLog_.append(answer);
            logResult(link_.setLatencyTimer(kAcceptedLatencyMs), "FT_SetLatencyTimer OK",
                      "Error FT_SetLatencyTimer");
            // With kCloseHandle the link is closed even after a success; with kKeepHandle it stays
            // open on the answering device.
            if (closeAfter) (void)link_.close();
            return;
        }
        if (closeAfter) (void)link_.close();
    }
    // Reached only when every device failed to open or stayed silent; the identity is left as
    // kIdNoAnswer.
    runLog_.append("NOT ANSWER ");
}

void Shell::Timer_RUNTimer() {
    // The timer switches itself off first, so it fires once for each time it is enabled.
    timerRun_.setEnabled(false);
    const std::string selected = selectedText();
    runLog_.append({"User select -> " + selected, "Go to application. End."});
    // When modeWindow gives null for the selection, the main window is still hidden, but no window
    // is shown and the hook is not called.
    const char* window = modeWindow(selected);
    if (window) ui_.showWindow(window);
    ui_.hideWindow(names::kMainWindow);
    if (window && onModeWindowShown) onModeWindowShown(window);
}

void Shell::Timer_5SECTimer() {
    timer5Sec_.setEnabled(false);
    // Five seconds after being enabled, this sets the reset-wait flag that the update host holds
    // by reference.
    resetWait_ = true;
}

}  // namespace zjig

namespace zjig {

void Shell::TimerMSGTimer() {
    // The timer is one-shot: the warning appears once for each time it is enabled.
    timerMsg_.setEnabled(false);
    ui_.messageBox(MessageKind::Warning, " Please press the reset button on the JIG!");
}

void Shell::SpeedButton_UPD_EXITClick() {
    // While an update runs, EXIT only asks it to stop; the window closes on a later press, after
    // the update has ended.
    if (updateRunning_) {
        updateCancel_ = true;
        return;
    }
    ui_.clearMemo(names::kMemoUpdate);
    ui_.setEnabled(names::kUpdateExit, false);
    ui_.hideWindow(names::kUpdateWindow);
}

}  // namespace zjig
