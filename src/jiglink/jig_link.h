// SPDX-License-Identifier: GPL-3.0-or-later
// JigLink: one open connection to the JIG, its transfer buffer and counters,
// the standard open sequence, the identity query and the waiting forms.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jiglink/device.h"
#include "jiglink/exchange.h"

namespace zjig {

using std::chrono::milliseconds;

// What every link of the program shares: the device list and the user's
// limit on how long the JIG may stay silent.
struct LinkEnv {
    DeviceList* devices = nullptr;
    // `--timeout`: when set it replaces every wait's own default limit.
    std::optional<milliseconds> userTimeout;
    // The whole program is stopping (a signal): every wait of every link
    // ends as cancelled, as its owner's own stop would end it.
    const std::atomic<bool>* abort = nullptr;
};

// How a wait ended. Every wait on the link has a deadline and a cancel flag;
// the callers turn anything but Ok into the failure path of their operation.
enum class WaitResult {
    Ok,
    TimedOut,   // the JIG stayed silent for the whole limit
    Cancelled,  // the owner asked the operation to stop
    Overflow,   // more bytes queued than the exchange allows
    LinkError,  // the device call itself failed (unplugged cable)
};
const char* waitResultText(WaitResult r);

// Line settings of every connection.
inline constexpr uint32_t kLinkBaud = 921600;
inline constexpr uint32_t kBootloaderBaud = 115200;
inline constexpr uint32_t kDefaultTimeoutMs = 300;
inline constexpr uint8_t kAcceptedLatencyMs = 2;
inline constexpr uint8_t kIdentifyCommand = 'B';
inline constexpr uint32_t kIdentityMaxBytes = 32;

// Default limits of the waits, used when the user gives no `--timeout`.
inline constexpr milliseconds kAnswerWait{5000};  // a command's short answer
inline constexpr milliseconds kBlockWait{5000};   // one data block
// The last bytes of an operation (its end and result bytes) leave the bridge
// before the link is closed, even after a stop; this bounds that drain.
inline constexpr milliseconds kClosingDrain{1000};
// How long a stopped operation waits for the answer to its closing byte: a
// JIG that still works answers within its latency timer.
inline constexpr milliseconds kClosingAnswerAfterStop{50};
// How long a block or an answer whose command is already out is still
// awaited once a stop has come, so that the closing bytes never land in the
// middle of it. The longest block of any mode (1 KB) is 11 ms on the wire at
// 921600 baud; a JIG that works finishes well within this, and a JIG that
// has fallen silent costs a stop no more than this, whatever the wait's own
// limit (a stop must act within 0.3 s).
inline constexpr milliseconds kFinishAfterStop{100};

class JigLink {
  public:
    JigLink(LinkEnv env, size_t bufferSize);
    ~JigLink();
    JigLink(const JigLink&) = delete;
    JigLink& operator=(const JigLink&) = delete;

    // --- one call each, as the bridge takes them ---
    [[nodiscard]] FtStatus enumerate();  // sets deviceCount
    // Opens device `index`; the device held before is closed only when the
    // new one opened (or when it is the same index).
    [[nodiscard]] FtStatus open(uint32_t index);
    [[nodiscard]] FtStatus reset();
    [[nodiscard]] FtStatus setBaudRate(uint32_t baud);
    [[nodiscard]] FtStatus setDataCharacteristics();  // 8 data bits, 1 stop bit, no parity
    [[nodiscard]] FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs);
    [[nodiscard]] FtStatus setLatencyTimer(uint8_t ms);
    // Writes the first n bytes of the transfer buffer.
    [[nodiscard]] FtStatus write(uint32_t n);
    // Copies the bytes into the transfer buffer and writes them.
    [[nodiscard]] FtStatus send(std::initializer_list<uint8_t> bytes);
    [[nodiscard]] FtStatus send(const uint8_t* data, uint32_t n);
    // Reads up to n bytes into the transfer buffer from its start.
    [[nodiscard]] FtStatus read(uint32_t n);
    [[nodiscard]] FtStatus getStatus();
    [[nodiscard]] FtStatus purge(uint32_t mask);
    [[nodiscard]] FtStatus getDriverVersion();
    // Lets the bytes still in the transmit queue leave (within
    // kClosingDrain, stop or not), then releases the device: a port closed
    // under its last bytes (an update's closing 'X') may never send them.
    [[nodiscard]] FtStatus close();
    bool isOpen() const { return device_ != nullptr; }

    // Reset, 921600 baud, 8/1/none, time-outs. Results are not examined.
    void configure(uint32_t readMs = kDefaultTimeoutMs, uint32_t writeMs = kDefaultTimeoutMs);
    // 'B', then up to 32 bytes, taken until the identity's line end (LF) has
    // come or the read time-out has run out. Returns the bytes taken; the
    // identity text is set when any byte came.
    uint32_t identify(std::string& identity);

    // --- waiting forms, each bounded ---
    // Until the receive queue holds at least k bytes (not read).
    WaitResult waitForInput(uint32_t k, milliseconds limit = kAnswerWait);
    // Until the receive queue holds exactly k bytes; more than k is Overflow.
    WaitResult waitForExactly(uint32_t k, milliseconds limit = kBlockWait);
    // Repeated one-byte reads until one byte came; it lands in buffer[0].
    WaitResult readByte(milliseconds limit = kAnswerWait);
    // Until the transmit queue is empty.
    WaitResult drain(milliseconds limit = kAnswerWait);
    // Closes; as every close does, the bytes already written leave first
    // (kClosingDrain bounds it, and it runs even after a stop, so the JIG
    // gets the closing bytes).
    void drainAndClose();
    // Takes the answer (`n` bytes) to an operation's closing byte, if it
    // comes within `limit`, even after a stop (it would otherwise reach the
    // next connection's identity). Returns whether it came whole.
    bool takeClosingAnswer(milliseconds limit, uint32_t n = 1);
    // The success or failure byte that ends an operation. With `takeAnswer`
    // the JIG's one-byte answer is read (one read, bounded by the read
    // time-out) so that it cannot spill into the next connection's
    // identity; after a stop it is awaited only briefly. False when an
    // answer awaited did not come.
    bool sendResultByte(uint8_t result, bool takeAnswer);

