// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/event_loop.h"

namespace zjig {

// A zero delay makes the task due at once, but it still queues behind any task already due at the
// same or an earlier instant.
void EventLoop::post(std::function<void()> task) {
    postDelayed(std::chrono::milliseconds(0), std::move(task));
}

void EventLoop::postDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // seq_ orders tasks with equal due times, so two posts in the same clock tick run in the
        // order they were posted.
        tasks_.push(Timed{std::chrono::steady_clock::now() + delay, seq_++, std::move(task)});
    }
    // Wakes a waiting run loop so it can work out its wake time again, since this task may be due
    // before it.
    cv_.notify_all();
}

void EventLoop::quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
}

bool EventLoop::run(std::chrono::steady_clock::time_point until) {
    return runUntil([] { return false; }, until);
}

bool EventLoop::runUntil(const std::function<bool()>& done,
                         std::chrono::steady_clock::time_point until) {
    while (true) {
        if (done()) return true;
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (true) {
                if (quit_) {
                    // A quit is used up by the run it stops; a quit() made while no run is going
                    // ends the next run at once.
                    quit_ = false;
                    return true;
                }
                const auto now = std::chrono::steady_clock::now();
                // A due task is taken before the limit is checked, so tasks that are already due
                // still run after `until` has passed.
                if (!tasks_.empty() && tasks_.top().due <= now) break;
                if (now >= until) return false;
                auto wake = until;
                if (!tasks_.empty() && tasks_.top().due < wake) wake = tasks_.top().due;
                cv_.wait_until(lock, wake);
            }
            // top() gives a const reference; moving the task out of it is harmless because the
            // entry is popped on the next line.
            task = std::move(const_cast<Timed&>(tasks_.top()).task);
            tasks_.pop();
        }
        // The task runs with the lock released, so it may post further tasks or call quit()
        // itself.
        task();
    }
}

}  // namespace zjig
