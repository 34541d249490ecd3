/*
 * Keeps a single process-wide state, made on first use, that joins a queue of prepared answers to
 * a log of requests: tests push answers in at the back, dialogs take them from the front.
 */
#include "platform/ui/dialog_seam.h"

namespace pictorra {

namespace {
struct SeamState {
  bool enabled = false;
  std::deque<TDialogAnswer> answers;
  std::vector<TDialogRequest> requests;
};
SeamState& State() {
  static SeamState state;
  return state;
}
}  // namespace

void TDialogSeam::Enable() { State().enabled = true; }

void TDialogSeam::Disable() { State() = SeamState(); }

bool TDialogSeam::Enabled() { return State().enabled; }

void TDialogSeam::Push(TDialogAnswer answer) { State().answers.push_back(std::move(answer)); }

const std::vector<TDialogRequest>& TDialogSeam::Requests() { return State().requests; }

size_t TDialogSeam::Pending() { return State().answers.size(); }

TDialogAnswer TDialogSeam::Take(TDialogRequest request) {
  auto& s = State();
  s.requests.push_back(std::move(request));
  // The request is logged before this point, so an unanswered dialog still shows up in Requests.
  if (s.answers.empty()) return {};
  TDialogAnswer a = std::move(s.answers.front());
  s.answers.pop_front();
  return a;
}

}  // namespace pictorra
