// Import3DSModel beside lib3ds 1.3 on the same bytes, in the same run: every .3ds of the
// shared models folder and three files built here (54,000 smoothed, textured faces; 48,000
// flat faces; a small model of 25 meshes and 25 materials).
//
// Our side is the window's load from memory: the import into a new group and named-bitmap
// list with the model's real path, so that textures are sought and decoded in the model's
// folder, and then the group freed with its meshes. The "no_textures" rows give the import
// no bitmap list. lib3ds reads the same bytes through its I/O callbacks into its file
// record (every mesh, material, camera, light and keyframer node), computes the vertex
// normals of every mesh from its smoothing groups into an array of its own, and frees it
// all; it is loaded at run time, is no part of the program, and decodes no textures.
//
// Each iteration runs both, one after the other and in turns first, so that a busy machine
// slows both alike.
// Counters: ours_us and lib3ds_us (medians of the iterations), x_lib3ds (their ratio; the
// label says whether a row with textures is within the target of 0.2 x lib3ds),
// ours_faults and lib3ds_faults (page faults taken, on average: fresh memory mapped for each
// read is a large part of both sides' time on this machine's kind),
// textures (items the import added to the bitmap list), file_bytes, and extra_peak_x_file
// (the import's peak heap beyond what the meshes keep, as a multiple of the file's size,
// measured on a run of its own).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/median.h"
#include "models/import/import3ds.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/object.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "tests/fixtures/fixture3ds.h"

#if __has_include(<lib3ds/file.h>)
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>
#define HAVE_LIB3DS 1
#endif

// Heap accounting, switched on only for the peak measurement: every C++ allocation carries
// its size in front.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gLive{0}, gPeak{0};
constexpr size_t kHead = 16;
void* Allocate(size_t n) {
  auto* p = static_cast<char*>(std::malloc(n + kHead));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  if (gCounting.load(std::memory_order_relaxed)) {
    int64_t live = gLive += int64_t(n);
    int64_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
  } else {
    *reinterpret_cast<size_t*>(p) = 0;  // freed without counting
  }
  return p + kHead;
}
void Release(void* q) {
  if (!q) return;
  char* p = static_cast<char*>(q) - kHead;
  gLive -= int64_t(*reinterpret_cast<size_t*>(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace pictorra {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// Meshes of a Rows x Cols grid on a wavy surface; Smooth gives every face a group (two
// groups in stripes) and texture coordinates, else the faces are flat and untextured.
std::vector<uint8_t> BuildGrids(int meshes, int rows, int cols, bool smooth) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.MatEntry("stone", [&] {
        f.Chunk(MAT_DIFFUSE, [&] { f.Color24(180, 170, 160); });
        f.Chunk(MAT_TEXMAP, [&] { f.TextChunk(MAT_MAPNAME, "stone.jpg"); });
      });
      for (int m = 0; m < meshes; ++m) {
        f.NamedObject("grid" + std::to_string(m), [&] {
          f.Chunk(N_TRI_OBJECT, [&] {
            std::vector<TPoint3DS> points;
            std::vector<TTexVert3DS> uv;
            for (int r = 0; r <= rows; ++r)
              for (int c = 0; c <= cols; ++c) {
                float x = float(c) + float(m * cols), y = float(r);
                points.push_back({x, y, 3.0f * float((r * 7 + c * 3) % 11) / 11.0f});
                uv.push_back({x / float(cols), y / float(rows)});
              }
            f.PointArray(points);
            if (smooth) f.TexVerts(uv);
            std::vector<TFace3DS> faces;
            std::vector<uint32_t> masks;
            for (int r = 0; r < rows; ++r)
              for (int c = 0; c < cols; ++c) {
                uint16_t a = uint16_t(r * (cols + 1) + c), b = uint16_t(a + 1), d = uint16_t(a + cols + 1),
                         e = uint16_t(d + 1);
                faces.push_back({a, b, e, 7});
                faces.push_back({a, e, d, 7});
                uint32_t mask = (c / 8) % 2 ? 2u : 1u;
                masks.push_back(mask);
                masks.push_back(mask);
              }
            f.FaceArray(faces, [&] {
              std::vector<uint16_t> all(faces.size());
              for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
              f.MatGroup("STONE", all);
              if (smooth) f.SmoothGroup(masks);
            });
          });
        });
      }
    });
  });
  return f.Bytes();
}

