// Reading the chunk tree and every chunk's data of a large mesh file built here: six
// meshes of 9,000 faces (54,000 in all) with points, texture vertices, smoothing and
// material groups, about 1.3 MB, plus a keyframer node per mesh.
#include <benchmark/benchmark.h>

#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/read.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

// Times two depths of reading one in-memory 3DS file: the chunk tree alone, and the tree plus each
// chunk's data and the material, object and node lists. Both benchmarks fetch the shared fixture
// before their loop, so building it is not timed. Each iteration fills a database of its own,
// whose destruction does fall inside the timing.
constexpr int kMeshes = 6;
// Material groups store face numbers as uint16_t, so this must not exceed 65,536; the same limit
// holds for the vertex count, since faces store their corners that way.
constexpr int kFacesPerMesh = 9000;
constexpr int kVertsPerMesh = 4600;

TFixture3DS& BigFile() {
  // Built on the first call and never deleted, so the stream references the benchmarks hold stay
  // valid until exit.
  static TFixture3DS* file = [] {
    auto* f = new TFixture3DS;
    std::vector<TPoint3DS> points(kVertsPerMesh);
    std::vector<TTexVert3DS> uv(kVertsPerMesh);
    for (int i = 0; i < kVertsPerMesh; ++i) {
      points[i] = {i * 0.5f, i * 0.25f, -i * 1.0f};
      // The divisor repeats kVertsPerMesh and must change with it to keep both coordinates within
      // 0 to 1; vertex 2300 gets (0.5, 0.5).
      uv[i] = {i / 4600.0f, 1 - i / 4600.0f};
    }
    std::vector<TFace3DS> faces(kFacesPerMesh);
    std::vector<uint32_t> smooth(kFacesPerMesh);
    std::vector<uint16_t> red, blue;
    for (int i = 0; i < kFacesPerMesh; ++i) {
      // The modulo wraps corners back to the start: face 4599 uses vertices 4599, 0 and 1.
      faces[i] = {uint16_t(i % kVertsPerMesh), uint16_t((i + 1) % kVertsPerMesh), uint16_t((i + 2) % kVertsPerMesh), 7};
      // One bit per face, cycling through all 32 groups: face 33 gets bit 1. The unsigned literal
      // keeps the shift by 31 well defined.
      smooth[i] = 1u << (i % 32);
      (i % 2 ? red : blue).push_back(uint16_t(i));
    }
    f->Chunk(M3DMAGIC, [&] {
      f->Chunk(M3D_VERSION, [&] { f->Integer(3); });
      f->Chunk(MDATA, [&] {
        f->MatEntry("red", [&] { f->Chunk(MAT_DIFFUSE, [&] { f->Color24(200, 0, 0); }); });
        f->MatEntry("blue", [&] { f->Chunk(MAT_DIFFUSE, [&] { f->Color24(0, 0, 200); }); });
        for (int m = 0; m < kMeshes; ++m) {
          f->NamedObject("mesh" + std::to_string(m), [&] {
            f->Chunk(N_TRI_OBJECT, [&] {
              f->PointArray(points);
              f->TexVerts(uv);
              f->MeshMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
              // The groups are written inside the callback so that they nest within the face
              // array's chunk.
              f->FaceArray(faces, [&] {
                f->MatGroup("red", red);
                f->MatGroup("blue", blue);
                f->SmoothGroup(smooth);
              });
            });
          });
        }
      });
      f->Chunk(KFDATA, [&] {
        for (int m = 0; m < kMeshes; ++m)
          f->Chunk(OBJECT_NODE_TAG, [&] {
            // The first mesh's node gets -1 as parent, the others 0, which puts them under it.
            f->NodeId(static_cast<int16_t>(m)).NodeHdr("mesh" + std::to_string(m), m ? 0 : -1);
            f->Chunk(POS_TRACK_TAG, [&] { f->TrackHeader({0, 0, 0, 1}).KeyHeader({0, 0}).Point({0, 0, 0}); });
          });
      });
    });
    return f;
  }();
  return *file;
}

// Walks the tree with an explicit stack instead of recursion, loading a parent before its children
// and the last sibling first. The top must not be null, and its own siblings are not visited.
void LoadAll(TStream& s, TChunk3DS* top) {
  std::vector<TChunk3DS*> work{top};
  while (!work.empty()) {
    TChunk3DS* c = work.back();
    work.pop_back();
    LoadChunkData(s, c);
    for (TChunk3DS* k = c->Children.get(); k; k = k->Sibling.get()) work.push_back(k);
  }
}

void BM_ReadChunkTree(benchmark::State& state) {
  TMemoryStream& s = BigFile().Stream();
  for (auto _ : state) {
    TDatabase3DS db;
    ReadDatabase(s, db);
    benchmark::DoNotOptimize(db.TopChunk.get());
  }
  // Throughput counts the whole file once per iteration, however much of it the read touches.
  state.SetBytesProcessed(state.iterations() * s.Size());
}
BENCHMARK(BM_ReadChunkTree)->Unit(benchmark::kMillisecond);

void BM_ReadChunkTreeAndLoadEveryChunk(benchmark::State& state) {
  TMemoryStream& s = BigFile().Stream();
  state.counters["file_bytes"] = static_cast<double>(s.Size());
  for (auto _ : state) {
    TDatabase3DS db;
    db.MatListDirty = db.ObjListDirty = db.NodeListDirty = true;
    ReadDatabase(s, db);
    LoadAll(s, db.TopChunk.get());
    RefreshMatList(s, db);
    RefreshObjList(s, db);
    RefreshNodeList(s, db);
    benchmark::DoNotOptimize(db.TopChunk.get());
  }
  state.SetBytesProcessed(state.iterations() * s.Size());
}
BENCHMARK(BM_ReadChunkTreeAndLoadEveryChunk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pictorra

BENCHMARK_MAIN();
