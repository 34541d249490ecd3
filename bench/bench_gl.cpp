// The off-screen GL draw and read-back alone, 1024 x 1024, for the rounded cube and for a
// mesh of 100,000 triangles; and the first upload of that mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "platform/dx/bitmap.h"
#include "platform/dx/camera.h"
#include "platform/dx/light.h"
#include "platform/dx/round_cube.h"
#include "platform/gl/gl_canvas.h"
#include "bench/sphere.h"

namespace {

using namespace pictorra;

struct TRig {
  TdxDummy root;
  TdxCamera* camera = root.AddChild<TdxCamera>();
  TdxLight* light = root.AddChild<TdxLight>();
  TdxDummy* group = root.AddChild<TdxDummy>();
  TRig() {
    camera->Position = {0, -10, 0};
    group->Scale = {2, 2, 2};
  }
  bool Draw(TdxBitmap& target) {
    TdxCanvas& c = target.Canvas();
    c.ResetState();
    c.Lighting = true;
    c.SetCamera(*camera);
    c.AddLight(*light);
    if (!c.BeginScene()) return false;
    c.Clear(0);
    for (TdxRenderState s : {rsGouraud, rs3DScene, rsZWriteOn, rsLightOn}) c.SetRenderState(s);
    c.SetMatrix(group->GetAbsoluteMatrix());
    group->SetSubtreeCanvas(&c);
    group->RenderChildren();
    group->SetSubtreeCanvas(nullptr);
    c.EndScene();
    return true;
  }
};

void DrawAndReadBack(benchmark::State& state) {
  TRig rig;
  if (state.range(0) > 0)
    MakeSphere(rig.group->AddChild<TdxMesh>()->Data, 200, 250);
  else
    rig.group->AddChild<TdxRoundCube>();
  TdxBitmap target(1024, 1024);
  if (!rig.Draw(target)) {
    state.SkipWithError("no off-screen context");
    return;
  }
  for (auto _ : state) rig.Draw(target);
  state.SetLabel(state.range(0) > 0 ? "100k triangles" : "rounded cube");
}
BENCHMARK(DrawAndReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new mesh each time: the GPU upload of 100,000 triangles plus one draw.
void UploadAndDraw(benchmark::State& state) {
  TRig rig;
  TdxBitmap target(1024, 1024);
  TdxMeshData sphere;
  MakeSphere(sphere, 200, 250);
  for (auto _ : state) {
    rig.group->DeleteChildren();
    rig.group->AddChild<TdxMesh>()->Data = sphere;
    if (!rig.Draw(target)) state.SkipWithError("no off-screen context");
  }
}
BENCHMARK(UploadAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
