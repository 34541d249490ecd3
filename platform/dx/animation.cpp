#include "platform/dx/animation.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/dx/object.h"

namespace pictorra {

namespace {

struct TAnimation {
  const void* owner;
  std::string key;
  std::function<bool(float)> set;
  float from, to;
  double start, duration;
  bool done = false;
};

struct TClock {
  double now = 0;
  std::vector<TAnimation> running;
  std::function<void()> waitHandler;
  std::function<double()> timeSource;
};

TClock& Clock() {
  static TClock clock;
  return clock;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Smooth start and end over the duration.
float Ease(double t) { return float(t * t * (3 - 2 * t)); }

void Step(TAnimation& a, double now) {
  double t = a.duration > 0 ? (now - a.start) / a.duration : 1;
  if (t >= 1) {
    a.set(a.to);
    a.done = true;
  } else if (t > 0 && !a.set(a.from + (a.to - a.from) * Ease(t))) {
    a.done = true;
  }
}

bool Matches(const TAnimation& a, const void* owner, const std::string& key) {
  return a.owner == owner && a.key == key;
}

}  // namespace

void TdxAnimationClock::Tick(double now) {
  TClock& clock = Clock();
  if (now < clock.now) return;
  clock.now = now;
  // Steps may not start new animations, so a copy of the list is not needed; finished ones
  // are swept afterwards.
  for (auto& a : clock.running)
    if (!a.done) Step(a, now);
  std::erase_if(clock.running, [](const TAnimation& a) { return a.done; });
}

double TdxAnimationClock::Now() { return Clock().now; }

double TdxAnimationClock::Time() {
  const TClock& clock = Clock();
  return clock.timeSource ? clock.timeSource() : SteadySeconds();
}

bool TdxAnimationClock::Running() { return !Clock().running.empty(); }

void TdxAnimationClock::SetWaitHandler(std::function<void()> handler) { Clock().waitHandler = std::move(handler); }

void TdxAnimationClock::SetTimeSource(std::function<double()> source) {
  TClock& clock = Clock();
  clock.timeSource = std::move(source);
  // The new clock may stand anywhere: carry the running animations over, so that they
  // neither jump to their end nor wait for the new clock to catch up with the old.
  const double now = Time(), shift = now - clock.now;
  for (auto& a : clock.running) a.start += shift;
  clock.now = now;
}

void TdxAnimationClock::Animate(const void* owner, const std::string& key, float from, float to, double duration,
                                std::function<bool(float)> set) {
  TClock& clock = Clock();
  std::erase_if(clock.running, [&](const TAnimation& a) { return Matches(a, owner, key); });
  if (!(duration > 0)) {
    set(to);
    return;
  }
  // The clock stands still while nothing animates: bring it to now first, so that the
  // animation runs its whole duration instead of ending at its first tick.
  Tick(Time());
  clock.running.push_back({owner, key, std::move(set), from, to, clock.now, duration});
}

bool TdxAnimationClock::Running(const void* owner) {
  const auto& running = Clock().running;
  return std::any_of(running.begin(), running.end(), [&](const TAnimation& a) { return a.owner == owner && !a.done; });
}

bool TdxAnimationClock::Running(const void* owner, const std::string& key) {
  const auto& running = Clock().running;
  return std::any_of(running.begin(), running.end(),
                     [&](const TAnimation& a) { return Matches(a, owner, key) && !a.done; });
}

void TdxAnimationClock::Stop(const void* owner) {
  std::erase_if(Clock().running, [owner](const TAnimation& a) { return a.owner == owner; });
}

void TdxAnimationClock::Wait(const void* owner, const std::string& key) {
  TClock& clock = Clock();
  while (Running(owner, key)) {
    if (clock.waitHandler) {
      clock.waitHandler();
    } else {
      // No event loop: jump to the end of this animation.
      double end = clock.now;
      for (const auto& a : clock.running)
        if (Matches(a, owner, key)) end = a.start + a.duration;
      Tick(end);
    }
  }
}

void TdxObject::AnimateFloat(const std::string& property, float newValue, double duration) {
  const float* value = FloatProperty(property);
  if (!value) return;
  TdxAnimationClock::Animate(this, property, *value, newValue, duration, [this, property](float v) {
    float* p = FloatProperty(property);
    if (p) *p = v;
    return p != nullptr;
  });
}

void TdxObject::AnimateFloatWait(const std::string& property, float newValue, double duration) {
  AnimateFloat(property, newValue, duration);
  TdxAnimationClock::Wait(this, property);
}

void TdxObject::StopAnimations() { TdxAnimationClock::Stop(this); }

}  // namespace pictorra
