// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/session_core.h"

#include <algorithm>

#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/files.h"
#include "base/image_compare.h"

namespace zjig {

namespace {
// A press whose body set no outcome is a fault of the program, not of the
// JIG; it is reported as such rather than taken for a success.
constexpr const char* kNoOutcome = "the operation ended without a result (a fault of the program)";
}  // namespace

// The session's `ui` is bound by dereferencing `context.ui`, so a context without a port cannot
// build a core; `jobs_` may stay null, and then ended presses leave no record.
SessionCore::SessionCore(const ModeContext& context, const ModeDescriptor& descriptor,
                         size_t bufferSize)
    : mode(descriptor), ui(*context.ui), link(context.env, bufferSize), jobs_(context.jobs) {
    // The link watches `stop` at its waits, so `requestStop()`, `shutdown()` or the destructor
    // setting it ends a running press at its next wait.
    link.setCancelFlag(&stop);
}

// Destruction first stops and joins a running press and closes the link, so the worker never runs
// on a half-destroyed core.
SessionCore::~SessionCore() { shutdown(); }

// --- a press ---

bool SessionCore::press(std::string operation, std::function<void()> body) {
    // With no given path, `chooseFile()` falls back to the mode's file dialog.
    return press(std::move(operation), FileChoice::ask(), std::move(body));
}

bool SessionCore::press(std::string operation, FileChoice file, std::function<void()> body) {
    {
        // Testing and setting `running_` under one lock lets only one of two racing presses start;
        // the other returns false with nothing reset.
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return false;
        running_ = true;
    }
    // The worker of the press before has ended (running_ was clear); its
    // thread is let go before the next one starts.
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // These fields are reset under the lock because `lastOutcome()`, `lastConnectResult()` and
        // `succeed()` reach them from other threads.
        operation_ = std::move(operation);
        outcome_.reset();
        connectResult_.reset();
        warnings_.clear();
    }
    // A STOP meant for the press before must not end this one at its first wait.
    stop = false;
    // The worker-only fields are set before the thread starts, and starting a `std::thread` orders
    // these writes before the body's reads.
    file_ = std::move(file);
    fileRefusal_.reset();
    job_ = {};
    // `operation` was moved into `operation_` above, so the record must copy `operation_`.
    job_.operation = operation_;
    job_.mode = mode.command;
    job_.started = std::chrono::system_clock::now();
    // The window hears that the mode is busy before the worker can send anything.
    ui.pressStarted(mode.window);
    // `running_` is cleared only by `launch`'s wrapper after this lambda returns, so
    // `pressRunning()` stays true until `pressEnded` has been called.
    launch([this, body = std::move(body)] {
        body();
        // Whatever path the press took, the JIG is handed on.
        closeLink();
        Outcome outcome;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A body that called none of `succeed()`, `fail()`, `stopped()` or `refuse()` ends as
            // a failure with `kNoOutcome`.
            if (!outcome_) {
                Outcome fault;
                fault.kind = OutcomeKind::Failed;
                fault.reason = kNoOutcome;
                setOutcomeLocked(std::move(fault));
            }
            // When `chooseFile()` refused the file and the body then refused the press, the file
            // check's reason replaces the body's. A body that failed, stopped or succeeded instead
            // keeps its own outcome.
            if (fileRefusal_ && outcome_->kind == OutcomeKind::Refused)
                setOutcomeLocked({OutcomeKind::Refused, {}, {}, *fileRefusal_});
            // Copying the outcome under the lock lets the observer and the window use it after the
            // lock is released.
            outcome = *outcome_;
        }
        job_.outcome = outcome;
        job_.ended = std::chrono::system_clock::now();
        // The record is kept before the window hears of the end, so that
        // whoever waits for the press finds its record there.
        if (jobs_) jobs_->jobEnded(job_);
        // The window is told last, after the link is closed and the record is handed on.
        ui.pressEnded(mode.window, outcome);
    });
    return true;
}

