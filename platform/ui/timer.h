#pragma once
// A timer on the main loop: while Enabled it fires OnTimer every Interval ms.
#include <functional>
#include <memory>

namespace pictorra {

class TvxObject;

class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  // Enabling starts a full interval; disabling stops the count.
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int ms);  // restarts the count when enabled
  std::function<void(TTimer*)> OnTimer;

  // The clock every timer counts on, in seconds; nullptr (the default) is the main loop's
  // own. Running timers start their interval anew on the new clock. A clock of one's own
  // (a test's) moves only when told: call TimeMoved after each move, and it fires, there and
  // then, every timer that came due.
  static void SetTimeSource(std::function<double()> source);
  static void TimeMoved();

 private:
  void Start();
  void Stop();
  // Runs OnTimer; true when the timer should go on with the same count.
  bool Fire(unsigned generation);
  bool enabled_ = false;
  int interval_ = 1000;
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace pictorra
