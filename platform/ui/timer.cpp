#include "platform/ui/timer.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/ui/application.h"

namespace pictorra {

struct TTimer::Source {
  sigc::connection connection;
  unsigned generation = 0;  // counts starts, so a shot can tell it was restarted
  int64_t due = 0;          // on a clock of one's own, the millisecond of the next shot
};

namespace {

std::function<double()>& TimeSource() {
  static std::function<double()> source;
  return source;
}

// Whole milliseconds, so that moving a clock by 499 and then 1 ms reaches a 500 ms shot.
int64_t NowMs() { return std::llround(TimeSource()() * 1000); }

// The timers that exist, for TimeMoved and SetTimeSource.
std::vector<TTimer*>& Timers() {
  static std::vector<TTimer*> timers;
  return timers;
}

bool Exists(const TTimer* timer) { return std::find(Timers().begin(), Timers().end(), timer) != Timers().end(); }

}  // namespace

TTimer::TTimer() : source_(std::make_unique<Source>()) { Timers().push_back(this); }

TTimer::~TTimer() {
  Stop();
  std::erase(Timers(), this);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  enabled ? Start() : Stop();
}

void TTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  if (enabled_) {
    Stop();
    Start();
  }
}

void TTimer::Start() {
  if (interval_ <= 0) return;
  unsigned generation = ++source_->generation;
  if (TimeSource()) {
    source_->due = NowMs() + interval_;
    return;
  }
  source_->connection = Glib::signal_timeout().connect([this, generation] { return Fire(generation); }, interval_);
}

void TTimer::Stop() { source_->connection.disconnect(); }

bool TTimer::Fire(unsigned generation) {
  if (OnTimer) CallHandler([this] { OnTimer(this); });
  // Keep firing only if the handler neither stopped nor restarted this timer.
  return enabled_ && source_->generation == generation;
}

void TTimer::SetTimeSource(std::function<double()> source) {
  for (TTimer* timer : Timers())
    if (timer->enabled_) timer->Stop();
  TimeSource() = std::move(source);
  for (TTimer* timer : Timers())
    if (timer->enabled_) timer->Start();
}

void TTimer::TimeMoved() {
  if (!TimeSource()) return;
  const int64_t now = NowMs();
  std::vector<TTimer*> due;
  for (TTimer* timer : Timers())
    if (timer->enabled_ && timer->interval_ > 0 && timer->source_->due <= now) due.push_back(timer);
  std::stable_sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) { return a->source_->due < b->source_->due; });
  for (TTimer* timer : due) {
    // An earlier handler may have freed, stopped or restarted this one.
    if (!Exists(timer) || !timer->enabled_ || timer->source_->due > now) continue;
    // As on the main loop, a late shot fires once and the next counts from it.
    timer->source_->due = now + timer->interval_;
    timer->Fire(timer->source_->generation);
  }
}

}  // namespace pictorra
