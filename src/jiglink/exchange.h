// SPDX-License-Identifier: GPL-3.0-or-later
// What a typed exchange with the JIG gives back: the answer, or the step it
// failed at and why. A mode's protocol layer returns these; its session turns
// them into memo lines and the press's outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zjig {

using Bytes = std::vector<uint8_t>;

// Why an exchange did not give its answer.
enum class Fault {
    TimedOut,   // the JIG stayed silent for the whole limit
    Cancelled,  // the owner asked the operation to stop
    Overflow,   // more bytes came than the exchange allows
    LinkError,  // the device call itself failed (unplugged cable)
    Refused,    // an answer came, and it says no (`refusedByte`)
};

// A step that failed: its name as the memo and the error line show it, and why.
struct StepError {
    std::string step;
    Fault fault = Fault::LinkError;
    // How long the JIG was given (TimedOut).
    std::chrono::milliseconds limit{0};
    // How many bytes were expected and how many had come when it ended.
    uint32_t expected = 0;
    uint32_t received = 0;
    // The answer that said no (Refused).
    uint8_t refusedByte = 0;
    // What an exchange-level caller adds ("status 18h"), shown after the reason.
    std::string detail;

    // "STEP: no answer from the programmer within 5000 ms" and its kin, in
    // the words the memo lines of the modes use.
    std::string text() const;
    // The reason alone, without the step.
    std::string reason() const;
};

// The answer of type T, or the StepError that took its place.
template <typename T>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Expected(StepError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const StepError& error() const { return std::get<1>(v_); }
    Fault fault() const { return error().fault; }

  private:
    std::variant<T, StepError> v_;
};

// An exchange with no answer to give back: done, or the StepError.
template <>
class [[nodiscard]] Expected<void> {
  public:
    Expected() = default;
    Expected(StepError error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const StepError& error() const { return *error_; }
    Fault fault() const { return error_->fault; }

  private:
    std::optional<StepError> error_;
};

using Done = Expected<void>;

// The failure of `from` carried over to another answer type.
template <typename T, typename U>
Expected<T> failure(const Expected<U>& from) {
    return from.error();
}

}  // namespace zjig
