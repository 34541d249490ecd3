#pragma once
// Shared set-up of the widget tests: GTK up on an X server of the process's own, dialogs
// answered by the seam.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/dialog_seam.h"
#include "tests/ui/own_display.h"

// Waits end when their condition holds; this only stops a wait that never would, far above
// any time a busy machine needs.
inline constexpr int kGuardMs = 60000;

class UiTest : public testing::Test {
 protected:
  void SetUp() override {
    pictorra::UseOwnDisplay();
    pictorra::Application.Initialize();
    pictorra::TDialogSeam::Disable();
    pictorra::TDialogSeam::Enable();
  }
  void TearDown() override {
    pictorra::Application.ProcessMessages();
    pictorra::TDialogSeam::Disable();
  }
};
