// The main window: start to first painted frame, and one render of the six icons.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/main_form.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/scene_view.h"

using namespace pictorra;

namespace {

bool Display(benchmark::State& state) {
  try {
    Application.Initialize();
    return true;
  } catch (const Exception& e) {
    state.SkipWithError(e.Message.c_str());
    return false;
  }
}

// Window built from its design data, the first icon render, shown, and its first frame
// painted. The first iteration also pays for the GL contexts and shaders.
void BM_StartToFirstFrame(benchmark::State& state) {
  if (!Display(state)) return;
  double first = -1;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TfrmMain form;
    form.Show();
    Application.ProcessMessagesUntil([&] { return form.SceneView().FramesPainted() > 0; }, 10000);
    double ms = std::chrono::duration<double, std::milli>(form.SceneView().FirstFrameTime() - start).count();
    if (first < 0) first = ms;
    state.PauseTiming();
    Application.ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["first_ms"] = first;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderIcons(benchmark::State& state) {
  if (!Display(state)) return;
  TfrmMain form;
  for (auto _ : state) form.RenderIcons();
}
BENCHMARK(BM_RenderIcons)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
