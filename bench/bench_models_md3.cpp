// The MD3 import from a memory stream to scene meshes, on every model with surfaces in the
// shared models folder and on a generated animated model (three surfaces of 630 vertices
// and 1,200 triangles over 200 frames, about 3 MB).
//
// Each iteration imports the same bytes once with ours and once with assimp, when its
// library is on the machine, the two in turns first; the library is loaded at run time and
// is no part of the program. assimp runs with no post-processing steps: its MD3 loader alone already gives
// what our import gives, the triangles and the positions, normals and texture coordinates
// of frame 0, and every step on top (joining vertices, validation) would be work we do not
// do. The time column is ours; the counters give both medians and their ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/median.h"
#include "models/import/import_md3.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/streams.h"
#include "tests/fixtures/md3_fixture.h"

using namespace pictorra;
namespace fx = pictorra::md3_fixture;

namespace {

constexpr double kTarget = 0.3;  // at most this share of assimp's time

std::vector<uint8_t> AnimatedModel() {
  constexpr int kFrames = 200, kSurfaces = 3, kVertices = 630, kTriangles = 1200, kTags = 3;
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
}

// assimp's C entry points, declared here; the scene stays opaque.
struct aiScene;
struct TAssimp {
  using ImportFn = const aiScene* (*)(const char* buffer, unsigned length, unsigned flags, const char* hint);
  using ReleaseFn = void (*)(const aiScene* scene);
  ImportFn importFromMemory = nullptr;
  ReleaseFn release = nullptr;
  bool ok = false;
  TAssimp() {
    void* h = dlopen("libassimp.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    importFromMemory = reinterpret_cast<ImportFn>(dlsym(h, "aiImportFileFromMemory"));
    release = reinterpret_cast<ReleaseFn>(dlsym(h, "aiReleaseImport"));
    ok = importFromMemory && release;
  }
};

const TAssimp& Assimp() {
  static const TAssimp lib;
  return lib;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ImportBoth(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  const TAssimp& peer = Assimp();
  auto runOurs = [&] {
    const auto start = std::chrono::steady_clock::now();
    {
      TdxDummy target;
      stream.SetPosition(0);
      ImportMD3Model("bench.md3", nullptr, stream, target, nullptr);
      benchmark::DoNotOptimize(target.ChildCount());
    }
    return Seconds(start);
  };
  auto runTheirs = [&]() -> double {  // < 0 when assimp refuses the file
    const auto start = std::chrono::steady_clock::now();
    const aiScene* scene =
        peer.importFromMemory(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), 0, "md3");
    if (!scene) return -1;
    peer.release(scene);
    return Seconds(start);
  };
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    // The order alternates, so that neither side always runs on the caches and the heap
    // the other one left.
    const bool oursFirst = ours.size() % 2 == 0;
    double peerTime = 0;
    if (peer.ok && !oursFirst) peerTime = runTheirs();
    ours.push_back(runOurs());
    if (peer.ok && oursFirst) peerTime = runTheirs();
    state.SetIterationTime(ours.back());
    if (peerTime < 0) {
      state.SkipWithError("assimp refused the file");
      break;
    }
    if (peer.ok) theirs.push_back(peerTime);
  }
  const double oursMedian = Median(ours);
  state.counters["file_bytes"] = double(bytes.size());
  state.counters["ours_us"] = oursMedian * 1e6;
  if (!peer.ok) {
    state.SetLabel("assimp not found: no peer");
    return;
  }
  const double theirsMedian = Median(theirs);
  const double ratio = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
  state.counters["assimp_us"] = theirsMedian * 1e6;
  state.counters["ratio"] = ratio;
  state.SetLabel(ratio <= kTarget ? "target 0.3 x assimp met" : "target 0.3 x assimp MISSED");
}

// The shared models that have surfaces: assimp refuses a model without any.
std::vector<std::filesystem::path> SharedModels() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root = PICTORRA_SHARED_MODELS;
  std::error_code e;
  for (auto it = std::filesystem::recursive_directory_iterator(root, e); !e && it != decltype(it)(); it.increment(e))
    if (it->path().extension() == ".md3") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t SurfaceCount(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < fx::at::kSurfaceCount + 4) return 0;
  fx::File f{bytes, {}};
  return f.Get32(fx::at::kSurfaceCount);
}

}  // namespace

int main(int argc, char** argv) {
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  for (const auto& path : SharedModels()) {
    std::vector<uint8_t> bytes = ReadFile(path);
    if (SurfaceCount(bytes) > 0) cases.emplace_back(path.stem().string(), std::move(bytes));
  }
  cases.emplace_back("Animated200", AnimatedModel());
  for (const auto& [name, bytes] : cases)
    benchmark::RegisterBenchmark(("BM_ImportMD3/" + name).c_str(), ImportBoth, bytes)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
