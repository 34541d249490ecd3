// The pipeline's stages on a 3D Studio model of about 7,000 faces: import from the file,
// render of the six icons (start settings, shadow on), and each save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/icon_files.h"
#include "app/icon_render.h"
#include "app/model_files.h"
#include "app/start_scene.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/scene.h"
#include "tests/models/fixture3ds.h"

using namespace pictorra;

namespace {

std::string TempPath(const std::string& name) { return "/tmp/pictorra_bench_" + std::to_string(::getpid()) + name; }

// A lumpy sphere of 50 x 72 quads: 3,672 vertices and 7,056 smooth faces.
const std::string& ModelFile() {
  static const std::string path = [] {
    constexpr int kStacks = 50, kSlices = 72;
    std::vector<TPoint3DS> points;
    for (int i = 0; i <= kStacks; ++i)
      for (int j = 0; j < kSlices; ++j) {
        const double th = M_PI * i / kStacks, ph = 2 * M_PI * j / kSlices, r = 1 + 0.25 * std::sin(5 * ph) * std::sin(th);
        points.push_back({float(r * std::sin(th) * std::cos(ph)), float(r * std::sin(th) * std::sin(ph)),
                          float(1.3 * std::cos(th))});
      }
    std::vector<TFace3DS> faces;
    auto at = [](int i, int j) { return uint16_t(i * kSlices + j % kSlices); };
    for (int i = 0; i < kStacks; ++i)
      for (int j = 0; j < kSlices; ++j) {
        if (i > 0) faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1), 7});
        if (i + 1 < kStacks) faces.push_back({at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), 7});
      }
    std::vector<uint16_t> all(faces.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = uint16_t(k);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA, [&] {
        f.MatEntry("red", [&] { f.Chunk(MAT_DIFFUSE, [&] { f.Color24(200, 40, 60); }); });
        f.NamedObject("blob", [&] {
          f.Chunk(N_TRI_OBJECT, [&] {
            f.PointArray(points);
            f.FaceArray(faces, [&] {
              f.MatGroup("red", all);
              f.SmoothGroup(std::vector<uint32_t>(faces.size(), 1));
            });
          });
        });
      });
    });
    const std::string file = TempPath(".3ds");
    const auto bytes = f.Bytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }();
  return path;
}

struct TPipeline {
  TdxScene scene;
  TStartScene start = BuildStartScene(scene);
  TdxBitmapList bitmaps;
  TdxBitmap sceneBitmap{1024, 1024};
  TvxBitmap renderBitmap{1024, 1024};
  TvxBitmap images[6];
  TIconPreviews previews{&images[0], &images[1], &images[2], &images[3], &images[4], &images[5]};

  void Load() { ImportModelFile(ModelFile(), &bitmaps, *start.MeshOwner); }
  void Render() {
    RenderIconImages(*start.MeshOwner, *start.Camera1, *start.Light1, nullptr, TIconShadow{}, sceneBitmap,
                     renderBitmap, previews);
  }
};

void BM_PipelineLoad(benchmark::State& state) {
  TPipeline p;
  for (auto _ : state) p.Load();
}
BENCHMARK(BM_PipelineLoad)->Unit(benchmark::kMillisecond);

// After the first render, which pays for the off-screen context and its shaders.
void BM_PipelineRender(benchmark::State& state) {
  TPipeline p;
  p.Load();
  p.Render();
  for (auto _ : state) p.Render();
}
BENCHMARK(BM_PipelineRender)->Unit(benchmark::kMillisecond);

void BM_PipelineSave(benchmark::State& state) {
  TPipeline p;
  p.Load();
  p.Render();
  const int format = int(state.range(0));
  const std::string file = TempPath(std::string("_icon") + kIconFormats[size_t(format)].Extension);
  for (auto _ : state) SaveIconFile(format, p.previews, file);
  std::remove(file.c_str());
  state.SetLabel(kIconFormats[size_t(format)].Caption);
}
BENCHMARK(BM_PipelineSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(ModelFile().c_str());
  return 0;
}
