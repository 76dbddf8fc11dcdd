// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/jig_link.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "jiglink/identity.h"

namespace zjig {

namespace {
// A stop signal only sets a flag, which wakes no wait: every wait looks at it
// at least this often, a small share of the 0.3 s a stop may take, and still
// only fifty wake-ups a second for a JIG that stays silent.
constexpr milliseconds kStopLookEvery{20};
}  // namespace

const char* waitResultText(WaitResult r) {
    switch (r) {
        case WaitResult::Ok:
            return "ok";
        case WaitResult::TimedOut:
            return "timed out";
        case WaitResult::Cancelled:
            return "cancelled";
        case WaitResult::Overflow:
            return "too many bytes";
        case WaitResult::LinkError:
            return "link error";
    }
    return "?";
}

JigLink::JigLink(LinkEnv env, size_t bufferSize) : env_(std::move(env)), buffer_(bufferSize, 0) {}

JigLink::~JigLink() { (void)close(); }

FtStatus JigLink::enumerate() {
    deviceCount = 0;
    if (!env_.devices) return FtStatus::OtherError;
    return env_.devices->createDeviceInfoList(deviceCount);
}

FtStatus JigLink::open(uint32_t index) {
    if (!env_.devices) return FtStatus::DeviceNotFound;
    // A bridge is opened once: the device held is let go before it is
    // opened again.
    if (device_ && openIndex_ == index) (void)close();
    std::unique_ptr<Device> next;
    const FtStatus s = env_.devices->open(index, next);
    // A device that fails to open leaves the one held open: the update goes
    // on with the last device that was opened.
    if (!ftOk(s)) return s;
    (void)close();
    device_ = std::move(next);
    openIndex_ = index;
    return s;
}

#define ZJIG_ON_DEVICE(call)                          \
    do {                                              \
        if (!device_) return FtStatus::InvalidHandle; \
        return device_->call;                         \
    } while (0)

FtStatus JigLink::reset() { ZJIG_ON_DEVICE(resetDevice()); }
FtStatus JigLink::setBaudRate(uint32_t baud) {
    if (baud > 0) baud_ = baud;
    ZJIG_ON_DEVICE(setBaudRate(baud));
}
FtStatus JigLink::setDataCharacteristics() {
    ZJIG_ON_DEVICE(setDataCharacteristics(kBits8, kStopBits1, kParityNone));
}
FtStatus JigLink::setTimeouts(uint32_t readMs, uint32_t writeMs) {
    readTimeoutMs_ = readMs;
    ZJIG_ON_DEVICE(setTimeouts(readMs, writeMs));
}
FtStatus JigLink::setLatencyTimer(uint8_t ms) { ZJIG_ON_DEVICE(setLatencyTimer(ms)); }
FtStatus JigLink::purge(uint32_t mask) { ZJIG_ON_DEVICE(purge(mask)); }
FtStatus JigLink::getDriverVersion() { ZJIG_ON_DEVICE(getDriverVersion(driverVersion)); }
FtStatus JigLink::getStatus() { ZJIG_ON_DEVICE(getStatus(rxQueue, txQueue, eventStatus)); }

#undef ZJIG_ON_DEVICE

FtStatus JigLink::write(uint32_t n) {
    bytesMoved = 0;
    if (!device_) return FtStatus::InvalidHandle;
    n = std::min<uint32_t>(n, static_cast<uint32_t>(buffer_.size()));
    return device_->write(buffer_.data(), n, bytesMoved);
}

FtStatus JigLink::send(std::initializer_list<uint8_t> bytes) {
    return send(std::data(bytes), static_cast<uint32_t>(bytes.size()));
}

FtStatus JigLink::send(const uint8_t* data, uint32_t n) {
    if (buffer_.size() < n) buffer_.resize(n);
    std::memcpy(buffer_.data(), data, n);
    return write(n);
}

FtStatus JigLink::read(uint32_t n) {
    bytesMoved = 0;
    if (!device_) return FtStatus::InvalidHandle;
    if (buffer_.size() < n) buffer_.resize(n);
    return device_->read(buffer_.data(), n, bytesMoved);
}

WaitResult JigLink::endOfWait(bool stopSeen) {
    if (stopSeen || cancelled()) {
        silentAfterStop_ = true;
        if (stopSeen) return WaitResult::Cancelled;
    }
    return WaitResult::TimedOut;
}

milliseconds JigLink::closingLimit(milliseconds limit) const {
    return silentAfterStop_ && cancelled() ? milliseconds(0) : limit;
}

FtStatus JigLink::close() {
    silentAfterStop_ = false;
    if (!device_) return FtStatus::InvalidHandle;
    // One look at the queue when it is empty already; a device that cannot
    // tell (a failed status) is closed at once.
    (void)pollUntil(
        kClosingDrain, false, [&] { return txQueue == 0 ? WaitResult::Ok : WaitResult::TimedOut; },
        StopRule::Ignore);
    FtStatus s = device_->close();
    device_.reset();
    return s;
}

void JigLink::configure(uint32_t readMs, uint32_t writeMs) {
    (void)reset();
    (void)setBaudRate(kLinkBaud);
    (void)setDataCharacteristics();
    (void)setTimeouts(readMs, writeMs);
}

uint32_t JigLink::identify(std::string& identity) {
    buffer_[0] = kIdentifyCommand;
    (void)write(1);
    // The identity is one line, shorter than the 32 bytes asked for: take
    // what has come as it comes and stop at its line end, instead of letting
    // one read of 32 bytes wait out the whole read time-out. A JIG that sends
    // no line end still ends at the time-out, with what it sent.
    uint8_t answer[kIdentityMaxBytes];
    uint32_t got = 0;
    const auto deadline = Clock::now() + milliseconds(readTimeoutMs_);
    while (device_ && got < kIdentityMaxBytes) {
        if (!ftOk(getStatus())) break;
        if (rxQueue > 0) {
            uint32_t moved = 0;
            const uint32_t want = std::min(rxQueue, kIdentityMaxBytes - got);
            if (!ftOk(device_->read(answer + got, want, moved))) break;
            const bool lineEnd =
                std::find(answer + got, answer + got + moved, '\n') != answer + got + moved;
            got += moved;
            if (lineEnd) break;
            continue;
        }
        if (cancelled() || Clock::now() >= deadline) break;
        device_->waitForData(rxQueue, deadline);
    }
    if (buffer_.size() < kIdentityMaxBytes) buffer_.resize(kIdentityMaxBytes);
    std::memcpy(buffer_.data(), answer, got);
    bytesMoved = got;
    if (got > 0) identity = PrintableText(buffer_.data(), got);
    return got;
}

milliseconds JigLink::effectiveLimit(milliseconds ownDefault) const {
    return env_.userTimeout ? *env_.userTimeout : ownDefault;
}

// Polls the link's status until `ready` says so. Between polls the caller
// blocks in the backend until more bytes may have come, so a silent JIG costs
// no CPU; the deadline and the cancel flag end every wait.
// `limit` is the wait's whole limit, the user's `--timeout` already applied.
template <typename Ready>
WaitResult JigLink::pollUntil(milliseconds limit, bool forReceive, Ready ready, StopRule onStop) {
    auto deadline = Clock::now() + limit;
    bool stopSeen = false;
    Clock::duration txWait{};
    uint32_t txBefore = 0;
    while (true) {
        if (!ftOk(getStatus())) return WaitResult::LinkError;
        WaitResult r = ready();
        if (r != WaitResult::TimedOut) return r;
        const auto now = Clock::now();
        if (onStop != StopRule::Ignore && !stopSeen && cancelled()) {
            if (onStop == StopRule::End) return WaitResult::Cancelled;
            stopSeen = true;
            deadline = std::min(deadline, now + kFinishAfterStop);
        }
        if (now >= deadline) return endOfWait(stopSeen);
        if (forReceive) {
            device_->waitForData(rxQueue, std::min(deadline, now + kStopLookEvery));
        } else {
            // Look again when the queued bytes should have left the wire (ten
            // bit times each); a queue that did not shrink meanwhile is looked
            // at half as often each time, up to the cancel slice.
            const Clock::duration wire = std::chrono::nanoseconds(
                uint64_t{txQueue} * 10'000'000'000ull / std::max<uint32_t>(baud_, 1));
            txWait = txWait > Clock::duration::zero() && txQueue >= txBefore
                         ? std::min<Clock::duration>(2 * txWait, kStopLookEvery)
                         : std::max<Clock::duration>(wire, std::chrono::microseconds(10));
            txBefore = txQueue;
            std::this_thread::sleep_until(std::min(deadline, now + txWait));
        }
    }
}

WaitResult JigLink::waitForInput(uint32_t k, milliseconds limit) {
    if (!device_) return WaitResult::LinkError;
    return pollUntil(effectiveLimit(limit), true,
                     [&] { return rxQueue >= k ? WaitResult::Ok : WaitResult::TimedOut; });
}

WaitResult JigLink::waitForExactly(uint32_t k, milliseconds limit) {
    if (!device_) return WaitResult::LinkError;
    return pollUntil(effectiveLimit(limit), true, [&] {
        if (rxQueue == k) return WaitResult::Ok;
        return rxQueue > k ? WaitResult::Overflow : WaitResult::TimedOut;
    });
}

WaitResult JigLink::readByte(milliseconds limit) {
    return readOneByte(effectiveLimit(limit), StopRule::End);
}

WaitResult JigLink::readOneByte(milliseconds limit, StopRule onStop) {
    if (!device_) return WaitResult::LinkError;
    auto deadline = Clock::now() + limit;
    bool stopSeen = false;
    while (true) {
        // Take the byte at once when it is queued; otherwise wait for it
        // in the backend rather than in a read, so a cancel is seen promptly.
        if (!ftOk(getStatus())) return WaitResult::LinkError;
        if (rxQueue > 0) {
            if (!ftOk(read(1))) return WaitResult::LinkError;
            if (bytesMoved == 1) return WaitResult::Ok;
        }
        const auto now = Clock::now();
        if (onStop != StopRule::Ignore && !stopSeen && cancelled()) {
            if (onStop == StopRule::End) return WaitResult::Cancelled;
            stopSeen = true;
            deadline = std::min(deadline, now + kFinishAfterStop);
        }
        if (now >= deadline) return endOfWait(stopSeen);
        device_->waitForData(rxQueue, std::min(deadline, now + kStopLookEvery));
    }
}

WaitResult JigLink::drain(milliseconds limit) {
    if (!device_) return WaitResult::LinkError;
    return pollUntil(effectiveLimit(limit), false,
                     [&] { return txQueue == 0 ? WaitResult::Ok : WaitResult::TimedOut; });
}

bool JigLink::takeClosingAnswer(milliseconds limit, uint32_t n) {
    if (!device_) return false;
    const WaitResult r = pollUntil(
        closingLimit(limit), true,
        [&] { return rxQueue >= n ? WaitResult::Ok : WaitResult::TimedOut; }, StopRule::Ignore);
    return r == WaitResult::Ok && ftOk(read(n)) && bytesMoved == n;
}

bool JigLink::sendResultByte(uint8_t result, bool takeAnswer) {
    // A result byte the bridge refuses shows in the answer that does not come.
    (void)send({result});
    if (!takeAnswer) return true;
    // After a stop a stalled JIG must not hold the program up for a whole
    // read time-out; a working one still answers at once.
    if (cancelled()) return takeClosingAnswer(kClosingAnswerAfterStop);
    // The answer is only kept out of the next identity.
    return ftOk(read(1));
}

void JigLink::drainAndClose() { (void)close(); }

// --- typed exchanges ---

namespace {
Fault faultOf(WaitResult r) {
    switch (r) {
        case WaitResult::TimedOut:
            return Fault::TimedOut;
        case WaitResult::Cancelled:
            return Fault::Cancelled;
        case WaitResult::Overflow:
            return Fault::Overflow;
        case WaitResult::LinkError:
        case WaitResult::Ok:
            break;
    }
    return Fault::LinkError;
}
}  // namespace

StepError JigLink::stepError(std::string_view step, WaitResult r, milliseconds limit,
                             uint32_t expected) const {
    StepError e;
    e.step = std::string(step);
    e.fault = faultOf(r);
    e.limit = effectiveLimit(limit);
    e.expected = expected;
    e.received = rxQueue;
    return e;
}

Done JigLink::put(std::string_view step, std::initializer_list<uint8_t> bytes) {
    return put(step, std::data(bytes), bytes.size());
}

Done JigLink::put(std::string_view step, const uint8_t* data, size_t n) {
    const auto count = static_cast<uint32_t>(n);
    if (!ftOk(send(data, count)) || bytesMoved != count) {
        StepError e = stepError(step, WaitResult::LinkError, milliseconds(0), count);
        e.received = 0;
        return e;
    }
    return {};
}

// The `n` bytes a wait has seen queued. A bridge that hands over fewer is a
// link error that says how many it gave.
Expected<Bytes> JigLink::readAnswer(std::string_view step, uint32_t n, milliseconds limit) {
    if (!ftOk(read(n)) || bytesMoved != n) {
        StepError e = stepError(step, WaitResult::LinkError, limit, n);
        e.received = bytesMoved;
        return e;
    }
    return Bytes(buffer_.begin(), buffer_.begin() + n);
}

Expected<Bytes> JigLink::take(std::string_view step, uint32_t n, milliseconds limit,
                              OnStop onStop) {
    if (!device_) return stepError(step, WaitResult::LinkError, limit, n);
    const WaitResult r = pollUntil(
        effectiveLimit(limit), true,
        [&] { return rxQueue >= n ? WaitResult::Ok : WaitResult::TimedOut; }, ruleOf(onStop));
    if (r != WaitResult::Ok) return stepError(step, r, limit, n);
    return readAnswer(step, n, limit);
}

Expected<Bytes> JigLink::takeExactly(std::string_view step, uint32_t n, milliseconds limit,
                                     OnStop onStop) {
    if (!device_) return stepError(step, WaitResult::LinkError, limit, n);
    const WaitResult r = pollUntil(
        effectiveLimit(limit), true,
        [&] {
            if (rxQueue == n) return WaitResult::Ok;
            return rxQueue > n ? WaitResult::Overflow : WaitResult::TimedOut;
        },
        ruleOf(onStop));
    if (r != WaitResult::Ok) return stepError(step, r, limit, n);
    return readAnswer(step, n, limit);
}

Expected<Bytes> JigLink::takeAvailable(std::string_view step, uint32_t most, milliseconds limit,
                                       OnStop onStop) {
    if (!device_) return stepError(step, WaitResult::LinkError, limit, 1);
    const WaitResult r = pollUntil(
        effectiveLimit(limit), true,
        [&] { return rxQueue > 0 ? WaitResult::Ok : WaitResult::TimedOut; }, ruleOf(onStop));
    if (r != WaitResult::Ok) return stepError(step, r, limit, 1);
    const uint32_t n = std::min(rxQueue, most);
    if (!ftOk(read(n)) || bytesMoved == 0) return stepError(step, WaitResult::LinkError, limit, n);
    return Bytes(buffer_.begin(), buffer_.begin() + bytesMoved);
}

Done JigLink::dropQueued(std::string_view step) {
    if (!device_ || !ftOk(getStatus())) return stepError(step, WaitResult::LinkError, {}, 0);
    uint32_t left = rxQueue;
    while (left > 0) {
        const auto n = std::min<uint32_t>(left, static_cast<uint32_t>(buffer_.size()));
        if (!ftOk(read(n)) || bytesMoved == 0) return stepError(step, WaitResult::LinkError, {}, 0);
        left -= std::min(left, bytesMoved);
    }
    return {};
}

Expected<uint8_t> JigLink::takeByte(std::string_view step, milliseconds limit, OnStop onStop) {
    const WaitResult r = readOneByte(effectiveLimit(limit), ruleOf(onStop));
    if (r != WaitResult::Ok) return stepError(step, r, limit, 1);
    return buffer_[0];
}

Expected<Bytes> JigLink::takeWithin(std::string_view step, uint32_t n, milliseconds limit) {
    if (!device_) return stepError(step, WaitResult::LinkError, limit, n);
    const WaitResult r = pollUntil(
        closingLimit(limit), true,
        [&] { return rxQueue >= n ? WaitResult::Ok : WaitResult::TimedOut; }, StopRule::Ignore);
    if (r != WaitResult::Ok) {
        StepError e = stepError(step, r, limit, n);
        e.limit = limit;  // its own, whatever --timeout says
        return e;
    }
    return readAnswer(step, n, limit);
}

Expected<Bytes> JigLink::exchange(std::string_view step, const Bytes& out, uint32_t n,
                                  milliseconds limit, OnStop onStop) {
    if (Done sent = put(step, out); !sent) return sent.error();
    return take(step, n, limit, onStop);
}

}  // namespace zjig
