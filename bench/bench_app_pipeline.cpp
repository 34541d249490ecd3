// The pipeline's stages on a 3D Studio model of about 7,000 faces: import from the file,
// render of the six icons (start settings, shadow on), and each save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/icon_files.h"
#include "app/icon_render.h"
#include "app/model_files.h"
#include "app/start_scene.h"
#include "bench/generated_models.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/scene.h"

using namespace pictorra;

namespace {

std::string TempPath(const std::string& name) { return "/tmp/pictorra_bench_" + std::to_string(::getpid()) + name; }

// The lumpy sphere of 7,056 smooth faces.
const std::string& ModelFile() {
  static const std::string path = [] {
    const std::string file = TempPath(".3ds");
    bench_models::WriteFile(file, bench_models::Model7k());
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
