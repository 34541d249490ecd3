#include "platform/dx/animation.h"

#include <gtest/gtest.h>

#include "platform/dx/object.h"

namespace pictorra {
namespace {

// The clock reads its time from the test: animations start at t0 until the test says otherwise.
struct TClockFixture : testing::Test {
  double t0 = 1000;
  void SetUp() override {
    TdxAnimationClock::SetWaitHandler(nullptr);
    TdxAnimationClock::SetTimeSource([this] { return t0; });
  }
  void TearDown() override {
    TdxAnimationClock::SetWaitHandler(nullptr);
    TdxAnimationClock::SetTimeSource(nullptr);
  }
};

TEST_F(TClockFixture, AnAnimationAfterAnIdleSpellRunsItsWholeDuration) {
  double wall = t0 + 60;  // a minute passed with nothing to tick the clock
  TdxAnimationClock::SetTimeSource([&] { return wall; });
  TdxDummy d;
  d.AnimateFloat("Position.Y", 10, 0.5);
  TdxAnimationClock::Tick(wall + 0.25);
  EXPECT_NEAR(d.Position.Y, 5, 1e-3f);
  TdxAnimationClock::Tick(wall + 0.5);
  EXPECT_EQ(d.Position.Y, 10);
}

TEST_F(TClockFixture, AnimateFloatMovesSmoothlyAndStopsAtTheEnd) {
  TdxDummy d;
  d.Position.Y = -100;
  d.AnimateFloat("Position.Y", 100, 0.5);
  EXPECT_TRUE(TdxAnimationClock::Running());
  EXPECT_EQ(d.Position.Y, -100);  // nothing moves before the next tick
  TdxAnimationClock::Tick(t0 + 0.25);
  EXPECT_NEAR(d.Position.Y, 0, 1e-3f);  // half way at half time
  TdxAnimationClock::Tick(t0 + 0.1);    // time never runs back
  EXPECT_NEAR(d.Position.Y, 0, 1e-3f);
  TdxAnimationClock::Tick(t0 + 0.6);
  EXPECT_EQ(d.Position.Y, 100);
  EXPECT_FALSE(TdxAnimationClock::Running());
}

TEST_F(TClockFixture, NewAnimationOfAPropertyReplacesTheRunningOne) {
  TdxDummy d;
  d.AnimateFloat("Position.Z", 5, 1);
  d.AnimateFloat("Position.X", 2, 1);
  TdxAnimationClock::Tick(t0 + 0.5);
  d.AnimateFloat("Position.Z", 0, 0.2);  // starts from where Z is now
  TdxAnimationClock::Tick(t0 + 2);
  EXPECT_EQ(d.Position.Z, 0);
  EXPECT_EQ(d.Position.X, 2);
  // Unknown names and zero durations.
  d.AnimateFloat("Colour", 1, 1);
  EXPECT_FALSE(TdxAnimationClock::Running());
  d.AnimateFloat("Width", 3, 0);
  EXPECT_EQ(d.Width, 3);
}

TEST_F(TClockFixture, AnimateFloatWaitRunsTheEventLoopUntilTheEnd) {
  TdxDummy d;
  d.AnimateFloatWait("Position.Y", 7, 0.5);  // no event loop: finishes at once
  EXPECT_EQ(d.Position.Y, 7);

  int rounds = 0;
  double now = TdxAnimationClock::Now();
  TdxAnimationClock::SetWaitHandler([&] {
    ++rounds;
    now += 0.1;
    TdxAnimationClock::Tick(now);
  });
  d.AnimateFloat("Position.Z", 5, 0.2);  // a shorter one running alongside
  d.AnimateFloatWait("Position.Y", -7, 0.5);
  EXPECT_EQ(d.Position.Y, -7);
  EXPECT_EQ(d.Position.Z, 5);
  EXPECT_GE(rounds, 5);
  EXPECT_LE(rounds, 6);
}

TEST_F(TClockFixture, ValuesOutsideTheSceneRunOnTheSameClockAndCurve) {
  TdxDummy d;
  float panel = 0;
  int owner = 0;
  TdxAnimationClock::Animate(&owner, "Position.Y", 0, 100, 0.5, [&](float v) {
    panel = v;
    return true;
  });
  d.AnimateFloat("Position.Y", 100, 0.5);
  for (double t : {0.1, 0.25, 0.4}) {
    TdxAnimationClock::Tick(t0 + t);
    EXPECT_EQ(panel, d.Position.Y) << t;
  }
  EXPECT_TRUE(TdxAnimationClock::Running(&owner, "Position.Y"));
  EXPECT_FALSE(TdxAnimationClock::Running(&owner, "Position.X"));
  TdxAnimationClock::Stop(&owner);  // stays where it is
  TdxAnimationClock::Tick(t0 + 1);
  EXPECT_GT(panel, 50);
  EXPECT_LT(panel, 100);
  EXPECT_EQ(d.Position.Y, 100);

  // A value that is gone ends its animation; no duration sets it at once.
  int steps = 0;
  TdxAnimationClock::Animate(&owner, "Opacity", 0, 1, 0.5, [&](float) { return ++steps < 2; });
  TdxAnimationClock::Tick(t0 + 1.1);
  TdxAnimationClock::Tick(t0 + 1.2);
  EXPECT_FALSE(TdxAnimationClock::Running(&owner));
  TdxAnimationClock::Tick(t0 + 1.3);
  EXPECT_EQ(steps, 2);
  TdxAnimationClock::Animate(&owner, "Opacity", 0, 0.5f, 0, [&](float v) {
    panel = v;
    return true;
  });
  EXPECT_EQ(panel, 0.5f);
  EXPECT_FALSE(TdxAnimationClock::Running());
}

TEST_F(TClockFixture, ANewTimeSourceCarriesRunningAnimationsOver) {
  TdxDummy d;
  d.AnimateFloat("Position.Y", 100, 1);
  TdxAnimationClock::Tick(t0 + 0.5);
  const float half = d.Position.Y;
  // Neither a clock far behind (which would stall it) nor one far ahead (which would end it)
  // moves it; it goes on from half way.
  double other = 5;
  TdxAnimationClock::SetTimeSource([&] { return other; });
  TdxAnimationClock::Tick(other);
  EXPECT_EQ(d.Position.Y, half);
  TdxAnimationClock::SetTimeSource([&] { return other + 1e6; });
  TdxAnimationClock::Tick(other + 1e6);
  EXPECT_EQ(d.Position.Y, half);
  TdxAnimationClock::Tick(other + 1e6 + 0.25);
  EXPECT_GT(d.Position.Y, half);
  EXPECT_LT(d.Position.Y, 100);
  TdxAnimationClock::Tick(other + 1e6 + 0.5);
  EXPECT_EQ(d.Position.Y, 100);
}

TEST_F(TClockFixture, DestroyedObjectStopsItsAnimations) {
  {
    TdxDummy d;
    d.AnimateFloat("Position.X", 1, 1);
  }
  EXPECT_FALSE(TdxAnimationClock::Running());
  TdxAnimationClock::Tick(t0 + 2);  // must not touch the freed node
}

}  // namespace
}  // namespace pictorra
