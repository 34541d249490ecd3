#pragma once
// The clock that drives TdxObject::AnimateFloat. The UI layer ticks it from its frame or
// timer callback with a monotonic time in seconds, and repaints while Running(). Without a
// wait handler, AnimateFloatWait finishes its animation at once (as tests want).
#include <functional>

namespace pictorra {

class TdxAnimationClock {
 public:
  // Advances every running animation to Now seconds; finished ones reach their end value
  // and stop. Times only move forward: an earlier Now is ignored.
  static void Tick(double now);
  static double Now();   // the time of the last tick
  static bool Running();  // some animation is still under way
  // Runs one round of the event loop (which should tick the clock); AnimateFloatWait calls
  // it until its animation ends. nullptr restores the default.
  static void SetWaitHandler(std::function<void()> handler);
  // The clock an animation starts from. The clock only moves while something animates, so
  // without a source a new animation would start at a stale time and end at its first tick.
  // nullptr (the default) starts animations at the time of the last tick.
  static void SetTimeSource(std::function<double()> source);
};

}  // namespace pictorra
