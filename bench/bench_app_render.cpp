// The icon render end to end (1024 x 1024 off-screen draw, read-back, reduction, drop
// shadow, six previews) for the start scene's rounded cube and for a mesh of 100,000
// triangles, on whatever EGL offers (llvmpipe on a machine without a GPU).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "app/icon_render.h"
#include "app/start_scene.h"
#include "bench/sphere.h"

namespace {

using namespace pictorra;

void RenderIcons(benchmark::State& state) {
  TdxScene scene;
  TStartScene s = BuildStartScene(scene);
  if (state.range(0) > 0) {
    s.MeshOwner->DeleteChildren();
    MakeSphere(s.MeshOwner->AddChild<TdxMesh>()->Data, 200, 250);  // 100,000 triangles
  }
  TdxBitmap sceneBitmap(1024, 1024);
  TvxBitmap render(1024, 1024);
  TvxBitmap p[6];
  const TIconPreviews previews{&p[0], &p[1], &p[2], &p[3], &p[4], &p[5]};
  TIconShadow shadow;
  // The first render makes the context and the GPU buffers.
  RenderIconImages(*s.MeshOwner, *s.Camera1, *s.Light1, nullptr, shadow, sceneBitmap, render, previews);
  if (sceneBitmap.IsEmpty() || (p[0].Scanline(128)[128] >> 24) == 0) {
    state.SkipWithError("no off-screen context");
    return;
  }
  for (auto _ : state)
    RenderIconImages(*s.MeshOwner, *s.Camera1, *s.Light1, nullptr, shadow, sceneBitmap, render, previews);
  state.SetLabel(state.range(0) > 0 ? "100k triangles" : "rounded cube");
}
BENCHMARK(RenderIcons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
