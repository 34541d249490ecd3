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

 private:
  void Start();
  void Stop();
  bool enabled_ = false;
  int interval_ = 1000;
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace pictorra
