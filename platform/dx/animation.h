#pragma once
// The one clock that drives every animation: TdxObject::AnimateFloat and the values of other
// layers (a panel sliding over the view). The UI layer ticks it from its frame callback and
// repaints while Running(). Without a wait handler, a wait finishes its animation at once.
#include <functional>
#include <string>

namespace pictorra {

class TdxAnimationClock {
 public:
  // Advances every running animation to Now seconds; finished ones reach their end value
  // and stop. Times only move forward: an earlier Now is ignored.
  static void Tick(double now);
  static double Now();    // the time of the last tick
  static double Time();   // the time source's time now
  static bool Running();  // some animation is still under way
  // Runs one round of the event loop (which should tick the clock); waits call it until
  // their animation ends. nullptr restores the default.
  static void SetWaitHandler(std::function<void()> handler);
  // The clock animations start from and the UI ticks with, in seconds; nullptr restores the
  // steady clock. A test sets one it moves by hand. Running animations go on from where
  // they are on the new clock.
  static void SetTimeSource(std::function<double()> source);

  // Moves a value that no scene node holds (a panel's place, say) from From to To over
  // Duration seconds, on the same clock and curve as AnimateFloat. Set gets each step's
  // value, To at the end, and returns false once the value is gone, which ends the
  // animation. Owner and Key name it: a new one of the same pair replaces the running one.
  // With no Duration, Set gets To at once.
  static void Animate(const void* owner, const std::string& key, float from, float to, double duration,
                      std::function<bool(float)> set);
  static bool Running(const void* owner);
  static bool Running(const void* owner, const std::string& key);
  // Drops Owner's animations where they are.
  static void Stop(const void* owner);
  // Returns once the animation of Owner and Key has ended, running the wait handler meanwhile.
  static void Wait(const void* owner, const std::string& key);
};

}  // namespace pictorra
