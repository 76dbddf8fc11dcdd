// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_jig.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "sim/jig_impl.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// The JIG's own state file: one key=value line each for generation, family (second generation
// only) and identity, the identity escaped with escapeBytes.
constexpr const char* kJigStateFile = "jig.txt";

// Reads the whole file as bytes. It is false only when the file cannot be opened or the stream
// went bad; reaching end of file is the normal end and is not an error.
bool readFile(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside the file and renamed over it, so that a run cut short never
// leaves half a file behind.
bool writeFileAtomically(const fs::path& path, const std::string& bytes, std::string& error) {
    // The rename below swaps the temporary file for `path` in one step, so a reader sees either
    // the old file or the whole new one.
    const fs::path tmp = path.string() + ".tmp";
#ifdef _WIN32
    std::FILE* out = _wfopen(tmp.c_str(), L"wb");  // any name, whatever the code page
#else
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
#endif
    if (!out) {
        error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // errno is taken right after fwrite because fclose may change it. If the write worked but
    // fclose failed, fclose's errno is reported; otherwise the write's is.
    const int writeErrno = errno;
    if (std::fclose(out) != 0 || !written) {
        error = "cannot write " + tmp.string() + ": " + std::strerror(written ? errno : writeErrno);
        std::error_code ignored;
        // The partial temporary file is removed. A failure to remove it is ignored, since the
        // write error is the one reported.
        fs::remove(tmp, ignored);
        return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Builds an erased (0xFF) image with the marker and identity at offset 0x100, followed by a NUL.
// The identity is written only if marker, identity and NUL all fit; for a 6144-byte flash the tag
// may be at most 6144 - 256 - 1 = 5887 bytes. An empty identity leaves the image all 0xFF.
std::vector<uint8_t> imageWithIdentity(size_t size, const std::string& identity) {
    std::vector<uint8_t> image(size, 0xFF);
    const std::string tag = std::string(kIdentityMarker) + identity;
    constexpr size_t kAt = 0x100;
    if (!identity.empty() && kAt + tag.size() + 1 <= size) {
        std::copy(tag.begin(), tag.end(), image.begin() + kAt);
        image[kAt + tag.size()] = 0;
    }
    return image;
}

// Strips one trailing CR LF only: "ab\r\n\r\n" becomes "ab\r\n", and a lone "\n" stays.
std::string withoutLineEnd(std::string answer) {
    if (answer.size() >= 2 && answer.compare(answer.size() - 2, 2, "\r\n") == 0)
        answer.resize(answer.size() - 2);
    return answer;
}

}  // namespace

// ---------------------------------------------------------------- StateLock

namespace {
// The lock file lives inside the state folder itself, so every program using the same folder
// contends for the same file.
constexpr const char* kLockFile = ".lock";
}

StateLock::~StateLock() { release(); }

bool StateLock::held() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

// Calling this while the lock is already held succeeds at once. Otherwise it opens or creates the
// lock file and tries a non-blocking exclusive lock every 50 ms until `wait` has passed. With a
// wait of 0 it makes exactly one try. The open handle is kept, because the lock lasts only as long
// as the handle does.
bool StateLock::acquire(const std::string& dir, std::chrono::milliseconds wait,
                        std::string& error) {
    if (held()) return true;
    const fs::path path = fs::path(dir) / kLockFile;
    const auto until = Clock::now() + wait;
#ifdef _WIN32
    // The share flags let other programs open the same file. Exclusion comes only from the
    // one-byte range lock taken below.
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "sim: state=" + dir + " cannot be written: Windows error " +
                std::to_string(GetLastError());
        return false;
    }
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
        const DWORD why = GetLastError();
        // Any error other than a held lock fails at once. A held lock is retried until the
        // deadline.
        if (why != ERROR_LOCK_VIOLATION || Clock::now() >= until) {
            CloseHandle(h);
            error = why == ERROR_LOCK_VIOLATION
                        ? "sim: state=" + dir + " is in use by another program"
                        : "sim: state=" + dir + " cannot be locked: Windows error " +
                              std::to_string(why);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    handle_ = h;
#else
    // With O_CLOEXEC, a program started from this one does not inherit the descriptor and keep the
    // lock alive.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "sim: state=" + dir + " cannot be written: " + std::strerror(errno);
        return false;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int why = errno;
        // EINTR is retried like a busy lock; if the deadline has passed, it is reported as "in
        // use".
        if ((why != EWOULDBLOCK && why != EINTR) || Clock::now() >= until) {
            ::close(fd);
            error = why == EWOULDBLOCK || why == EINTR
                        ? "sim: state=" + dir + " is in use by another program"
                        : "sim: state=" + dir + " cannot be locked: " + std::strerror(why);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fd_ = fd;
#endif
    return true;
}

void StateLock::release() {
#ifdef _WIN32
    // The exchange lets only one caller close the handle, so a second release, or the destructor
    // after one, does nothing.
    if (void* h = handle_.exchange(nullptr)) CloseHandle(static_cast<HANDLE>(h));
#else
    if (const int fd = fd_.exchange(-1); fd >= 0) ::close(fd);  // closing drops the lock
#endif
}

// ---------------------------------------------------------------- Impl

SimJig::Impl::Impl(Options options, std::vector<std::unique_ptr<Target>> ts)
    : opts(std::move(options)), targets(std::move(ts)), link(opts.realSpeed) {
    // The typed pointers are borrowed from `targets`, which owns them. If two targets share a
    // type, the later one is kept.
    for (auto& t : targets) {
        if (auto* e = dynamic_cast<EneKb90xx*>(t.get())) ene = e;
        if (auto* e = dynamic_cast<EdidEeprom*>(t.get())) edid = e;
        if (auto* n = dynamic_cast<NpceSpi*>(t.get())) npce = n;
        if (auto* k = dynamic_cast<KeyboardMatrix*>(t.get())) keyboard = k;
    }
    // A family is tracked only for the second generation. loadState and saveState follow the same
    // rule.
    running_.family = opts.generation == 2 ? opts.family : Family::None;
    // An `id=` answer is used byte for byte, with no CR LF added. The default identity gets CR LF
    // appended.
    running_.answer = opts.identity
                          ? *opts.identity
                          : defaultIdentity(opts.generation, opts.jig3Old, opts.family) + "\r\n";
    // The bootloader flash embeds the identity without its line end.
    boot2Flash = imageWithIdentity(kJig2BootFlashSize, withoutLineEnd(running_.answer));
    boot3Image.assign(kJig3ImageSize, 0xFF);
    link.setResetPolicy(opts.resetDelay);
    link.setTechnician([this](uint8_t b, uint32_t baud) { return technicianWatches(b, baud); });
    // On each reset press, unless the firmware is silent, the JIG enters its generation's
    // bootloader and the second-generation bootloader starts again at its sync phase.
    link.setPressHook([this] {
        if (opts.silent) return;
        boot2Phase = Boot2Phase::Sync;
        stage = opts.generation == 2 ? Stage::Jig2Bootloader : Stage::Jig3Bootloader;
    });
}

void SimJig::Impl::start() {
    thread = std::thread([this] { run(); });
}

// The link is powered off before the join. The join is skipped when the thread was never started.
void SimJig::Impl::stop() {
    link.powerOff();
    if (thread.joinable()) thread.join();
}

// running_ is read and written under `m` because the firmware thread and test calls may touch it
// at once.
RunningFirmware SimJig::Impl::running() const {
    std::lock_guard lk(m);
    return running_;
}

void SimJig::Impl::setRunning(RunningFirmware fw) {
    std::lock_guard lk(m);
    running_ = std::move(fw);
}

// A failure of create_directories is kept in `ec` to explain a missing folder. If creation
// reported nothing, the is_directory error is used instead.
bool SimJig::Impl::loadState(std::string& error) {
    const fs::path dir(opts.stateDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Every look at the folder takes an error code: a name that is a loop of
    // symbolic links must be refused with its reason, not throw.
    std::error_code isFolder;
    if (!fs::is_directory(dir, isFolder)) {
        if (!ec) ec = isFolder;
        error = "sim: state=" + opts.stateDir + " is not a folder that can be made" +
                (ec ? ": " + ec.message() : std::string());
        return false;
    }
    const fs::path jigFile = dir / kJigStateFile;
    // If checking for the file itself fails, the JIG state is treated as absent and the defaults
    // stay.
    if (fs::exists(jigFile, ec)) {
        std::vector<uint8_t> bytes;
        if (!readFile(jigFile, bytes)) {
            error = "sim: cannot read " + jigFile.string();
            return false;
        }
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::string line;
        int generation = 0;
        bool haveIdentity = false;
        RunningFirmware fw;
        // Each non-empty line must be key=value with a known key, or loading fails. A repeated key
        // simply overrides the earlier value. Generation accepts exactly "2" or "3"; family
        // accepts "none" or one of the four family names.
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            const auto eq = line.find('=');
            const std::string key = line.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
            bool ok = eq != std::string::npos;
            if (ok && key == "generation") {
                ok = value == "2" || value == "3";
                generation = ok ? value[0] - '0' : 0;
            } else if (ok && key == "identity") {
                ok = unescapeBytes(value, fw.answer);
                haveIdentity = ok;
            } else if (ok && key == "family") {
                fw.family = Family::None;
                for (Family f : {Family::V41, Family::V42, Family::Ite, Family::Npce})
                    if (value == familyText(f)) fw.family = f;
                ok = fw.family != Family::None || value == "none";
            } else {
                ok = false;
            }
            if (!ok) {
                error = "sim: " + jigFile.string() + ": bad line '" + line + "'";
                return false;
            }
        }
        // Generation and identity are required. Family may be missing, leaving RunningFirmware's
        // default.
        if (generation == 0 || !haveIdentity) {
            error = "sim: " + jigFile.string() + " lacks its generation or identity";
            return false;
        }
        if (generation != opts.generation) {
            error = "sim: state=" + opts.stateDir + " belongs to a " +
                    (generation == 2 ? "second" : "third") + "-generation JIG, not this one";
            return false;
        }
        // A third-generation JIG never carries a family, whatever the file says.
        if (generation == 3) fw.family = Family::None;
        setRunning(fw);  // the firmware thread may be running (a reopen)
    }
    // A target whose file is missing keeps its current memory. A target that refuses its bytes
    // without saying why gets "is not valid".
    for (auto& t : targets) {
        const fs::path file = dir / t->stateFileName();
        if (!fs::exists(file, ec)) continue;
        std::vector<uint8_t> bytes;
        std::string why;
        if (!readFile(file, bytes))
            why = "cannot be read";
        else if (!t->loadState(bytes, why) && why.empty())
            why = "is not valid";
        if (!why.empty()) {
            error = "sim: " + file.string() + " " + why;
            return false;
        }
    }
    return true;
}

// Without a state folder there is nothing to save, and this counts as success. saveMutex keeps
// concurrent saves from interleaving their files.
bool SimJig::Impl::saveState(std::string* why) {
    if (opts.stateDir.empty()) return true;
    std::lock_guard saving(saveMutex);
    const fs::path dir(opts.stateDir);
    std::string error;
    // A change made while the device is closed (a test setting a memory) is
    // saved under the lock too, so that it cannot cross another program's.
    StateLock briefly;
    // When this port does not hold the folder, a lock is taken just for this save. It is released
    // when `briefly` goes out of scope.
    if (!stateLock.held() && !briefly.acquire(opts.stateDir, kStateLockWait, error)) {
        if (why) *why = error;
        std::lock_guard lk(m);
        stateError = error;
        return false;
    }
    const RunningFirmware fw = running();
    // The layout matches what loadState reads. The family line is written only for the second
    // generation.
    std::string jig = "generation=" + std::to_string(opts.generation) + "\n";
    if (opts.generation == 2)
        jig += std::string("family=") +
               (fw.family == Family::None ? "none" : familyText(fw.family)) + "\n";
    jig += "identity=" + escapeBytes(fw.answer) + "\n";
    bool ok = writeFileAtomically(dir / kJigStateFile, jig, error);
    // Writing stops at the first failure. Files already written stay replaced.
    for (auto& t : targets) {
        if (!ok) break;
        const auto bytes = t->saveState();
        ok = writeFileAtomically(dir / t->stateFileName(), std::string(bytes.begin(), bytes.end()),
                                 error);
    }
    // `m` also guards stateError. Without a `why` to fill, a warning is printed only when the
    // error differs from the last one recorded, so the same failure repeated warns once.
    std::lock_guard lk(m);
    if (!ok) {
        error = "sim: state=" + opts.stateDir + ": " + error;
        // Said once per failure, not silently dropped: the run goes on, but
        // the next one will not find this change.
        if (why)
            *why = error;
        else if (stateError != error)
            std::fprintf(stderr, "warning: %s\n", error.c_str());
    }
    stateError = ok ? std::string() : error;
    return ok;
}

// Errors from create_directories are ignored here; loadState reports a folder it cannot use.
bool SimJig::Impl::lockState(std::string& error) {
    if (opts.stateDir.empty() || stateLock.held()) return true;
    std::error_code ec;
    fs::create_directories(opts.stateDir, ec);
    if (!stateLock.acquire(opts.stateDir, kStateLockWait, error)) return false;
    // Another program may have changed the folder since this port was made:
    // start from what it left. Then save at once, so that a folder that
    // cannot take the state is found now and not after the run.
    if (!loadState(error) || !saveState(&error)) {
        // On failure the lock is let go, so a failed open leaves the folder free.
        stateLock.release();
        return false;
    }
    return true;
}

// The state is saved while the lock is still held. Taking saveMutex then waits for a save running
// on another thread before the lock is released.
void SimJig::Impl::unlockState() {
    if (!stateLock.held()) return;
    saveState();
    std::lock_guard saving(saveMutex);  // not in the middle of a save
    stateLock.release();
}

// ---------------------------------------------------------------- SimJig

SimJig::SimJig(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The firmware thread is stopped first, so nothing changes the memories after the final save.
SimJig::~SimJig() {
    impl_->stop();
    // Saved only while the device is open and the folder is ours: once closed,
    // every change is on disk already, and another program may have written
    // the folder since.
    impl_->unlockState();
    // The wire log is closed only after the thread has stopped and the state is saved.
    if (impl_->wireLog) std::fclose(impl_->wireLog);
}

// wireLogMutex keeps writes from several threads from interleaving inside one chunk.
void SimJig::Impl::logHostBytes(const uint8_t* data, size_t n) {
    if (!wireLog || n == 0) return;
    std::lock_guard lk(wireLogMutex);
    // On disk at once: a test reads it while the program still runs, or after
    // the program was ended by a signal.
    std::fwrite(data, 1, n, wireLog);
    std::fflush(wireLog);
}

std::vector<uint8_t> SimJig::takeHostBytes() { return impl_->link.takeHostBytes(); }
std::string SimJig::identity() const { return withoutLineEnd(impl_->running().answer); }
std::string SimJig::identityAnswer() const { return impl_->running().answer; }
int SimJig::generation() const { return impl_->opts.generation; }
SimJig::Stage SimJig::stage() const { return impl_->stage.load(); }
uint32_t SimJig::jigBaud() const { return impl_->link.jigBaud(); }
int SimJig::resetPresses() const { return impl_->link.resetPresses(); }
void SimJig::pressResetButton() { impl_->link.pressResetNow(); }

std::vector<uint8_t> SimJig::eneFlash() const { return impl_->ene->flash(); }

// The save happens only if the target accepted the bytes. A failed save does not change the
// result; it shows in stateError().
bool SimJig::setEneFlash(const std::vector<uint8_t>& bytes) {
    if (!impl_->ene->setFlash(bytes)) return false;
    impl_->saveState();
    return true;
}

std::vector<uint8_t> SimJig::edidEeprom() const { return impl_->edid->memory(); }

bool SimJig::setEdidEeprom(const std::vector<uint8_t>& bytes) {
    if (!impl_->edid->setMemory(bytes)) return false;
    impl_->saveState();
    return true;
}

std::vector<uint8_t> SimJig::npceFlash() const { return impl_->npce->flash(); }

bool SimJig::setNpceFlash(const std::vector<uint8_t>& bytes) {
    if (!impl_->npce->setFlash(bytes)) return false;
    impl_->saveState();
    return true;
}

// The pairs are handed to the keyboard target as given. The target decides how they are worded in
// answers.
void SimJig::queueKeyScan(const std::vector<std::pair<int, int>>& pairs) {
    impl_->keyboard->queuePairs(pairs);
}

void SimJig::queueKeyScanBytes(const std::vector<uint8_t>& answer) {
    impl_->keyboard->queueRaw(answer);
}

uint64_t SimJig::keyScans() const { return impl_->keyboard->scans(); }

// The first target with a matching name answers, with the same bytes its state file would hold.
std::vector<uint8_t> SimJig::targetMemory(const std::string& target) const {
    for (const auto& t : impl_->targets)
        if (target == t->name()) return t->saveState();
    return {};
}

// This is false for an unknown name or refused bytes; the target's reason is discarded.
bool SimJig::setTargetMemory(const std::string& target, const std::vector<uint8_t>& bytes) {
    for (const auto& t : impl_->targets) {
        if (target != t->name()) continue;
        std::string error;
        if (!t->loadState(bytes, error)) return false;
        impl_->saveState();
        return true;
    }
    return false;
}

std::array<uint8_t, 256> SimJig::cpldRegisters() const { return impl_->cpld_.registers(); }
bool SimJig::cpldWireMode() const { return impl_->cpld_.wireMode(); }

// The flash is copied under `m`, so a caller never sees a half-written image.
std::vector<uint8_t> SimJig::jig2BootFlash() const {
    std::lock_guard lk(impl_->m);
    return impl_->boot2Flash;
}

// Only the first boot3Length bytes are returned, not the whole 0xFF-filled buffer.
std::vector<uint8_t> SimJig::jig3BootImage() const {
    std::lock_guard lk(impl_->m);
    return {impl_->boot3Image.begin(),
            impl_->boot3Image.begin() + static_cast<std::ptrdiff_t>(impl_->boot3Length)};
}

std::string SimJig::stateError() const {
    std::lock_guard lk(impl_->m);
    return impl_->stateError;
}

// ---------------------------------------------------------------- SimDevice

SimDevice::SimDevice() = default;
SimDevice::~SimDevice() = default;

// The order matters: saved state loads before `blank` and `flaky`, so `blank` erases even memories
// kept by `state=`. The thread starts last, once every option is in place. An early failure
// returns before the thread exists.
std::unique_ptr<SimDevice> SimDevice::create(const std::string& options, std::string& error) {
    Options opts;
    auto targets = makeTargets();
    if (!parseOptions(options, opts, targets, error)) return nullptr;
    auto impl = std::make_unique<SimJig::Impl>(std::move(opts), std::move(targets));
    if (!impl->opts.stateDir.empty() && !impl->loadState(error)) return nullptr;
    for (auto& target : impl->targets) {
        if (impl->opts.blank) target->erase();
        target->setFlakyRead(impl->opts.flakyRead);
    }
    if (!impl->opts.wireLog.empty()) {
        impl->wireLog = std::fopen(impl->opts.wireLog.c_str(), "wb");
        if (!impl->wireLog) {
            error = "sim: wirelog=" + impl->opts.wireLog + " cannot be written";
            return nullptr;
        }
    }
    std::unique_ptr<SimDevice> device(new SimDevice());
    device->jig_.reset(new SimJig(std::move(impl)));
    device->jig_->impl_->start();
    return device;
}

// A previous error is cleared first. `noOpen` refuses without a message. The folder is locked
// before the link opens, and it is released, after a save, if the link fails to open.
bool SimDevice::open() {
    auto& impl = *jig_->impl_;
    openError_.clear();
    if (impl.opts.noOpen) return false;
    if (!impl.lockState(openError_)) return false;
    if (impl.link.open()) return true;
    impl.unlockState();
    return false;
}

// The link closes first, so no new change arrives between the final save and the release.
void SimDevice::close() {
    jig_->impl_->link.close();
    jig_->impl_->unlockState();
}

std::string SimDevice::openError() const { return openError_; }
bool SimDevice::isOpen() const { return jig_->impl_->link.isOpen(); }

void SimDevice::resetDevice() {
    if (isOpen()) jig_->impl_->link.resetDevice();
}

void SimDevice::setBaudRate(uint32_t baud) {
    if (isOpen()) jig_->impl_->link.setBaudRate(baud);
}

void SimDevice::setDataCharacteristics(uint8_t bits, uint8_t stopBits, uint8_t parity) {
    // Only 8 data bits, stop-bit value 0 and parity 0 make the flag true. The three values
    // themselves are not kept.
    if (isOpen()) jig_->impl_->link.setLineFormat(bits == 8 && stopBits == 0 && parity == 0);
}

void SimDevice::setLatencyTimer(uint8_t ms) {
    if (isOpen()) jig_->impl_->link.setLatencyTimer(ms);
}

void SimDevice::setTimeouts(uint32_t readMs, uint32_t writeMs) {
    if (isOpen()) jig_->impl_->link.setTimeouts(readMs, writeMs);
}

// A closed device reports driver version 0.
uint32_t SimDevice::driverVersion() const { return isOpen() ? jig_->impl_->opts.driverVersion : 0; }
size_t SimDevice::write(const uint8_t* data, size_t n) {
    const size_t taken = jig_->impl_->link.write(data, n);
    // Only the bytes the link accepted are logged, in the order they were taken.
    jig_->impl_->logHostBytes(data, taken);
    return taken;
}
size_t SimDevice::read(uint8_t* data, size_t n) { return jig_->impl_->link.read(data, n); }
void SimDevice::status(uint32_t& rxQueue, uint32_t& txQueue) {
    jig_->impl_->link.status(rxQueue, txQueue);
    // With `drainNever`, an open device always reports at least one byte waiting to be sent.
    if (jig_->impl_->opts.drainNever && isOpen() && txQueue == 0) txQueue = 1;
}

void SimDevice::purge(bool rx, bool tx) {
    if (isOpen()) jig_->impl_->link.purge(rx, tx);
}

void SimDevice::waitForData(uint32_t rxSeen, Clock::time_point until) {
    jig_->impl_->link.waitForData(rxSeen, until);
}
std::vector<uint8_t> SimDevice::takeHostBytes() { return jig_->impl_->link.takeHostBytes(); }
std::string SimDevice::identity() const { return jig_->identity(); }
SimJig& SimDevice::jig() { return *jig_; }

}  // namespace sim
