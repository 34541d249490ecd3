#pragma once
// Shared set-up of the widget tests: GTK up, dialogs answered by the seam.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/dialog_seam.h"

// Waits end when their condition holds; this only stops a wait that never would, far above
// any time a busy machine needs.
inline constexpr int kGuardMs = 60000;

class UiTest : public testing::Test {
 protected:
  void SetUp() override {
    pictorra::Application.Initialize();
    pictorra::TDialogSeam::Disable();
    pictorra::TDialogSeam::Enable();
  }
  void TearDown() override {
    pictorra::Application.ProcessMessages();
    pictorra::TDialogSeam::Disable();
  }
};
