// SPDX-License-Identifier: GPL-3.0-or-later
// The parts every mode session is built from: the mode's descriptor, its own
// link with its stop flag, the worker every press runs on, the outcome of the
// last press, and the few steps each press shares (connect, send the result
// byte, let the link go, describe a wait that failed, end a read's file).
//
// A press runs on the mode's worker, never on the window thread: the window
// thread only starts it and shows what it sends through the port, so the
// window repaints, moves and acts on STOP while the press waits for the JIG.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/job_record.h"
#include "base/modes.h"
#include "base/outcome.h"
#include "base/ui_port.h"
#include "jiglink/connect_jig.h"
#include "jiglink/jig_link.h"
#include "session/mode_session.h"

namespace zjig {

class DumpFile;
struct DumpCheck;
struct ImageDifference;
struct LoadedFile;

class SessionCore {
  public:
    SessionCore(const ModeContext& context, const ModeDescriptor& mode, size_t bufferSize);
    ~SessionCore();  // stops and joins a running press
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    const ModeDescriptor& mode;
    UiPort& ui;
    JigLink link;
    // The link's own cancel flag: set to end a running operation at its next wait.
    std::atomic<bool> stop{false};

    // --- a press, on the mode's worker ---
    // Starts `body` on the worker as the press `operation` ("read", "check")
    // and returns at once. A mode that is busy refuses: nothing starts and
    // false comes back. Before `body` the last outcome is forgotten and the
    // window told that the mode is busy; after it the link is let go, and
    // the window told the outcome and that the mode is idle again. A body
    // that set no outcome has failed.
    bool press(std::string operation, std::function<void()> body);
    // The same for a press whose file is `file`: its body asks for it with
    // chooseFile().
    bool press(std::string operation, FileChoice file, std::function<void()> body);
    // True from the moment a press is accepted until its window has been
    // told its outcome.
    bool pressRunning() const;

    // The file of the running press where the Part asks for it: the path
    // the press was given, else the dialog `spec`; then the press's own
    // check of it. Nothing when the dialog was cancelled, or when the check
    // refused the file (a warning dialog says why, and the press is
    // refused with that reason: the body's own refusal does not replace it).
    std::optional<std::string> chooseFile(const FileDialogSpec& spec);
    // A press that reads more than once (a read twice, a verify) gives each
    // read its own file.
    void useFile(FileChoice file);

    // The record of the running press, which the flow and the mode fill in
    // as they go (worker only); it is handed to the context's observer when
    // the press has ended.
    JobRecord& job() { return job_; }

    // The outcome of the running press; the last one set counts.
    void succeed(std::string remark = {});
    void fail(std::string step, std::string reason);
    // A failed exchange: stopped when the owner cancelled it, else failed.
    void fail(const StepError& error);
    void stopped(std::string step = {});
    void refuse(std::string reason);

    // ConnectJig on the mode's link; keeps its result. True when accepted.
    // When not accepted the press is refused with ConnectJig's reason.
    bool connect(std::string& identity, bool showVersionLines = true);
    // The success or failure byte that ends a press. With `takeAnswer` the
    // JIG's one-byte answer is read (one read, bounded by the link's read
    // time-out) so that it cannot spill into the next connection's identity;
    // after a stop it is awaited only briefly.
    void sendResult(uint8_t result, bool takeAnswer);
    // The last bytes leave the bridge (with their own short bound, also after
    // a stop), then the link is closed.
    void closeLink();

    // An image whose size is not the device's, before anything changes the
    // device: the window asks (Continue / Cancel, Cancel the default) with
    // how many bytes are padded or dropped; the command line prints it as a
    // warning and goes on. True to go on; a cancel refuses the press. A
    // right-sized image goes on without a question.
    // Before the question, the image's check (its size and SHA-256, and the
    // signs of a dump that went wrong: blank, one pattern, equal halves) is
    // shown as the mode's notices.
    bool confirmImageSize(const std::string& path, const LoadedFile& image, uint64_t deviceSize,
                          uint8_t padByte, const std::string& memory = "the flash");