// A given path skips the dialog, but `accept` still judges it. A cancelled dialog returns nothing
// without setting `fileRefusal_`, so only a refusal by `accept` changes the press's refusal
// reason.
std::optional<std::string> SessionCore::chooseFile(const FileDialogSpec& spec) {
    std::optional<std::string> path = file_.path ? file_.path : ui.fileDialog(spec);
    if (path && file_.accept) {
        if (std::string problem = file_.accept(*path); !problem.empty()) {
            ui.messageBox(MessageKind::Warning, displayText(problem));
            fileRefusal_ = std::move(problem);
            return std::nullopt;
        }
    }
    // Only an accepted path becomes the record's file.
    if (path) job_.file = *path;
    return path;
}

// A new file forgets an earlier file's refusal, so each read of a multi-read press is judged on
// its own.
void SessionCore::useFile(FileChoice file) {
    file_ = std::move(file);
    fileRefusal_.reset();
}

// Assigning to a `std::thread` that is still joinable calls `std::terminate`, so every caller must
// have joined `worker_` first, as `press()` does.
void SessionCore::launch(std::function<void()> body) {
    worker_ = std::thread([this, body = std::move(body)] {
        body();
        // `running_` is cleared and waiters are woken under the lock, so `waitIdle()` cannot miss
        // the change between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        workerEnded_.notify_all();
    });
}

bool SessionCore::pressRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

// The caller must hold `mutex_`; every outcome is stamped with the running press's operation name.
void SessionCore::setOutcomeLocked(Outcome outcome) {
    outcome.operation = operation_;
    outcome_ = std::move(outcome);
}

// Each warning goes into the remark only once. For example, remark "saved" with warnings {"blank",
// "blank"} gives "saved; warning: blank", and an empty remark gives "warning: blank".
void SessionCore::succeed(std::string remark) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A dump that reads blank is saved, yet the technician must see why it
    // may be worthless at the first glance (once, however many reads of
    // the press found it).
    std::vector<std::string> said;
    for (const std::string& warning : warnings_) {
        if (std::find(said.begin(), said.end(), warning) != said.end()) continue;
        said.push_back(warning);
        if (!remark.empty()) remark += "; ";
        remark += "warning: " + warning;
    }
    setOutcomeLocked({OutcomeKind::Succeeded, {}, {}, std::move(remark)});
}

void SessionCore::fail(std::string step, std::string reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    setOutcomeLocked({OutcomeKind::Failed, {}, std::move(step), std::move(reason)});
}

// A cancelled exchange becomes a stop at its step, and the error's reason is dropped.
void SessionCore::fail(const StepError& error) {
    if (error.fault == Fault::Cancelled) return stopped(error.step);
    fail(error.step, error.reason());
}

void SessionCore::stopped(std::string step) {
    std::lock_guard<std::mutex> lock(mutex_);
    setOutcomeLocked({OutcomeKind::Stopped, {}, std::move(step), "stopped before the end"});
}

void SessionCore::refuse(std::string reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    setOutcomeLocked({OutcomeKind::Refused, {}, {}, std::move(reason)});
}

// `identity` is cleared first, so a refused connect never leaves the last press's identity in it;
// the result is kept whatever it was.
bool SessionCore::connect(std::string& identity, bool showVersionLines) {
    identity.clear();
    const ConnectResult r = ConnectJig(link, ui, mode, identity, showVersionLines);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connectResult_ = r;
    }
    if (r == ConnectResult::Accepted) return true;
    // A stop while the JIG was being looked for is a stop, not a missing JIG.
    if (link.cancelled()) {
        stopped("looking for the programmer");
        return false;
    }
    std::string reason = connectResultText(r);
    // A port that would not open says why (held by another program, no
    // permission): the commonest first-day problem, and not the JIG's fault.
    if (r == ConnectResult::NoJig && link.env().devices) {
        if (const std::string why = link.env().devices->lastError(); !why.empty())
            reason += " (" + why + ")";
    }
    refuse(std::move(reason));
    return false;
}

// The send's own result is ignored; a press's outcome is set by its body, not here.
void SessionCore::sendResult(uint8_t result, bool takeAnswer) {
    (void)link.sendResultByte(result, takeAnswer);
}

void SessionCore::closeLink() { link.drainAndClose(); }

