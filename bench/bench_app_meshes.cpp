// Models of many tiny meshes in the window: building the mesh list alone, and a whole load
// (import, list, first frame of the view, the six icons), with the peak resident memory of
// the load.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_form.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/scene_view.h"
#include "tests/app/hostile_cases.h"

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

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// FillMeshList for a model group of N empty meshes, and the layout of the list on screen.
void BM_FillMeshList(benchmark::State& state) {
  if (!Display(state)) return;
  TfrmMain form;
  form.Show();
  Application.ProcessMessagesUntil([&] { return form.SceneView().FramesPainted() > 0; }, 30000);
  for (int64_t i = 0; i < state.range(0); ++i) form.MeshOwner->AddChild<TdxMesh>()->DisplayName = "m" + std::to_string(i);
  for (auto _ : state) {
    form.FillMeshList();
    Application.ProcessMessages();
  }
  state.counters["rows"] = form.MeshList.RowCount();
}
BENCHMARK(BM_FillMeshList)->Arg(1000)->Arg(30000)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();

// LoadModel of N tetrahedra, each a mesh, until the view has drawn them and the icons are
// rendered; peak_MiB is the process's peak resident memory during the load.
void BM_LoadTinyMeshes(benchmark::State& state) {
  if (!Display(state)) return;
  char pattern[] = "/tmp/pictorra_meshes_XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string model =
      hostile::WriteBytes(dir + "/many.3ds", hostile::Tetrahedra3DS(size_t(state.range(0))));
  TfrmMain form;
  form.Show();
  Application.ProcessMessagesUntil([&] { return form.SceneView().FramesPainted() > 0; }, 30000);
  long peak = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    form.LoadModel(model);
    const int frames = form.SceneView().FramesPainted();
    Application.ProcessMessagesUntil([&] { return form.SceneView().FramesPainted() > frames; }, 120000);
    form.RenderIcons();
    peak = PeakKiB();
  }
  state.counters["peak_MiB"] = double(peak) / 1024;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadTinyMeshes)
    ->Arg(1000)
    ->Arg(30000)
    ->Arg(65535)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
