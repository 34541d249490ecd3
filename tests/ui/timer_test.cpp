#include "platform/ui/timer.h"

#include <chrono>

#include "tests/ui/test_clock.h"
#include "tests/ui/ui_fixture.h"

using namespace pictorra;
using namespace std::chrono_literals;

using Timer = UiTest;

namespace {
// Every 20 ms, three shots, the last of which disables the timer.
void ArmForThreeShots(TTimer& timer, int& shots) {
  timer.SetInterval(20);
  timer.OnTimer = [&shots](TTimer* t) {
    if (++shots == 3) t->SetEnabled(false);
  };
  timer.SetEnabled(true);
}
}  // namespace

TEST_F(Timer, FiresEveryIntervalWhileEnabledAndStopsWhenTheHandlerDisablesIt) {
  TTestClock clock;
  TTimer timer;
  int shots = 0;
  ArmForThreeShots(timer, shots);
  const struct {
    std::chrono::milliseconds step;
    int shots;
  } steps[] = {{19ms, 0}, {1ms, 1}, {19ms, 1}, {1ms, 2}, {20ms, 3}, {20ms, 3}, {1000ms, 3}};
  for (const auto& s : steps) {
    clock.Advance(s.step);
    EXPECT_EQ(shots, s.shots) << "at " << clock.Now();
  }
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(Timer, RestartingBeginsAFullInterval) {
  TTestClock clock;
  TTimer timer;
  timer.SetInterval(120);
  int shots = 0;
  timer.OnTimer = [&](TTimer* t) {
    ++shots;
    t->SetEnabled(false);
  };
  timer.SetEnabled(true);
  clock.Advance(80ms);
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  clock.Advance(119ms);
  EXPECT_EQ(shots, 0);
  clock.Advance(1ms);
  EXPECT_EQ(shots, 1);
  // A new interval restarts the count too; a late shot fires once.
  timer.SetEnabled(true);
  clock.Advance(60ms);
  timer.SetInterval(100);
  clock.Advance(99ms);
  EXPECT_EQ(shots, 1);
  clock.Advance(500ms);
  EXPECT_EQ(shots, 2);
}

TEST_F(Timer, OnTheMainLoopsOwnClockItFiresFromTheLoop) {
  TTimer timer;
  int shots = 0;
  ArmForThreeShots(timer, shots);
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return shots == 3; }, kGuardMs));
  EXPECT_FALSE(timer.Enabled());

  // Put on a clock of the test's own, a running timer counts there only.
  shots = 0;
  timer.SetEnabled(true);
  {
    TTestClock clock;
    Application.ProcessMessagesUntil([] { return false; }, 100);
    EXPECT_EQ(shots, 0);
    clock.Advance(20ms);
    EXPECT_EQ(shots, 1);
  }
  // And back on the loop's clock.
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return shots == 3; }, kGuardMs));
}
