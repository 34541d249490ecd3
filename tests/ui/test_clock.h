#pragma once
// A clock the test moves by hand, for the main loop's timers and the animations alike, so
// that what they do depends on the steps the test takes and not on the machine's speed.
#include <chrono>
#include <cstdint>

#include "platform/dx/animation.h"
#include "platform/ui/timer.h"

namespace pictorra {

class TTestClock {
 public:
  TTestClock() {
    TTimer::SetTimeSource([this] { return Now(); });
    TdxAnimationClock::SetTimeSource([this] { return Now(); });
  }
  ~TTestClock() {
    TTimer::SetTimeSource(nullptr);
    TdxAnimationClock::SetTimeSource(nullptr);
  }
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;

  // Seconds, in whole milliseconds, so that steps add up exactly.
  double Now() const { return double(ms_) / 1000; }
  // Moves the clock on and fires the timers that came due. Animations move at the scene
  // view's next frame (or at a Tick of the test's own). A wait for an animation returns only
  // once the clock passes its end: move it from the loop (an idle callback) meanwhile.
  void Advance(std::chrono::milliseconds step) {
    ms_ += step.count();
    TTimer::TimeMoved();
  }

 private:
  int64_t ms_ = 1000000;
};

}  // namespace pictorra
