// The MD3 import on a large animated model: three surfaces of 630 vertices and 1,200
// triangles over 217 frames, about 3.4 MB. For comparison, the same file through a general
// importer (`assimp info`, its own reported import time) when that program is installed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <unistd.h>

#include "models/import_md3.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/streams.h"
#include "tests/models/md3_fixture.h"

using namespace pictorra;
namespace fx = pictorra::md3_fixture;

namespace {

constexpr int kFrames = 217, kSurfaces = 3, kVertices = 630, kTriangles = 1200, kTags = 3;

const std::vector<uint8_t>& AnimatedModel() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<fx::Surface> surfaces;
    for (int s = 0; s < kSurfaces; ++s) {
      fx::Surface surface{"surface_" + std::to_string(s), {}, {}, {}, 1};
      for (int f = 0; f < kFrames; ++f) {
        std::vector<fx::Vertex> frame;
        for (int j = 0; j < kVertices; ++j) {
          const double a = j * 0.01 + f * 0.03;
          frame.push_back({int16_t(2000 * std::cos(a) + 300 * s), int16_t(2000 * std::sin(a)), int16_t(j * 5 - 1500),
                           uint8_t(j * 7), uint8_t(j * 13 + f)});
        }
        surface.frames.push_back(std::move(frame));
      }
      for (int t = 0; t < kTriangles; ++t)
        surface.triangles.push_back({t % kVertices, (t * 7 + 1) % kVertices, (t * 13 + 2) % kVertices});
      for (int j = 0; j < kVertices; ++j) surface.texCoords.push_back({j / float(kVertices), 1 - j / float(kVertices)});
      surfaces.push_back(std::move(surface));
    }
    return fx::Build(surfaces, kFrames, kTags).bytes;
  }();
  return bytes;
}

void BM_ImportMD3Model(benchmark::State& state) {
  const auto& bytes = AnimatedModel();
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  TdxDummy target;
  for (auto _ : state) {
    stream.SetPosition(0);
    ImportMD3Model("bench.md3", nullptr, stream, target, nullptr);
    benchmark::DoNotOptimize(target.ChildCount());
  }
  state.counters["MB"] = double(bytes.size()) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ImportMD3Model)->Unit(benchmark::kMillisecond);

// assimp's own "import took approx. N seconds" for the same file, one process per run.
void BM_GeneralImporter(benchmark::State& state) {
  const std::string path = "/tmp/pictorra_bench_md3_" + std::to_string(::getpid()) + ".md3";
  const auto& bytes = AnimatedModel();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::regex took("import took approx\\. ([0-9.eE+-]+) seconds");
  for (auto _ : state) {
    std::string out;
    if (FILE* p = ::popen(("assimp info '" + path + "' -r 2>&1").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    std::smatch m;
    if (!std::regex_search(out, m, took)) {
      state.SkipWithError("assimp is not installed or refused the file");
      break;
    }
    state.SetIterationTime(std::stod(m[1]));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_GeneralImporter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