// A small scene as modelling programs write it: 25 materials with their colours,
// percentages and shading (every fifth with a texture map), 25 meshes of 96 smoothed faces
// each naming its own material, and a keyframer node per mesh.
std::vector<uint8_t> BuildMany(int count) {
  TFixture3DS f;
  auto percent = [&f](uint16_t tag, int16_t value) { f.Chunk(tag, [&] { f.IntPercentage(value); }); };
  auto colour = [&f](uint16_t tag, uint8_t r, uint8_t g, uint8_t b) {
    f.Chunk(tag, [&] {
      f.Color24(r, g, b);
      f.Chunk(LIN_COLOR_24, [&] { f.Byte(r).Byte(g).Byte(b); });
    });
  };
  constexpr int kRows = 6, kCols = 8;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(M3D_VERSION, [&] { f.Integer(3); });
    f.Chunk(MDATA, [&] {
      f.Chunk(MESH_VERSION, [&] { f.Integer(3); });
      for (int m = 0; m < count; ++m) {
        f.MatEntry("Material #" + std::to_string(m), [&] {
          colour(MAT_AMBIENT, uint8_t(m * 9), 30, 40);
          colour(MAT_DIFFUSE, uint8_t(m * 9), 120, 160);
          colour(MAT_SPECULAR, 229, 229, 229);
          percent(MAT_SHININESS, 25);
          percent(MAT_SHIN2PCT, 5);
          percent(MAT_TRANSPARENCY, 0);
          percent(MAT_XPFALL, 0);
          percent(MAT_REFBLUR, 0);
          f.Chunk(MAT_SHADING, [&] { f.SmallInt(3); });
          percent(MAT_SELF_ILPCT, 0);
          f.Chunk(MAT_WIRESIZE, [&] { f.Single(1); });
          if (m % 5 == 0)
            f.Chunk(MAT_TEXMAP, [&] {
              f.IntPercentage(100);
              f.TextChunk(MAT_MAPNAME, "TEX" + std::to_string(m) + ".JPG");
              f.Chunk(MAT_MAP_TILING, [&] { f.Word(0); });
              f.Chunk(MAT_MAP_TEXBLUR, [&] { f.Single(0.07f); });
            });
        });
      }
      f.Chunk(MASTER_SCALE, [&] { f.Single(1); });
      for (int m = 0; m < count; ++m) {
        f.NamedObject("Object" + std::to_string(m), [&] {
          f.Chunk(N_TRI_OBJECT, [&] {
            std::vector<TPoint3DS> points;
            std::vector<TTexVert3DS> uv;
            for (int r = 0; r <= kRows; ++r)
              for (int c = 0; c <= kCols; ++c) {
                const float a = float(c) * 0.785f, b = float(r) * 0.52f;
                points.push_back({float(m) * 3 + std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)});
                uv.push_back({float(c) / kCols, float(r) / kRows});
              }
            f.PointArray(points);
            f.TexVerts(uv);
            f.MeshMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1, float(m) * 3, 0, 0});
            std::vector<TFace3DS> faces;
            for (int r = 0; r < kRows; ++r)
              for (int c = 0; c < kCols; ++c) {
                const auto a = uint16_t(r * (kCols + 1) + c), b = uint16_t(a + 1), d = uint16_t(a + kCols + 1),
                           e = uint16_t(d + 1);
                faces.push_back({a, b, e, 7});
                faces.push_back({a, e, d, 7});
              }
            f.FaceArray(faces, [&] {
              std::vector<uint16_t> all(faces.size());
              for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
              f.MatGroup("Material #" + std::to_string(m), all);
              f.SmoothGroup(std::vector<uint32_t>(faces.size(), 1));
            });
          });
        });
      }
    });
    f.Chunk(KFDATA, [&] {
      f.Chunk(KFHDR, [&] { f.SmallInt(5).String("MAXSCENE").Integer(100); });
      f.Chunk(KFSEG, [&] { f.Integer(0).Integer(100); });
      f.Chunk(KFCURTIME, [&] { f.Integer(0); });
      for (int m = 0; m < count; ++m)
        f.Chunk(OBJECT_NODE_TAG, [&] {
          f.NodeId(int16_t(m)).NodeHdr("Object" + std::to_string(m), -1, 0x4000, 0);
          f.Chunk(PIVOT, [&] { f.Singles({0, 0, 0}); });
        });
    });
  });
  return f.Bytes();
}

