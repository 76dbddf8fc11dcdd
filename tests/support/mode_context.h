// SPDX-License-Identifier: GPL-3.0-or-later
// A mode session's context for tests: the link environment, the recorder as
// its window port, and a folder for the files opened by bare name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "session/mode_session.h"

namespace zjig::test {

inline ModeContext modeContext(LinkEnv env, UiPort& ui, const std::string& dataDir = {}) {
    ModeContext context;
    context.env = std::move(env);
    context.ui = &ui;
    // A folder given with its separator keeps it ('\\' on Windows).
    context.dataDir = dataDir.empty() || dataDir.back() == '/' || dataDir.back() == '\\'
                          ? dataDir
                          : dataDir + "/";
    return context;
}

}  // namespace zjig::test

namespace zjig::test {

// Presses a handler as the window would and waits until the press it started
// has ended (every press runs on the session's worker). A press that does not
// end within the guard fails the test instead of hanging it.
inline void pressAndWait(ModeSession& session, const std::function<void()>& press,
                         std::chrono::milliseconds guard = std::chrono::seconds(60)) {
    press();
    ASSERT_TRUE(session.waitIdle(guard)) << "the press did not end";
}

}  // namespace zjig::test
