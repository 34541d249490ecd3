// The off-screen GL draw and read-back alone, 1024 x 1024, for the rounded cube and for a
// mesh of 100,000 triangles; the first upload of that mesh; and the same for 65,535 tiny
// meshes, with the resident memory their GPU copies take.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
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

// A flat tetrahedron as the 3D Studio import leaves it: 12 vertices, 4 triangles, placed
// on a 256-wide grid of the group.
void AddTetrahedra(TdxDummy& group, int count) {
  for (int i = 0; i < count; ++i) {
    auto* m = group.AddChild<TdxMesh>();
    const TdxTexVertexNormal p[4] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0, 0, 0.5f}};
    const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    TdxVertexList v;
    TdxIndexList idx;
    for (const auto& f : faces)
      for (int k : f) {
        idx.push_back(uint32_t(v.size()));
        v.push_back(p[k]);
      }
    m->Data.Vertices = std::move(v);
    m->Data.Indices = std::move(idx);
    m->Width = m->Height = m->Depth = 1.0f / 256;
    m->Position = {(float(i % 256) - 128) / 256, 0, (float(i / 256) - 128) / 256};
  }
}

int64_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// The first draw of 65,535 meshes (every GPU copy made) and the draws after it.
void ManySmallMeshes(benchmark::State& state) {
  TRig rig;
  AddTetrahedra(*rig.group, 65535);
  TdxBitmap target(1024, 1024);
  const int64_t before = ResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  if (!rig.Draw(target)) {
    state.SkipWithError("no off-screen context");
    return;
  }
  const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;
  state.counters["first_ms"] = first.count();
  state.counters["resident_MiB"] = double(ResidentKiB() - before) / 1024;
  for (auto _ : state) rig.Draw(target);
  const TGLRenderer::TStats stats = OffscreenRendererStats();
  state.counters["buffers_MiB"] = double(stats.Bytes) / (1 << 20);
  state.counters["draw_calls"] = stats.DrawCalls;
}
BENCHMARK(ManySmallMeshes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