    // --- the check of a dump ---
    // The dump FILE a read has just saved, checked against the mode's chip:
    // "Dump FILE: N bytes, SHA-256 ..." as an info notice, each sign of a bad
    // read as a warning notice. The warnings also become the remark of the
    // press's success, so the status line shows them. A file that cannot be
    // read back is a warning.
    void checkSavedDump(const std::string& path);
    // The same for bytes in memory: `label` begins the info notice.
    void reportCheck(const std::string& label, const DumpCheck& check);
    // A finding of the press for the mode's memo (the command line prints
    // it on standard error).
    void notice(NoticeKind kind, const std::string& text);

    // --- the map of the chip in the window ---
    // A pass over the whole chip begins (a read, a write, a read-back) about
    // `file`, the dump or image: the map empties.
    void mapBegin(const std::string& file);
    // `count` bytes from `offset` have been read or written: their blocks
    // take the colour of what they hold (a block that comes in pieces, of
    // all its pieces).
    void mapPassed(uint64_t offset, const uint8_t* bytes, size_t count);
    // The bytes from `offset` on are not what they should be: their blocks
    // turn red.
    void mapDiffers(uint64_t offset, size_t count);
    // Every block of a comparison in blocks of `blockSize` that differs.
    void mapDiffers(const ImageDifference& difference, size_t blockSize);
    // The blocks `first` to `last` (inclusive, in the map's blocks) differ.
    void mapDiffers(const std::vector<std::pair<size_t, size_t>>& blockRanges);
    // The map now shows `file` (its blocks stay): the hex view opens it.
    void mapNames(const std::string& file);

    // A wait that did not end with its bytes, as one memo line.
    std::string waitFailureLine(const std::string& where, WaitResult r,
                                std::chrono::milliseconds limit = kAnswerWait) const;

    // --- a read's file ---
    // A read that failed: its dump is abandoned (an earlier FILE stays as it
    // was), and where that leaves the blocks read is shown in a warning dialog.
    void abandonDump(DumpFile& dump);
    // The end of a read's dump. A read that succeeded replaces FILE; when
    // the disk refuses, an error dialog shows `createError` above the
    // problem. A read that failed is abandoned as above. True when FILE
    // holds the whole read.
    bool finishDump(DumpFile& dump, bool ok, const std::string& createError);

    // --- the worker ---
    bool workerRunning() const { return pressRunning(); }
    bool waitIdle(std::chrono::milliseconds limit);
    // Sets the stop flag, joins the worker, lets the link go, clears the flag.
    void shutdown();

    std::optional<Outcome> lastOutcome() const;
    std::optional<bool> lastOperationSucceeded() const;
    std::optional<ConnectResult> lastConnectResult() const;

  private:
    void setOutcomeLocked(Outcome outcome);
    void launch(std::function<void()> body);

    mutable std::mutex mutex_;
    std::condition_variable workerEnded_;
    bool running_ = false;
    std::string operation_;
    std::optional<Outcome> outcome_;
    std::optional<ConnectResult> connectResult_;
    std::vector<std::string> warnings_;       // the press's data warnings, for its outcome
    std::vector<BlockFill> map_;              // the blocks of the pass (worker only)
    FileChoice file_;                         // the running press's file (worker only)
    std::optional<std::string> fileRefusal_;  // why chooseFile refused it (worker only)
    JobRecord job_;                           // the running press's record (worker only)
    JobObserver* jobs_ = nullptr;
    std::thread worker_;
};

// A session whose outcome, waits and stop are those of its SessionCore.
class CoreModeSession : public ModeSession {
  public:
    bool waitIdle(std::chrono::milliseconds limit) override { return core().waitIdle(limit); }
    void shutdown() override { core().shutdown(); }
    void requestStop() override { core().stop = true; }
    std::optional<bool> lastOperationSucceeded() const override {
        return core().lastOperationSucceeded();
    }
    std::optional<Outcome> lastOutcome() const override { return core().lastOutcome(); }
    std::optional<ConnectResult> lastConnectResult() const override {
        return core().lastConnectResult();
    }
    const ModeDescriptor& descriptor() const override { return core().mode; }

  protected:
    virtual SessionCore& core() const = 0;
};

}  // namespace zjig
