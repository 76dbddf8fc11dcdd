// SPDX-License-Identifier: GPL-3.0-or-later
// The connection test window TTESTING: "Test connect" and its result lines.
#pragma once

#include <QPushButton>

#include "gui/form_window.h"
#include "gui/widgets.h"

namespace zjig::gui {

inline constexpr const char* kTestingCaption = "Test vcom port and device";
inline constexpr const char* kTestConnectButton = "BitBtn1";
inline constexpr const char* kUpdateJigButton = "BitBtn_UPDATE_JIG";

class TestingWindow : public FormWindow {
    Q_OBJECT
  public:
    TestingWindow();

    MemoBox* memo() const { return memo_; }
    QPushButton* testButton() const { return test_; }
    // The third-generation firmware update of device 0, for a JIG whose
    // firmware does not start.
    QPushButton* updateButton() const { return update_; }

  private:
    MemoBox* memo_;
    QPushButton* test_;
    QPushButton* update_;
};

}  // namespace zjig::gui
