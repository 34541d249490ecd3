// Builds a 3D Studio or an MD3 model from the fuzzer's bytes and imports it. The bytes
// choose counts, names, sizes, coordinates, faces, smoothing groups, material references and
// texture names, and a few bytes can ask for tens of thousands of meshes, materials or
// surfaces, which mutating a file within the input cap cannot reach. The chunk and header
// layout is always sound; what it holds may be hostile (corners beyond the vertices, counts
// that disagree, lying MD3 offsets, names that lead nowhere, huge or non-finite values).
// The readers must raise their errors for what they refuse; a model they accept must come
// out whole: every corner on a vertex, every vertex in its unit box, finite placements, and
// one scene mesh per visible 3D Studio mesh of three or more vertices. Every texture taken
// must be one the import may take (texture_folder.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/texture_folder.h"
#include "models/chunks/errors3ds.h"
#include "models/import/import3ds.h"
#include "models/import/import_md3.h"
#include "models/import/scene_mesh.h"
#include "models/md3/file_md3.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/dx/object.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/md3_fixture.h"

using namespace pictorra;

namespace {

// Choices read from the fuzzer's bytes. Once the bytes run out every read gives 0, which
// the choices below turn into the smallest useful thing (a triangle, one face), so a short
// input still makes a whole model.
class TChoices {
 public:
  TChoices(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint16_t Word() {
    const uint16_t low = Byte();
    return uint16_t(low | Byte() << 8);
  }
  uint32_t Cardinal() {
    const uint32_t low = Word();
    return low | uint32_t(Word()) << 16;
  }
  float Single() {
    const uint32_t bits = Cardinal();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  bool Flag() { return Byte() & 1; }
  uint32_t Below(uint32_t n) {
    const uint32_t v = n <= 0x100 ? Byte() : n <= 0x10000 ? Word() : Cardinal();
    return n ? v % n : 0;
  }
  // Mostly a small count from First on (0 bytes give First); one time in 32 one up to Big,
  // its magnitude chosen first, so that the slow huge models stay a few of the many runs.
  uint32_t Count(uint32_t first, uint32_t small, uint32_t big) {
    const uint8_t b = Byte();
    if (b < 0xF8) return (first + b) % (small + 1);
    const uint32_t bits = Byte() % 18;  // 2^17 is past every Big
    return std::min(big, Below(2u << bits));
  }
  // Mostly one of Pool, sometimes a text of the input's own bytes. No zero byte: a text
  // chunk holds one text, and a zero inside it would make the rest read as sub-chunks.
  std::string Name(const std::vector<std::string>& pool) {
    const uint8_t b = Byte();
    if (b < 0xF0) return pool[b % pool.size()];
    std::string s(Byte() % 24, 'x');
    for (char& c : s) c = char(std::max<uint8_t>(Byte(), 1));
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// What a model may hold in all: vertices (times frames), faces and list entries. It keeps a
// run within the fuzzer's memory limit while the object counts range freely.
class TBudget {
 public:
  uint32_t Take(uint32_t want, uint32_t per = 1) {
    const uint64_t cost = uint64_t(want) * per;
    if (cost > left_) want = per ? uint32_t(left_ / per) : 0;
    left_ -= uint64_t(want) * per;
    return want;
  }

 private:
  uint64_t left_ = 3'000'000;
};

// What the generator put into the model, for the checks after the import.
struct TExpected {
  bool finite = true;  // every coordinate a finite number
  int32_t meshes = 0;  // 3D Studio: visible meshes of three or more vertices
};

void Coordinate(TChoices& in, bool raw, int i, float step, float& out, TExpected& expected) {
  out = raw ? in.Single() : float(int8_t(in.Byte())) + step * float(i);
  if (!std::isfinite(out)) expected.finite = false;
}

// Arguments are read in no fixed order, so a choice that takes several reads makes them
// in a braced list first: the same bytes then make the same model with every compiler.
void Color24(TChoices& in, TFixture3DS& f) {
  const uint8_t rgb[] = {in.Byte(), in.Byte(), in.Byte()};
  f.Color24(rgb[0], rgb[1], rgb[2]);
}

std::vector<uint8_t> Build3DS(TChoices& in, TExpected& expected) {
  const std::vector<std::string>& textures = fuzz::TextureFolder().names;
  // Names that meshes refer to, in differing case, beside texts of the input's own.
  const std::vector<std::string> materials = {"m0", "M0", "m1", "steel", "Steel", "", "m2", "glass"};
  const std::vector<std::string> meshes = {"box", "Box", "o1", "", "wheel"};
  TBudget budget;
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    if (in.Flag()) f.Chunk(M3D_VERSION, [&] { f.Cardinal(3); });
    f.Chunk(MDATA, [&] {
      if (in.Flag()) f.Chunk(MESH_VERSION, [&] { f.Cardinal(3); });
      if (in.Flag()) f.Chunk(MASTER_SCALE, [&] { f.Single(in.Single()); });
      const uint32_t materialCount = budget.Take(in.Count(1, 6, 70000));
      for (uint32_t i = 0; i < materialCount; ++i)
        f.MatEntry(in.Name(materials), [&] {
          switch (in.Below(4)) {
            case 0:
              f.Chunk(MAT_DIFFUSE, [&] { Color24(in, f); });
              break;
            case 1:
              f.Chunk(MAT_DIFFUSE, [&] {
                const float rgb[] = {in.Single(), in.Single(), in.Single()};
                f.ColorF(rgb[0], rgb[1], rgb[2]);
              });
              break;
            case 2:
              f.Chunk(MAT_DIFFUSE, [&] {
                Color24(in, f);
                f.Chunk(LIN_COLOR_24, [&] { f.Byte(in.Byte()).Byte(in.Byte()).Byte(in.Byte()); });
              });
              break;
            default:
              break;
          }
          if (in.Byte() < 0xC0)
            f.Chunk(MAT_TEXMAP, [&] {
              if (in.Flag()) f.IntPercentage(int16_t(in.Word()));
              f.TextChunk(MAT_MAPNAME, in.Name(textures));
            });
          if (in.Flag()) f.Chunk(MAT_TWO_SIDE);
        });

      const uint32_t meshCount = budget.Take(in.Count(1, 6, 70000));
      for (uint32_t m = 0; m < meshCount; ++m)
        f.NamedObject(in.Name(meshes), [&] {
          const bool hidden = in.Byte() >= 0xF0;
          if (hidden) f.Chunk(OBJ_HIDDEN);
          f.Chunk(N_TRI_OBJECT, [&] {
            const uint32_t vertexCount = budget.Take(in.Count(3, 12, 65535));
            if (!hidden && vertexCount >= 3) ++expected.meshes;
            const bool raw = in.Byte() >= 0xE0;
            std::vector<TPoint3DS> points(vertexCount);
            for (uint32_t i = 0; i < vertexCount; ++i) {
              Coordinate(in, raw, int(i % 17), 1, points[i].X, expected);
              Coordinate(in, raw, int(i / 17 % 13), 1, points[i].Y, expected);
              Coordinate(in, raw, int(i % 5), 0.5f, points[i].Z, expected);
            }
            f.PointArray(points);
            if (in.Flag()) {
              // Often one per vertex, sometimes fewer or more.
              const uint32_t n = budget.Take(in.Flag() ? vertexCount : in.Count(0, 12, 65535));
              std::vector<TTexVert3DS> uv(n);
              for (auto& t : uv) t = {raw ? in.Single() : in.Byte() / 255.0f, raw ? in.Single() : in.Byte() / 255.0f};
              f.TexVerts(uv);
            }
            if (in.Byte() >= 0xF0) {
              std::vector<float> matrix(12);
              for (float& v : matrix) v = in.Single();
              f.MeshMatrix(matrix);
            }
            const uint32_t faceCount = budget.Take(in.Count(1, 12, 65535));
            const bool wild = in.Byte() >= 0xF0;  // corners anywhere, not only on vertices
            std::vector<TFace3DS> faces(faceCount);
            for (uint32_t i = 0; i < faceCount; ++i) {
              uint16_t corner[3];
              for (uint32_t k = 0; k < 3; ++k)
                corner[k] = wild ? in.Word() : uint16_t(vertexCount ? (i + k + in.Byte()) % vertexCount : 0);
              faces[i] = {corner[0], corner[1], corner[2], uint16_t(in.Byte() & 7)};
            }
            f.FaceArray(faces, [&] {
              const uint32_t groups = budget.Take(in.Count(0, 3, 300));
              for (uint32_t g = 0; g < groups; ++g) {
                std::vector<uint16_t> list(budget.Take(in.Count(1, 8, 65535)));
                for (uint16_t& face : list) face = in.Byte() < 0xF8 ? uint16_t(in.Below(faceCount)) : in.Word();
                f.MatGroup(in.Name(materials), list);
              }
              if (in.Flag()) {
                // Often one mask per face; sometimes a count of its own.
                std::vector<uint32_t> masks(budget.Take(in.Byte() < 0xE0 ? faceCount : in.Count(0, 12, 65535)));
                for (uint32_t& mask : masks) mask = in.Byte() < 0xE0 ? 1u << (in.Byte() % 32) : in.Cardinal();
                f.SmoothGroup(masks);
              }
            });
          });
        });
    });
  });
  return f.Bytes();
}

std::vector<uint8_t> BuildMD3(TChoices& in) {
  using namespace md3_fixture;
  const std::vector<std::string> names = {"h_head", "u_torso", "", "l_legs"};
  TBudget budget;
  const int frames = int(in.Count(1, 3, 1024));
  const int tags = int(in.Count(0, 2, 64));
  std::vector<Surface> surfaces(budget.Take(in.Count(1, 6, 70000), 8));
  for (Surface& s : surfaces) {
    s.name = in.Name(names);
    s.skins = int(budget.Take(in.Count(0, 2, 256), 8));  // 68 bytes each
    // Each frame costs its list as well as its vertices.
    const uint32_t surfaceFrames = budget.Take(in.Byte() < 0xF0 ? uint32_t(frames) : in.Count(1, 3, 1024));
    const uint32_t vertexCount = budget.Take(in.Count(3, 12, 4096), std::max<uint32_t>(surfaceFrames, 1));
    s.frames.assign(surfaceFrames, std::vector<Vertex>(vertexCount));
    const bool raw = in.Byte() >= 0xE0;
    for (auto& frame : s.frames)
      for (uint32_t j = 0; j < vertexCount; ++j) {
        Vertex& v = frame[j];
        v.x = raw ? int16_t(in.Word()) : int16_t(int8_t(in.Byte()) + 64 * int(j % 17));
        v.y = raw ? int16_t(in.Word()) : int16_t(int8_t(in.Byte()) + 64 * int(j / 17 % 13));
        v.z = raw ? int16_t(in.Word()) : int16_t(int8_t(in.Byte()) + 32 * int(j % 5));
        v.normal0 = in.Byte();
        v.normal1 = in.Byte();
      }
    const uint32_t triangles = budget.Take(in.Count(1, 12, 65535), 3);
    const bool wild = in.Byte() >= 0xF0;
    s.triangles.resize(triangles);
    for (uint32_t t = 0; t < triangles; ++t)
      for (int32_t k = 0; k < 3; ++k)
        s.triangles[t][k] =
            wild ? int32_t(in.Cardinal()) : int32_t(vertexCount ? (t + k + in.Byte()) % vertexCount : 0);
    s.texCoords.resize(vertexCount);
    for (auto& st : s.texCoords) st = {raw ? in.Single() : in.Byte() / 255.0f, raw ? in.Single() : in.Byte() / 255.0f};
  }
  File file = Build(surfaces, frames, tags);
  // A few header or surface fields made to lie: counts and offsets are what MD3 readers trust.
  for (uint32_t lies = in.Byte() >= 0xC0 ? in.Below(4) + 1 : 0; lies > 0; --lies) {
    const bool header = surfaces.empty() || in.Flag();
    const size_t at = header ? 76 + 4 * in.Below(8)
                             : file.surfaceStarts[in.Below(uint32_t(surfaces.size()))] + 72 + 4 * in.Below(9);
    const int32_t size = int32_t(file.bytes.size());
    const int32_t values[] = {0, -1, 1, size, size + 1, INT32_MAX, INT32_MIN, int32_t(in.Cardinal())};
    file.Put32(at, values[in.Below(8)]);
  }
  return std::move(file.bytes);
}

void Check(const TdxDummy& target, const TExpected& expected, bool studio) {
  int32_t meshes = 0;
  for (const auto& child : target.Children()) {
    const auto* mesh = dynamic_cast<const TdxMesh*>(child.get());
    if (!mesh) std::abort();
    ++meshes;
    for (uint32_t i : mesh->Data.Indices)
      if (i >= mesh->Data.Vertices.size()) std::abort();
    if (!expected.finite) continue;
    for (const TdxTexVertexNormal& v : mesh->Data.Vertices)
      if (!(std::abs(v.x) <= 0.5f && std::abs(v.y) <= 0.5f && std::abs(v.z) <= 0.5f)) std::abort();
    if (!std::isfinite(mesh->Position.X + mesh->Position.Y + mesh->Position.Z + mesh->Width + mesh->Height +
                       mesh->Depth))
      std::abort();
  }
  if (studio && meshes != expected.meshes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TChoices in(data, size);
  TExpected expected;
  const bool studio = in.Byte() < 0xA0;
  const std::vector<uint8_t> bytes = studio ? Build3DS(in, expected) : BuildMD3(in);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  TdxDummy target;
  TdxBitmapList bitmaps;
  bool accepted = true;
  try {
    if (studio)
      Import3DSModel(fuzz::TextureFolder().model, &bitmaps, stream, target, nullptr);
    else
      ImportMD3Model(fuzz::TextureFolder().model, &bitmaps, stream, target, nullptr);
  } catch (const E3DSError&) {
    accepted = false;
  } catch (const EMD3Error&) {
    accepted = false;
  } catch (const EStreamError&) {
    accepted = false;
  } catch (const EModelError&) {
    accepted = false;
  }
  fuzz::CheckTextures(bitmaps);
  if (accepted) Check(target, expected, studio);
  return 0;
}
