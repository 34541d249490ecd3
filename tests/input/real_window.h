#pragma once
// The main window on an X server of the test's own, with real dialogs: no seam answers for
// it, a user does.
#include <gtest/gtest.h>

#include "tests/app/window_fixture.h"
#include "tests/input/real_input.h"

namespace pictorra {

class RealWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    real_input::UseOwnDisplay();
    WindowTest::SetUp();
    TDialogSeam::Disable();
  }
};

}  // namespace pictorra