struct TCase {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::string FileName;  // the model's path as the window passes it
  bool Textures = true;  // the import gets a bitmap list
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built files stand in an empty folder of their own: the textures they name are
// sought there and not found.
const std::string& BuiltFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/pictorra_bench3ds_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return std::string(dir ? dir : "/tmp");
  }();
  return folder;
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  std::error_code ec;
  const fs::path shared = PICTORRA_SHARED_MODELS;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(shared, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && LowerCase(it->path().extension().string()) == ".3ds")  // the window's rule
      files.push_back(fs::canonical(it->path()));
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) cases.push_back({p.stem().string(), ReadAll(p), p.string()});
  const std::string folder = BuiltFolder() + "/";
  cases.push_back({"Smooth54k", BuildGrids(2, 135, 100, true), folder + "smooth54k.3ds"});  // 2 x 27,000 faces
  cases.push_back({"Flat48k", BuildGrids(4, 60, 100, false), folder + "flat48k.3ds"});      // 4 x 12,000 faces
  cases.push_back({"Many25", BuildMany(25), folder + "many25.3ds"});
  const size_t withTextures = cases.size();
  for (size_t i = 0; i < withTextures; ++i) {
    TCase bare = cases[i];
    bare.Name += "/no_textures";
    bare.Textures = false;
    cases.push_back(std::move(bare));
  }
  return cases;
}

#ifdef HAVE_LIB3DS
// lib3ds through its I/O callbacks over the same bytes.
struct TLib3ds {
  decltype(&lib3ds_file_new) fileNew = nullptr;
  decltype(&lib3ds_file_free) fileFree = nullptr;
  decltype(&lib3ds_file_read) fileRead = nullptr;
  decltype(&lib3ds_io_new) ioNew = nullptr;
  decltype(&lib3ds_io_free) ioFree = nullptr;
  decltype(&lib3ds_mesh_calculate_normals) normals = nullptr;
  bool ok = false;
  TLib3ds() {
    void* h = dlopen("lib3ds-1.so.3", RTLD_NOW);
    if (!h) return;
    fileNew = reinterpret_cast<decltype(fileNew)>(dlsym(h, "lib3ds_file_new"));
    fileFree = reinterpret_cast<decltype(fileFree)>(dlsym(h, "lib3ds_file_free"));
    fileRead = reinterpret_cast<decltype(fileRead)>(dlsym(h, "lib3ds_file_read"));
    ioNew = reinterpret_cast<decltype(ioNew)>(dlsym(h, "lib3ds_io_new"));
    ioFree = reinterpret_cast<decltype(ioFree)>(dlsym(h, "lib3ds_io_free"));
    normals = reinterpret_cast<decltype(normals)>(dlsym(h, "lib3ds_mesh_calculate_normals"));
    ok = fileNew && fileFree && fileRead && ioNew && ioFree && normals;
  }
};

struct TMemIo {
  const uint8_t* data;
  long size, pos;
};
Lib3dsBool IoError(void*) { return LIB3DS_FALSE; }
long IoSeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* m = static_cast<TMemIo*>(self);
  long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? m->pos : m->size;
  m->pos = base + offset;
  return 0;
}
long IoTell(void* self) { return static_cast<TMemIo*>(self)->pos; }
size_t IoRead(void* self, void* buffer, size_t size) {
  auto* m = static_cast<TMemIo*>(self);
  long n = m->pos >= m->size ? 0 : std::min<long>(long(size), m->size - m->pos);
  if (n > 0) std::memcpy(buffer, m->data + m->pos, size_t(n));
  m->pos += n;
  return size_t(n);
}
size_t IoWrite(void*, const void*, size_t) { return 0; }

TLib3ds& Lib() {
  static TLib3ds lib;
  return lib;
}

// One read of the file with every mesh's normals; false when lib3ds fails on it.
bool Lib3dsOnce(const std::vector<uint8_t>& bytes) {
  TLib3ds& lib = Lib();
  TMemIo mem{bytes.data(), long(bytes.size()), 0};
  Lib3dsIo* io = lib.ioNew(&mem, IoError, IoSeek, IoTell, IoRead, IoWrite);
  Lib3dsFile* file = lib.fileNew();
  const bool ok = lib.fileRead(file, io);
  if (ok)
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) {
      std::unique_ptr<Lib3dsVector[]> normals(new Lib3dsVector[size_t(m->faces) * 3]);  // one a corner
      lib.normals(m, normals.get());
      benchmark::DoNotOptimize(normals.get());
    }
  lib.fileFree(file);
  lib.ioFree(io);
  return ok;
}
#endif

