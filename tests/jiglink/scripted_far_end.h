// SPDX-License-Identifier: GPL-3.0-or-later
// The far end of a serial line in the backend tests: a scripted JIG that
// answers every byte it receives with `answer(byte)` until it is destroyed.
// The far end is a pseudo-terminal's master on Linux and the other port of a
// null-modem pair on Windows; each offers receiveSome (whatever arrives
// within a limit, returning as soon as something did) and send.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace zjig::test {

using LineBytes = std::vector<uint8_t>;

template <typename FarEnd>
class ScriptedJig {
  public:
    ScriptedJig(FarEnd& line, std::function<LineBytes(uint8_t)> answer)
        : line_(line), answer_(std::move(answer)), thread_([this] { run(); }) {}
    ~ScriptedJig() {
        stop_ = true;
        thread_.join();
    }
    ScriptedJig(const ScriptedJig&) = delete;
    ScriptedJig& operator=(const ScriptedJig&) = delete;

  private:
    void run() {
        using namespace std::chrono_literals;
        while (!stop_)
            for (const uint8_t b : line_.receiveSome(512, 10ms)) line_.send(answer_(b));
    }

    FarEnd& line_;
    std::function<LineBytes(uint8_t)> answer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Every byte comes back as it went.
inline LineBytes echo(uint8_t b) { return {b}; }

}  // namespace zjig::test
