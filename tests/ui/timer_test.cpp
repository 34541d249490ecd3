#include "platform/ui/timer.h"

#include <chrono>

#include "tests/ui/ui_fixture.h"

using namespace pictorra;
using Clock = std::chrono::steady_clock;

using Timer = UiTest;

TEST_F(Timer, FiresEveryIntervalWhileEnabledAndStopsWhenTheHandlerDisablesIt) {
  TTimer timer;
  timer.SetInterval(20);
  int shots = 0;
  timer.OnTimer = [&](TTimer* t) {
    if (++shots == 3) t->SetEnabled(false);
  };
  timer.SetEnabled(true);
  EXPECT_FALSE(Application.ProcessMessagesUntil([&] { return shots > 3; }, 300));
  EXPECT_EQ(shots, 3);
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(Timer, RestartingBeginsAFullInterval) {
  TTimer timer;
  timer.SetInterval(120);
  Clock::time_point fired{};
  timer.OnTimer = [&](TTimer* t) {
    fired = Clock::now();
    t->SetEnabled(false);
  };
  timer.SetEnabled(true);
  Application.ProcessMessagesUntil([] { return false; }, 80);
  auto restart = Clock::now();
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  ASSERT_TRUE(Application.ProcessMessagesUntil([&] { return fired != Clock::time_point{}; }, 1000));
  EXPECT_GE(fired - restart, std::chrono::milliseconds(115));
}
