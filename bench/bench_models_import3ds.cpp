// Import3DSModel from a memory stream to scene meshes with normals, on two files built
// here: 54,000 smoothed, textured faces (about 1.3 MB) and 48,000 flat faces. When lib3ds
// is on the machine it reads the same bytes in the same run (file read and vertex normals)
// as an independent reference; it is loaded at run time and is no part of the program.
//
// The counters: bytes of the file, and the import's peak heap beyond what the meshes keep,
// as a multiple of the file's size ("extra_peak_x_file").
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "models/import3ds.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/object.h"
#include "platform/rtl/streams.h"
#include "tests/models/fixture3ds.h"

#if __has_include(<lib3ds/file.h>)
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>
#define HAVE_LIB3DS 1
#endif

// Heap accounting: every C++ allocation carries its size in front.
namespace {
std::atomic<int64_t> gLive{0}, gPeak{0};
constexpr size_t kHead = 16;
void* Allocate(size_t n) {
  auto* p = static_cast<char*>(std::malloc(n + kHead));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  int64_t live = gLive += int64_t(n);
  int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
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

// Meshes of a Rows x Cols grid on a wavy surface; Smooth gives every face a group (two
// groups in stripes) and texture coordinates, else the faces are flat and untextured.
std::vector<uint8_t> BuildFile(int meshes, int rows, int cols, bool smooth) {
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

const std::vector<uint8_t>& Smooth54k() {
  static const std::vector<uint8_t> bytes = BuildFile(2, 135, 100, true);  // 2 x 27,000 faces
  return bytes;
}
const std::vector<uint8_t>& Flat48k() {
  static const std::vector<uint8_t> bytes = BuildFile(4, 60, 100, false);  // 4 x 12,000 faces
  return bytes;
}

void Import(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  double extra = 0;
  for (auto _ : state) {
    TdxDummy target;
    TdxBitmapList bitmaps;
    const int64_t before = gLive.load();
    gPeak = before;
    Import3DSModel("bench.3ds", &bitmaps, stream, target, nullptr);
    const int64_t kept = gLive.load() - before;  // the meshes
    extra = double(gPeak.load() - before - kept) / double(bytes.size());
    benchmark::DoNotOptimize(target.ChildCount());
  }
  state.counters["file_bytes"] = double(bytes.size());
  state.counters["extra_peak_x_file"] = extra;
}

void BM_Import3DS_Smooth54k(benchmark::State& state) { Import(state, Smooth54k()); }
void BM_Import3DS_Flat48k(benchmark::State& state) { Import(state, Flat48k()); }
BENCHMARK(BM_Import3DS_Smooth54k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import3DS_Flat48k)->Unit(benchmark::kMillisecond);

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

void Lib3ds(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  static TLib3ds lib;
  if (!lib.ok) {
    state.SkipWithError("lib3ds not found");
    return;
  }
  for (auto _ : state) {
    TMemIo mem{bytes.data(), long(bytes.size()), 0};
    Lib3dsIo* io = lib.ioNew(&mem, IoError, IoSeek, IoTell, IoRead, IoWrite);
    Lib3dsFile* file = lib.fileNew();
    if (!lib.fileRead(file, io)) state.SkipWithError("lib3ds read failed");
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) {
      std::vector<Lib3dsVector> normals(size_t(m->faces) * 3);
      lib.normals(m, normals.data());
      benchmark::DoNotOptimize(normals.data());
    }
    lib.fileFree(file);
    lib.ioFree(io);
  }
  state.counters["file_bytes"] = double(bytes.size());
}

void BM_Lib3ds_Smooth54k(benchmark::State& state) { Lib3ds(state, Smooth54k()); }
void BM_Lib3ds_Flat48k(benchmark::State& state) { Lib3ds(state, Flat48k()); }
BENCHMARK(BM_Lib3ds_Smooth54k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lib3ds_Flat48k)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace pictorra

BENCHMARK_MAIN();
