// Every hostile model case through the pipeline driver, each as a child process under the
// tests' 4 GiB address-space limit: the wall time of one run, its peak resident memory and
// how it ended (exit 0, 1 for an error the driver reported, -1 for a killed child).
#include <benchmark/benchmark.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/app/bounded_run.h"
#include "tests/app/hostile_cases.h"
#include "tests/app/texture_cases.h"

using namespace pictorra;

namespace {

namespace fs = std::filesystem;

std::string Driver() { return (fs::read_symlink("/proc/self/exe").parent_path() / "pipeline").string(); }

template <class TCase>
void BM_Hostile(benchmark::State& state, const TCase* c) {
  char pattern[] = "/tmp/pictorra_hostile_XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string model = dir + "/" + c->Name;
  c->Make(model);
  app_fixtures::TBoundedRun run;
  for (auto _ : state) {
    run = app_fixtures::RunBounded({Driver(), model, dir}, {.WatchdogSeconds = 60});
    state.SetIterationTime(run.Seconds);
  }
  state.counters["peak_MiB"] = double(run.PeakKiB) / 1024;
  state.counters["exit"] = run.Status;
  if (run.TimedOut) state.SetLabel("watchdog");
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  for (const hostile::THostileCase& c : hostile::HostileCases())
    benchmark::RegisterBenchmark(("Hostile/" + c.Name).c_str(), BM_Hostile<hostile::THostileCase>, &c)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  for (const texture_cases::TTextureCase& c : texture_cases::TextureCases())
    benchmark::RegisterBenchmark(("Hostile/" + c.Name).c_str(), BM_Hostile<texture_cases::TTextureCase>, &c)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