// The image's size and SHA-256 go into the record before the question, so a cancelled write still
// records which image it refused.
bool SessionCore::confirmImageSize(const std::string& path, const LoadedFile& image,
                                   uint64_t deviceSize, uint8_t padByte,
                                   const std::string& memory) {
    const DumpCheck check = checkDump(image.bytes.data(), image.bytes.size(), 0, DumpSource::Image);
    job_.file = path;
    job_.content = ContentRecord{check.size, check.sha256};
    reportCheck("Image " + path, check);
    const std::string warning = imageSizeWarning(path, image.size, deviceSize, padByte, memory);
    // A right-sized image gives an empty warning and goes on without asking.
    if (warning.empty()) return true;
    if (ui.confirm(MessageKind::Warning, displayText(warning) + "\n\nWrite it all the same?",
                   "Continue", "Cancel"))
        return true;
    refuse(displayText(warning) + " The write was cancelled; nothing was changed.");
    return false;
}

// Every memo the mode names gets the summary and each warning; null entries are skipped.
void SessionCore::reportCheck(const std::string& label, const DumpCheck& check) {
    for (const char* memo : mode.connect.memos) {
        if (!memo) continue;
        ui.notice(memo, NoticeKind::Info, label + ": " + check.summary());
        for (const std::string& warning : check.warnings)
            ui.notice(memo, NoticeKind::Warning, warning);
        // The command line prints a notice once, for the memo it shows.
    }
    // The warnings are also kept for the press, so `succeed()` puts them into its remark.
    std::lock_guard<std::mutex> lock(mutex_);
    warnings_.insert(warnings_.end(), check.warnings.begin(), check.warnings.end());
}

void SessionCore::notice(NoticeKind kind, const std::string& text) {
    for (const char* memo : mode.connect.memos)
        if (memo) ui.notice(memo, kind, text);
}

// The block count rounds up. For example, `chipBytes` 10000 with 4096-byte blocks gives
// (10000+4095)/4096 = 3 blocks, all NotYet.
void SessionCore::mapBegin(const std::string& file) {
    const size_t block = comparisonBlock(mode);
    map_.assign((mode.chipBytes + block - 1) / block, BlockFill::NotYet);
    FlashMapUpdate update;
    update.begin = true;
    update.blockBytes = block;
    update.blockCount = map_.size();
    update.file = file;
    ui.flashMap(mode.window, update);
}

void SessionCore::mapPassed(uint64_t offset, const uint8_t* bytes, size_t count) {
    const size_t block = comparisonBlock(mode);
    // Before `mapBegin()` the map is empty, so every offset is past its end and nothing is sent;
    // bytes past the chip's end are cut off.
    if (count == 0 || offset >= map_.size() * block) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, map_.size() * block - offset));
    FlashMapUpdate update;
    update.first = static_cast<size_t>(offset / block);
    // A range is split at block edges. For example, with 4096-byte blocks, offset 4000 and count
    // 200 give 96 bytes into block 0, then 104 into block 1, so two fills are sent from `first` =
    // 0.
    for (size_t at = 0; at < count;) {
        const size_t index = static_cast<size_t>((offset + at) / block);
        const size_t piece = std::min(count - at, (index + 1) * block - (offset + at));
        const BlockFill fill = blockFill(bytes + at, piece);
        // NotYet takes the piece's fill, a block already marked Differs stays marked Differs, and
        // pieces that disagree make the block Data.
        BlockFill& shown = map_[index];
        // A block is blank or zero only when every piece of it is.
        if (shown == BlockFill::NotYet)
            shown = fill;
        else if (shown != fill && shown != BlockFill::Differs)
            shown = BlockFill::Data;
        update.fills.push_back(shown);
        at += piece;
    }
    ui.flashMap(mode.window, update);
}

void SessionCore::mapDiffers(uint64_t offset, size_t count) {
    const size_t block = comparisonBlock(mode);
    if (count == 0 || offset >= map_.size() * block) return;
    FlashMapUpdate update;
    update.first = static_cast<size_t>(offset / block);
    // The last byte is clamped to the map. For example, offset 4000, count 200 and 4096-byte
    // blocks turn blocks 0 to 1 red.
    const size_t last = static_cast<size_t>(
        std::min<uint64_t>(offset + count - 1, map_.size() * block - 1) / block);
    for (size_t index = update.first; index <= last; ++index) {
        map_[index] = BlockFill::Differs;
        update.fills.push_back(BlockFill::Differs);
    }
    ui.flashMap(mode.window, update);
}

