// SPDX-License-Identifier: GPL-3.0-or-later
// What the front ends need of every mode session, whatever its mode: the
// window's creation, whether an operation runs, waiting for it, stopping it,
// and how the last press ended. Each mode's session implements it; the mode
// registry makes the sessions.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/executor.h"
#include "base/job_record.h"
#include "base/modes.h"
#include "base/outcome.h"
#include "base/ui_port.h"
#include "jiglink/connect_jig.h"
#include "jiglink/jig_link.h"

namespace zjig {

// What a session is made with.
struct ModeContext {
    LinkEnv env;
    UiPort* ui = nullptr;
    Executor* windowThread = nullptr;
    // Where the JIG firmware files and the default script are (ends with a separator).
    std::string firmwareDir;
    // Where files opened by their bare name lie (the motherboard databases):
    // empty for the current directory, else a folder ending with a separator.
    std::string dataDir;
    // Told of every operation's end with its record; none keeps no record.
    JobObserver* jobs = nullptr;
};

// How a read runs: once into FILE; twice over, FILE only when the two dumps
// are equal (both kept as FILE.part and FILE.second.part when not, an
// earlier FILE left as it was); as a verify of the chip against FILE, which
// writes no file of the user's; or as a write's dry run, which says where a
// write of the image FILE would change the chip and writes nothing.
enum class ReadKind { Once, Twice, Verify, WritePreview };

// Where an operation's file comes from: the path its caller already has
// (zjig's FILE, the second read of a check), or, without one, the mode's own
// file dialog at the moment the Part asks for it.
struct FileChoice {
    std::optional<std::string> path;
    // Told the file once it is known, before anything is written to it; a
    // text back refuses the file with that reason.
    std::function<std::string(const std::string&)> accept;

    static FileChoice ask() { return {}; }
    static FileChoice given(std::string file) { return {std::move(file), {}}; }
};

class ModeSession {
  public:
    virtual ~ModeSession() = default;

    // The window has been created: fill its lists, set its colours.
    virtual void FormCreate() = 0;
    // True while an operation runs (the mode's tag is not "NONE").
    virtual bool busy() const = 0;
    // Waits up to `limit` for a running operation to end and joins its worker.
    virtual bool waitIdle(std::chrono::milliseconds limit) = 0;
    // Stops a running operation at its next wait (closing bytes sent, link
    // closed, file kept as a failed operation keeps it) and joins its worker.
    virtual void shutdown() = 0;
    // Asks a running operation to stop at its next wait, without waiting for
    // it: the window thread can then go on answering the operation's last
    // dialogs until its worker has ended.
    virtual void requestStop() = 0;
    // How the last press ended: true when the operation succeeded. Empty
    // until a press got past the busy check and ended.
    virtual std::optional<bool> lastOperationSucceeded() const = 0;
    // The same with its step and reason.
    virtual std::optional<Outcome> lastOutcome() const = 0;
    // The mode this session serves.
    virtual const ModeDescriptor& descriptor() const = 0;
    // What the last press's ConnectJig found; empty when it ended before.
    virtual std::optional<ConnectResult> lastConnectResult() const = 0;

    // A read of the chip as `kind` asks, into FILE or against the image
    // FILE, as one press: both front ends start it with the file they have.
    // False when the mode has no read or a press runs (nothing starts).
    virtual bool startRead(ReadKind kind, FileChoice file) {
        (void)kind;
        (void)file;
        return false;
    }
    // A write of the image `file`, as the mode's WRITE does it. False when
    // the mode has no write or a press runs.
    virtual bool startWrite(FileChoice file) {
        (void)file;
        return false;
    }
};

}  // namespace zjig
