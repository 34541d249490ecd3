#include "platform/dx/animation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/dx/object.h"

namespace pictorra {

namespace {

struct TAnimation {
  TdxObject* object;
  std::string property;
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

// Smooth start and end over the duration.
float Ease(double t) { return float(t * t * (3 - 2 * t)); }

void Step(TAnimation& a, double now) {
  float* value = a.object->FloatProperty(a.property);
  if (!value) {
    a.done = true;
    return;
  }
  double t = a.duration > 0 ? (now - a.start) / a.duration : 1;
  if (t >= 1) {
    *value = a.to;
    a.done = true;
  } else if (t > 0) {
    *value = a.from + (a.to - a.from) * Ease(t);
  }
}

bool IsRunning(const TdxObject* object, const std::string& property) {
  for (const auto& a : Clock().running)
    if (a.object == object && a.property == property && !a.done) return true;
  return false;
}

void Start(TdxObject* object, const std::string& property, float newValue, double duration) {
  float* value = object->FloatProperty(property);
  if (!value) return;
  auto& running = Clock().running;
  std::erase_if(running, [&](const TAnimation& a) { return a.object == object && a.property == property; });
  if (!(duration > 0)) {
    *value = newValue;
    return;
  }
  if (Clock().timeSource) TdxAnimationClock::Tick(Clock().timeSource());
  running.push_back({object, property, *value, newValue, Clock().now, duration});
}

}  // namespace

void TdxAnimationClock::Tick(double now) {
  TClock& clock = Clock();
  if (now < clock.now) return;
  clock.now = now;
  // Steps may not start new animations, so a copy of the list is not needed; finished ones
  // are swept afterwards.
  for (auto& a : clock.running) Step(a, now);
  std::erase_if(clock.running, [](const TAnimation& a) { return a.done; });
}

double TdxAnimationClock::Now() { return Clock().now; }

bool TdxAnimationClock::Running() { return !Clock().running.empty(); }

void TdxAnimationClock::SetWaitHandler(std::function<void()> handler) { Clock().waitHandler = std::move(handler); }

void TdxAnimationClock::SetTimeSource(std::function<double()> source) { Clock().timeSource = std::move(source); }

void TdxObject::AnimateFloat(const std::string& property, float newValue, double duration) {
  Start(this, property, newValue, duration);
}

void TdxObject::AnimateFloatWait(const std::string& property, float newValue, double duration) {
  Start(this, property, newValue, duration);
  TClock& clock = Clock();
  while (IsRunning(this, property)) {
    if (clock.waitHandler) {
      clock.waitHandler();
    } else {
      // No event loop: jump to the end of this animation.
      double end = clock.now;
      for (const auto& a : clock.running)
        if (a.object == this && a.property == property) end = a.start + a.duration;
      TdxAnimationClock::Tick(end);
    }
  }
}

void TdxObject::StopAnimations() {
  std::erase_if(Clock().running, [this](const TAnimation& a) { return a.object == this; });
}

}  // namespace pictorra