void SessionCore::mapDiffers(const ImageDifference& difference, size_t blockSize) {
    // The ranges count blocks of `blockSize`, which are turned into byte offsets so the map's own
    // block size decides which blocks turn red.
    for (const auto& [first, last] : difference.blockRanges)
        mapDiffers(first * blockSize, (last - first + 1) * blockSize);
}

void SessionCore::mapDiffers(const std::vector<std::pair<size_t, size_t>>& blockRanges) {
    const size_t block = comparisonBlock(mode);
    // These ranges are already in the map's blocks.
    for (const auto& [first, last] : blockRanges)
        mapDiffers(first * block, (last - first + 1) * block);
}

// Only the file name is sent; the map's blocks are left as they are.
void SessionCore::mapNames(const std::string& file) {
    FlashMapUpdate update;
    update.file = file;
    update.rename = true;
    ui.flashMap(mode.window, update);
}

void SessionCore::checkSavedDump(const std::string& path) {
    DumpCheck check;
    // A dump that cannot be read back records no content, and its warning still reaches the memos
    // and the success remark.
    if (const std::string problem = checkDumpFile(path, mode.chipBytes, DumpSource::Read, check);
        !problem.empty()) {
        check = {};
        check.warnings.push_back("the dump could not be read back for its check: " + problem);
        for (const char* memo : mode.connect.memos)
            if (memo) ui.notice(memo, NoticeKind::Warning, check.warnings.back());
        std::lock_guard<std::mutex> lock(mutex_);
        warnings_.push_back(check.warnings.back());
        return;
    }
    job_.content = ContentRecord{check.size, check.sha256};
    reportCheck("Dump " + path, check);
    // The verdict, when there is one, follows the check's summary and warnings.
    for (const char* memo : mode.connect.memos)
        if (memo && !check.verdict.empty()) ui.notice(memo, NoticeKind::Info, check.verdict);
}

// --- files ---

void SessionCore::abandonDump(DumpFile& dump) {
    if (const std::string warning = dump.abandon(); !warning.empty())
        ui.messageBox(MessageKind::Warning, displayText(warning));
}

// `ok` false abandons the dump without committing; a commit that fails shows `createError` and
// returns false.
bool SessionCore::finishDump(DumpFile& dump, bool ok, const std::string& createError) {
    if (!ok) {
        abandonDump(dump);
        return false;
    }
    const std::string problem = dump.commit();
    if (problem.empty()) {
        checkSavedDump(dump.path());
        return true;
    }
    ui.messageBox(MessageKind::Error, createError + "\n" + displayText(problem));
    return false;
}

std::string SessionCore::waitFailureLine(const std::string& where, WaitResult r,
                                         std::chrono::milliseconds limit) const {
    // A wait that ended well yields `where` unchanged.
    if (r == WaitResult::Ok) return where;
    return link.stepError(where, r, limit).text();
}

// --- the worker ---

bool SessionCore::waitIdle(std::chrono::milliseconds limit) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // This returns false when `limit` passes with the press still running; the worker is
        // joined only after the lock is released.
        if (!workerEnded_.wait_for(lock, limit, [&] { return !running_; })) return false;
    }
    if (worker_.joinable()) worker_.join();
    return true;
}

void SessionCore::shutdown() {
    // The press may call `closeLink()` itself while ending; closing again here covers a core with
    // no press. `stop` is cleared afterwards so the next press starts uncancelled.
    stop = true;
    if (worker_.joinable()) worker_.join();
    closeLink();
    stop = false;
}

// The worker writes these fields under `mutex_`, so readers on other threads take it too.
std::optional<Outcome> SessionCore::lastOutcome() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
}

std::optional<bool> SessionCore::lastOperationSucceeded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!outcome_) return std::nullopt;
    return outcome_->succeeded();
}

std::optional<ConnectResult> SessionCore::lastConnectResult() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connectResult_;
}

}  // namespace zjig
