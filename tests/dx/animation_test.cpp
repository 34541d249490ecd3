#include "platform/dx/animation.h"

#include <gtest/gtest.h>

#include "platform/dx/object.h"

namespace pictorra {
namespace {

struct TClockFixture : testing::Test {
  double t0 = 0;
  void SetUp() override {
    TdxAnimationClock::SetWaitHandler(nullptr);
    t0 = TdxAnimationClock::Now() + 10;
    TdxAnimationClock::Tick(t0);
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