    // --- typed exchanges: the answer, or the step that failed and why ---
    // Whether a wait of a typed exchange ends early on a stop. A block whose
    // command is out is finished (`Finish`): the JIG is then never left in
    // the middle of a block by the closing bytes. The rest of such a wait is
    // cut to kFinishAfterStop when the stop comes; when that runs out the
    // wait ends as cancelled, since the stop is why it gave up.
    enum class OnStop { End, Finish };
    // Sends every byte; a bridge that takes fewer is a link error.
    Done put(std::string_view step, std::initializer_list<uint8_t> bytes);
    Done put(std::string_view step, const uint8_t* data, size_t n);
    Done put(std::string_view step, const Bytes& bytes) {
        return put(step, bytes.data(), bytes.size());
    }
    // Waits until `n` bytes are queued and takes exactly those; what comes
    // beyond them stays queued.
    Expected<Bytes> take(std::string_view step, uint32_t n, milliseconds limit = kAnswerWait,
                         OnStop onStop = OnStop::End);
    // Waits until exactly `n` bytes are queued and takes them; more is Overflow.
    Expected<Bytes> takeExactly(std::string_view step, uint32_t n, milliseconds limit = kBlockWait,
                                OnStop onStop = OnStop::End);
    // Whatever has come, once at least one byte has: up to `most` bytes.
    Expected<Bytes> takeAvailable(std::string_view step, uint32_t most,
                                  milliseconds limit = kAnswerWait, OnStop onStop = OnStop::End);
    // Drops what is queued now (an answer's tail that nobody asked for).
    Done dropQueued(std::string_view step);
    // One byte, taken as soon as it comes.
    Expected<uint8_t> takeByte(std::string_view step, milliseconds limit = kAnswerWait,
                               OnStop onStop = OnStop::End);
    // `n` bytes within `limit` exactly as given (not the user's --timeout),
    // whether or not a stop has come: the answer to a closing byte, or the
    // rest of a block a stop lets finish. An operation that is ending waits
    // briefly for a JIG that may have stalled; one that answers is in time.
    // After a stop that a JIG left unanswered (see endOfWait), only what is
    // already queued is taken.
    Expected<Bytes> takeWithin(std::string_view step, uint32_t n, milliseconds limit);
    // `out`, then its answer of `n` bytes.
    Expected<Bytes> exchange(std::string_view step, const Bytes& out, uint32_t n,
                             milliseconds limit = kAnswerWait, OnStop onStop = OnStop::End);
    // A StepError for a wait that ended with `r` (not Ok) at `step`.
    StepError stepError(std::string_view step, WaitResult r, milliseconds limit,
                        uint32_t expected = 0) const;

    // The limit a wait gets: the user's `--timeout` when given, else its own.
    milliseconds effectiveLimit(milliseconds ownDefault) const;

    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    bool cancelled() const {
        return (cancel_ && cancel_->load()) || (env_.abort && env_.abort->load());
    }
    const LinkEnv& env() const { return env_; }
    // Reads the transfer buffer as text (for identities and greetings).
    std::vector<uint8_t>& buffer() { return buffer_; }
    uint8_t* data() { return buffer_.data(); }

    // The link's counters after the last call.
    uint32_t deviceCount = 0;
    uint32_t bytesMoved = 0;
    uint32_t rxQueue = 0;
    uint32_t txQueue = 0;
    uint32_t eventStatus = 0;
    uint32_t driverVersion = 0;

  private:
    // What a wait does when a stop comes: ends at once, finishes what is on
    // its way within kFinishAfterStop, or goes on to its own limit (the
    // closing bytes and their answer, which are sent because of the stop).
    enum class StopRule { End, Finish, Ignore };
    static StopRule ruleOf(OnStop onStop) {
        return onStop == OnStop::End ? StopRule::End : StopRule::Finish;
    }
    template <typename Ready>
    WaitResult pollUntil(milliseconds limit, bool forReceive, Ready ready,
                         StopRule onStop = StopRule::End);
    WaitResult readOneByte(milliseconds limit, StopRule onStop);
    // How a wait whose deadline has passed ends. A wait that ran out after a
    // stop marks the JIG silent: the answers to the closing bytes that
    // follow are then taken only if already queued, so that a JIG that has
    // fallen silent costs a stop one kFinishAfterStop, not one more wait per
    // closing byte.
    WaitResult endOfWait(bool stopSeen);
    // The limit of a wait that goes on after a stop (takeWithin,
    // takeClosingAnswer).
    milliseconds closingLimit(milliseconds limit) const;
    Expected<Bytes> readAnswer(std::string_view step, uint32_t n, milliseconds limit);

    LinkEnv env_;
    std::vector<uint8_t> buffer_;
    std::unique_ptr<Device> device_;
    uint32_t openIndex_ = 0;  // the index device_ was opened with
    const std::atomic<bool>* cancel_ = nullptr;
    uint32_t readTimeoutMs_ = kDefaultTimeoutMs;  // the last setTimeouts
    uint32_t baud_ = kLinkBaud;                   // the last setBaudRate
    bool silentAfterStop_ = false;                // see endOfWait
};

}  // namespace zjig
