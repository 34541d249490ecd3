#include "platform/ui/timer.h"

#include <glibmm/main.h>

#include "platform/ui/application.h"

namespace pictorra {

struct TTimer::Source {
  sigc::connection connection;
  unsigned generation = 0;  // counts starts, so a shot can tell it was restarted
};

TTimer::TTimer() : source_(std::make_unique<Source>()) {}

TTimer::~TTimer() { Stop(); }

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
  source_->connection = Glib::signal_timeout().connect(
      [this, generation] {
        if (OnTimer) CallHandler([this] { OnTimer(this); });
        // Keep firing only if the handler neither stopped nor restarted this timer.
        return enabled_ && source_->generation == generation;
      },
      interval_);
}

void TTimer::Stop() { source_->connection.disconnect(); }

}  // namespace pictorra
