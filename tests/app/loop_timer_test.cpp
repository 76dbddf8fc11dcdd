// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/loop_timer.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/event_loop.h"
#include "base/run_log.h"
#include "support/temp_dir.h"

namespace zjig {
namespace {

using namespace std::chrono_literals;

// A steady-clock deadline `ms` from now, the form of limit that runUntil and run take.
auto in(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

TEST(LoopTimer, FiresOnTheLoopThreadUntilDisabled) {
    EventLoop loop;
    int fired = 0;
    std::thread::id where;
    LoopTimer timer(loop, 10ms, [&] {
        where = std::this_thread::get_id();
        ++fired;
    });
    timer.setEnabled(true);
    // With a 10 ms period, three firings come well inside the 5 s limit; runUntil returns false
    // only if the deadline comes first.
    ASSERT_TRUE(loop.runUntil([&] { return fired == 3; }, in(5s)));
    EXPECT_EQ(where, std::this_thread::get_id());
    timer.setEnabled(false);
    // Fifty more milliseconds is five periods; the count must stay at 3, so a disabled timer posts
    // no further ticks.
    loop.run(in(50ms));
    EXPECT_EQ(fired, 3);
}

TEST(LoopTimer, HandlerThatDisablesItsTimerFiresOnce) {
    EventLoop loop;
    int fired = 0;
    std::unique_ptr<LoopTimer> timer;
    // The pointer is declared before the timer exists so the handler can reach its own timer and
    // disable it during its own call.
    timer = std::make_unique<LoopTimer>(loop, 5ms, [&] {
        timer->setEnabled(false);
        ++fired;
    });
    // Enabled from another thread, as the update thread does.
    std::thread([&] { timer->setEnabled(true); }).join();
    // A hundred milliseconds is twenty periods: one firing shows the disable inside the handler
    // holds before the next tick.
    loop.run(in(100ms));
    EXPECT_EQ(fired, 1);
}

TEST(LoopTimer, DestroyedTimerLeavesAHarmlessTick) {
    EventLoop loop;
    int fired = 0;
    {
        LoopTimer timer(loop, 5ms, [&] { ++fired; });
        timer.setEnabled(true);
    }
    // The timer was destroyed while enabled; running the loop afterwards must not call its
    // handler, so `fired` stays 0.
    loop.run(in(50ms));
    EXPECT_EQ(fired, 0);
}

TEST(EventLoop, RunsTasksInOrderOfTheirDueTime) {
    EventLoop loop;
    std::string order;
    // Due 20 ms later, "c" runs after the two immediate posts, which keep the order they were
    // posted in.
    loop.postDelayed(20ms, [&] { order += "c"; });
    loop.post([&] { order += "a"; });
    loop.post([&] { order += "b"; });
    loop.runUntil([&] { return order.size() == 3; }, in(5s));
    EXPECT_EQ(order, "abc");
}

TEST(RunLog, AppendsCrLfLinesAndNeverTruncates) {
    test::TempDir dir;
    RunLog log(dir.file("Start_log.txt"));
    log.append({"one", "two"});
    // A second RunLog on the same path adds to the file, and every line ends in CR LF.
    RunLog(dir.file("Start_log.txt")).append("three");
    EXPECT_EQ(test::readFile(dir.file("Start_log.txt")), "one\r\ntwo\r\nthree\r\n");
    // The folder does not exist; append must return without throwing, and nothing else is checked.
    RunLog(dir.file("missing-dir/x.txt")).append("ignored");  // stops nothing
}

}  // namespace
}  // namespace zjig
