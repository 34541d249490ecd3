// The icon render end to end (1024 x 1024 off-screen draw, read-back, reduction, drop
// shadow, six previews) for the start scene's rounded cube and for a mesh of 100,000
// triangles, on whatever EGL offers (llvmpipe on a machine without a GPU).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "app/icon_render.h"
#include "app/start_scene.h"

namespace {

using namespace pictorra;

// A sphere of Rings x Segments quads, two triangles each, in the unit box.
void MakeSphere(TdxMeshData& data, int rings, int segments) {
  std::vector<TdxTexVertexNormal> v;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const double theta = std::numbers::pi * r / rings, phi = 2 * std::numbers::pi * s / segments;
      const float x = float(std::sin(theta) * std::cos(phi)), y = float(std::sin(theta) * std::sin(phi)),
                  z = float(std::cos(theta));
      v.push_back({x / 2, y / 2, z / 2, x, y, z, float(s) / segments, float(r) / rings});
    }
  std::vector<uint32_t> idx;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments) + 2,
                     d = a + uint32_t(segments) + 1;
      idx.insert(idx.end(), {a, d, c, a, c, b});
    }
  data.Vertices = std::move(v);
  data.Indices = std::move(idx);
}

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