int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
}

void BM_Import3DS(benchmark::State& state, const TCase* c) {
  TMemoryStream stream;
  stream.WriteBuffer(c->Bytes.data(), int64_t(c->Bytes.size()));
  int textures = 0;
  auto importOnce = [&] {
    TdxDummy group;
    TdxBitmapList bitmaps;
    Import3DSModel(c->FileName, c->Textures ? &bitmaps : nullptr, stream, group, nullptr);
    benchmark::DoNotOptimize(group.ChildCount());
    textures = bitmaps.Bitmaps.Count();
  };
  try {
    importOnce();
  } catch (const std::exception& e) {  // a file the import refuses has no time to measure
    state.SkipWithError(("refused: " + std::string(e.what())).c_str());
    return;
  }
#ifdef HAVE_LIB3DS
  const bool peer = Lib().ok;
#else
  const bool peer = false;
#endif
  std::vector<double> ours, theirs;
  int64_t oursFaults = 0, theirFaults = 0;
  // Each side's time and page faults; the page count is no part of either side's time.
  auto timed = [](auto&& run, std::vector<double>& times, int64_t& faults) {
    const int64_t f0 = PageFaults();
    const auto t0 = TClock::now();
    const bool ok = run();
    const auto t1 = TClock::now();
    faults += PageFaults() - f0;
    times.push_back(std::chrono::duration<double>(t1 - t0).count());
    return ok;
  };
  auto runOurs = [&] {
    importOnce();
    return true;
  };
  auto runTheirs = [&] {
#ifdef HAVE_LIB3DS
    if (peer) return Lib3dsOnce(c->Bytes);
#endif
    return true;
  };
  for (auto _ : state) {
    // The order alternates, so that neither side always runs on the caches and the heap
    // the other one left.
    const bool oursFirst = ours.size() % 2 == 0;
    bool peerOk = true;
    if (!oursFirst) peerOk = timed(runTheirs, theirs, theirFaults);
    timed(runOurs, ours, oursFaults);
    if (oursFirst) peerOk = timed(runTheirs, theirs, theirFaults);
    if (!peerOk) {
      state.SkipWithError("lib3ds read failed");
      break;
    }
    state.SetIterationTime(ours.back());
  }
  const double oursMedian = Median(ours), theirsMedian = Median(theirs);
  state.counters["ours_us"] = oursMedian * 1e6;
  state.counters["ours_faults"] = ours.empty() ? 0 : double(oursFaults) / double(ours.size());
  if (peer) {
    state.counters["lib3ds_us"] = theirsMedian * 1e6;
    state.counters["lib3ds_faults"] = theirs.empty() ? 0 : double(theirFaults) / double(theirs.size());
    const double ratio = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
    state.counters["x_lib3ds"] = ratio;
    constexpr double kTarget = 0.2;  // for the window's load, textures decoded
    if (c->Textures) state.SetLabel(ratio <= kTarget ? "target 0.2 x lib3ds met" : "target 0.2 x lib3ds MISSED");
  } else {
    state.SetLabel("lib3ds not found");
  }
  state.counters["textures"] = textures;
  state.counters["file_bytes"] = double(c->Bytes.size());

  // The peak, on a run of its own: what the import holds beyond the meshes it leaves.
  TdxDummy group;
  TdxBitmapList bitmaps;
  gLive = 0;
  gPeak = 0;
  gCounting = true;
  Import3DSModel(c->FileName, c->Textures ? &bitmaps : nullptr, stream, group, nullptr);
  gCounting = false;
  state.counters["extra_peak_x_file"] = double(gPeak.load() - gLive.load()) / double(c->Bytes.size());
}

}  // namespace
}  // namespace pictorra

int main(int argc, char** argv) {
  using namespace pictorra;
  static const std::vector<TCase> cases = Cases();
  for (const TCase& c : cases) {
    auto* b = benchmark::RegisterBenchmark(("Import3DS/" + c.Name).c_str(), BM_Import3DS, &c)->UseManualTime();
    b->Unit(c.Bytes.size() > 100000 ? benchmark::kMillisecond : benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(BuiltFolder(), ec);
  return 0;
}
