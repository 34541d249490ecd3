/*
 * Feeds MD3 data built in memory to ImportMD3Model and checks the meshes it hangs under a target
 * object: names, indices, texture coordinates, normals, sizes and positions. fx::Build turns
 * surface descriptions into bytes, Import hands them on as a stream, and MeshAt and Drawn read the
 * result back in the target's frame. Expected sizes follow from the stored integers, in 1/64
 * units, scaled so that the model's largest side becomes 1. Empty, flat, broken and oversized
 * models are tried too, and one test compares model files on disk with the assimp command line
 * tool where both are present.
 */
#include "models/import/import_md3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <regex>

#include "models/import/scene_mesh.h"
#include "models/md3/file_md3.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/dx/scene.h"
#include "platform/rtl/streams.h"
#include "tests/fixtures/md3_fixture.h"
#include "tests/fixtures/scene_limits.h"

using namespace pictorra;
namespace fx = pictorra::md3_fixture;

namespace {

void Import(const std::vector<uint8_t>& bytes, TdxVisualObject& target, TdxBitmapList* bitmaps = nullptr) {
  TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the position at the end of the stream, so it has to go back to 0 for the import
  // to read from the first byte.
  s.SetPosition(0);
  ImportMD3Model("model.md3", bitmaps, s, target, nullptr);
}

// The cast to a reference throws std::bad_cast if the child is not a mesh, so a wrong kind of
// child fails the test instead of being misread.
const TdxMesh& MeshAt(const TdxVisualObject& target, int i) {
  return dynamic_cast<const TdxMesh&>(target.Child(i));
}

// Where the scene draws vertex J of a mesh, in Target's frame.
std::array<float, 3> Drawn(const TdxMesh& m, size_t j) {
  const TdxTexVertexNormal& v = m.Data.Vertices.at(j);
  return {m.Width * v.x + m.Position.X, m.Height * v.y + m.Position.Y, m.Depth * v.z + m.Position.Z};
}

}  // namespace

TEST(DecodeMD3Normal, Examples) {
  // A byte of 64 is slightly more than a quarter turn: 2 * pi * 64 / 255 is about 1.57696 against
  // pi / 2 = 1.57080. That is why the z expected for lat 64 is -0.00616 and not 0.
  const float b64 = 2 * std::numbers::pi_v<float> * 64 / 255;
  const struct {
    uint8_t lat, lng;
    float x, y, z;
  } cases[] = {
      {0, 0, 0, 0, 1},
      {64, 0, 0.99998f, 0, -0.00616f},
      {128, 0, -0.01232f, 0, -0.99992f},
      {255, 0, 0, 0, 1},  // a full turn: the divisor is 255
      {64, 64, std::cos(b64) * 0.99998f, std::sin(b64) * 0.99998f, -0.00616f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.lat) << ", " << int(c.lng));
    TdxVector n = DecodeMD3Normal({c.lat, c.lng});
    EXPECT_NEAR(n.x, c.x, 2e-5);
    EXPECT_NEAR(n.y, c.y, 2e-5);
    EXPECT_NEAR(n.z, c.z, 2e-5);
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 1e-5);
  }
}

// The decoding keeps the very floats of the formula, as the C library computes it for
// bytes read at run time, for every pair of bytes.
TEST(DecodeMD3Normal, EveryPairOfBytesGivesTheFormula) {
  const float twoPi = 2 * std::numbers::pi_v<float>;
  int differing = 0;
  for (int lat = 0; lat < 256; ++lat)
    for (int lng = 0; lng < 256; ++lng) {
      // The product is formed in float before the division by 255. Another order of these steps
      // could round differently in the last bit, which the comparison below would report.
      const float a = twoPi * lat / 255, b = twoPi * lng / 255;
      const float formula[3] = {std::cos(b) * std::sin(a), std::sin(b) * std::sin(a), std::cos(a)};
      const TdxVector n = DecodeMD3Normal({uint8_t(lat), uint8_t(lng)});
      const float decoded[3] = {n.x, n.y, n.z};
      // Comparing bytes tells 0 from -0, which == would not. The increment stands after the &&, so
      // it runs for each mismatch, while only the first three are printed.
      if (std::memcmp(formula, decoded, sizeof formula) != 0 && ++differing <= 3)
        ADD_FAILURE() << lat << ", " << lng << ": " << n.x << " " << n.y << " " << n.z;
    }
  EXPECT_EQ(differing, 0);
}

TEST(ImportMD3Model, OneSurfaceFromFrameZero) {
  fx::Surface s;
  s.name = std::string(64, 'n');  // all 64 characters, no terminating zero
  // Frame 1 reaches x = 9000 / 64 = 140.6, far outside the -1..1 of frame 0, so any use of it
  // would upset the sizes checked below.
  s.frames = {{{64, -64, 32767, 0, 0}, {0, 0, 0, 64, 0}, {-64, 64, -32768, 128, 0}, {32, 32, 32, 64, 64}},
              {{9000, 9000, 9000}, {-9000, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  s.triangles = {{2, 0, 1}, {0, 2, 1}};
  s.texCoords = {{0.25f, 0.75f}, {-1, 2}, {1.5f, -0.5f}, {9, 9}};  // vertex 3 is in no triangle
  TdxScene scene;
  auto* target = scene.Root().AddChild<TdxDummy>();
  Import(fx::Build({s}, /*frames=*/2).bytes, *target);

  ASSERT_EQ(target->ChildCount(), 1);
  const TdxMesh& m = MeshAt(*target, 0);
  EXPECT_EQ(m.DisplayName, std::string(64, 'n'));
  EXPECT_EQ(m.Data.Indices, (TdxIndexList{2, 0, 1, 0, 2, 1}));
  ASSERT_EQ(m.Data.Vertices.size(), 4u);
  // Vertex 3 was given (9, 9) but must come out as (0, 0): texture coordinates reach a vertex only
  // through a triangle that uses it.
  const float uv[4][2] = {{0.25f, 0.75f}, {-1, 2}, {1.5f, -0.5f}, {0, 0}};
  for (size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(m.Data.Vertices[j].u, uv[j][0]) << j;
    EXPECT_EQ(m.Data.Vertices[j].v, uv[j][1]) << j;
  }
  // Normals as decoded, not negated.
  for (size_t j = 0; j < 4; ++j) {
    TdxVector n = DecodeMD3Normal({s.frames[0][j].normal0, s.frames[0][j].normal1});
    EXPECT_EQ(m.Data.Vertices[j].nx, n.x);
    EXPECT_EQ(m.Data.Vertices[j].ny, n.y);
    EXPECT_EQ(m.Data.Vertices[j].nz, n.z);
  }

  // Frame 0 alone, in 1/64 units: x -1..1, y -1..1, z -512..511.984375.
  const double extent[3] = {2, 2, 511.984375 + 512}, scale = 1 / extent[2];
  EXPECT_FLOAT_EQ(target->Width, float(extent[0] * scale));
  EXPECT_FLOAT_EQ(target->Height, float(extent[1] * scale));
  EXPECT_FLOAT_EQ(target->Depth, 1);
  EXPECT_FLOAT_EQ(m.Width, target->Width);  // one surface: the model's own size and place
  EXPECT_FLOAT_EQ(m.Height, target->Height);
  EXPECT_FLOAT_EQ(m.Depth, target->Depth);
  EXPECT_NEAR(m.Position.X, 0, 1e-7);
  EXPECT_NEAR(m.Position.Y, 0, 1e-7);
  EXPECT_NEAR(m.Position.Z, 0, 1e-7);
  const double centre[3] = {0, 0, (511.984375 - 512) / 2};
  for (size_t j = 0; j < 4; ++j) {
    const auto d = Drawn(m, j);
    const auto& p = s.frames[0][j];
    const double stored[3] = {p.x / 64.0, p.y / 64.0, p.z / 64.0};
    // For vertex 0 in z: the centre is -0.0078125, so (511.984375 + 0.0078125) / 1023.984375 =
    // 0.5, the upper face of the unit box.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(d[a], (stored[a] - centre[a]) * scale, 1e-6) << j << " " << a;
  }
  EXPECT_TRUE(target->Visible);
  // The target hangs in a real scene here so that the render lock can be observed; it must be
  // released once the import returns.
  EXPECT_FALSE(scene.RenderLocked());
}

TEST(ImportMD3Model, TwoSurfacesAreSizedAndPlaced) {
  // Two cubes, (0, 0, 0)-(2, 2, 2) and (4, 0, 0)-(6, 2, 2), in 1/64 units.
  auto cube = [](const char* name, int16_t x0) {
    // One frame, still empty and filled by the loop, two triangles and no texture coordinates.
    fx::Surface s{name, {{}}, {{0, 1, 2}, {5, 6, 7}}, {}};
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 of the
    // right cube is (384, 0, 128), which is (6, 0, 2) in model units.
    for (int i = 0; i < 8; ++i)
      s.frames[0].push_back({int16_t(i & 1 ? x0 + 128 : x0), int16_t(i & 2 ? 128 : 0), int16_t(i & 4 ? 128 : 0)});
    return s;
  };
  TdxDummy target;
  Import(fx::Build({cube("left", 0), cube("right", 256)}).bytes, target);
  EXPECT_FLOAT_EQ(target.Width, 1);
  EXPECT_FLOAT_EQ(target.Height, 1.0f / 3);
  EXPECT_FLOAT_EQ(target.Depth, 1.0f / 3);
  ASSERT_EQ(target.ChildCount(), 2);
  // The model spans 6 x 2 x 2 with its centre at x = 3. The left cube's centre is at x = 1, so it
  // lands at (1 - 3) / 6 = -1/3, and the right one at (5 - 3) / 6 = 1/3.
  const float xs[2] = {-1.0f / 3, 1.0f / 3};
  for (int i = 0; i < 2; ++i) {
    const TdxMesh& m = MeshAt(target, i);
    EXPECT_EQ(m.DisplayName, i == 0 ? "left" : "right");
    EXPECT_FLOAT_EQ(m.Width, 1.0f / 3);
    EXPECT_FLOAT_EQ(m.Height, 1.0f / 3);
    EXPECT_FLOAT_EQ(m.Depth, 1.0f / 3);
    EXPECT_FLOAT_EQ(m.Position.X, xs[i]);
    EXPECT_NEAR(m.Position.Y, 0, 1e-7);
    EXPECT_NEAR(m.Position.Z, 0, 1e-7);
  }
}

TEST(ImportMD3Model, NoSurfacesLeaveAnEmptyUnitTarget) {
  TdxDummy target;
  // A width other than 1 shows that the import sets the size even when there is nothing to
  // measure.
  target.Width = 3;
  target.AddChild<TdxMesh>();  // the previous model
  TdxBitmapList bitmaps;
  bitmaps.Bitmaps.Add().Name = "old";
  Import(fx::Build({}, /*frames=*/1, /*tags=*/2).bytes, target, &bitmaps);
  EXPECT_EQ(target.ChildCount(), 0);
  EXPECT_EQ(bitmaps.Bitmaps.Count(), 0);
  EXPECT_FLOAT_EQ(target.Width, 1);
  EXPECT_FLOAT_EQ(target.Height, 1);
  EXPECT_FLOAT_EQ(target.Depth, 1);
  EXPECT_TRUE(target.Visible);
}

TEST(ImportMD3Model, FlatAndPointSurfacesImport) {
  fx::Surface flat = fx::Strip("flat", 4), point = fx::Strip("point", 3);
  for (auto& v : flat.frames[0]) v.z = 7;
  // The whole vertex is replaced, so all three positions coincide and the surface has no extent on
  // any axis.
  for (auto& v : point.frames[0]) v = {5, 5, 5};
  for (const auto& surfaces : {std::vector{flat}, std::vector{point}, std::vector{flat, point}}) {
    TdxDummy target;
    Import(fx::Build(surfaces).bytes, target);
    ASSERT_EQ(target.ChildCount(), int(surfaces.size()));
    // A zero extent used as a divisor would give an infinity or a NaN, so the sizes have to be
    // finite and above 0 even for a single point.
    for (float size : {target.Width, target.Height, target.Depth}) EXPECT_TRUE(std::isfinite(size) && size > 0);
    for (int i = 0; i < target.ChildCount(); ++i)
      for (size_t j = 0; j < MeshAt(target, i).Data.Vertices.size(); ++j)
        for (float c : Drawn(MeshAt(target, i), j)) EXPECT_TRUE(std::isfinite(c));
  }
}

TEST(ImportMD3Model, MalformedFileRaisesAndRestoresTheTarget) {
  fx::File f = fx::Build({fx::Strip("a", 3), fx::Strip("b", 4)});
  // The vertices of the second surface now claim to start 2^30 bytes on, far past the end of the
  // data. The first surface stays valid, so an import that checked and built one surface at a time
  // would leave a mesh behind.
  f.Put32(f.surfaceStarts[1] + fx::at::kSurfVerticesOffset, 1 << 30);
  TdxScene scene;
  auto* target = scene.Root().AddChild<TdxDummy>();
  target->AddChild<TdxMesh>();
  EXPECT_THROW(Import(f.bytes, *target), EMD3Error);
  EXPECT_TRUE(target->Visible);
  EXPECT_FALSE(scene.RenderLocked());
  EXPECT_EQ(target->ChildCount(), 0);  // the file is checked before any mesh is built
}

TEST(ImportMD3Model, MoreSurfacesThanTheSceneTakesAreRefusedBeforeAnyIsBuilt) {
  // The surfaces hold no vertices or triangles, so their number alone can exceed a limit.
  const std::vector<fx::Surface> surfaces(kMaxSceneMeshes + 1, fx::Surface{"empty", {}, {}, {}});
  TdxDummy target;
  try {
    Import(fx::Build(surfaces).bytes, target);
    // Reached only if the import accepts the model; an exception of an unrelated type passes the
    // handler and fails the test as well.
    ADD_FAILURE() << "no error";
  } catch (const EModelError& e) {
    EXPECT_EQ(e.Message, "Too many meshes: the model has 65536 surfaces, at most 65535 can be loaded");
  }
  EXPECT_EQ(target.ChildCount(), 0);
}

namespace {

// What `assimp info FILE -r` reports, or nothing when it refuses the file.
struct AssimpInfo {
  bool loaded = false;
  int meshes = 0, vertices = 0, faces = 0;
  double min[3] = {}, max[3] = {};
};

// Runs the tool, collects its whole output and picks the figures out by their labels. A non-zero
// exit status returns the defaults, with loaded still false.
AssimpInfo RunAssimp(const std::string& file) {
  AssimpInfo info;
  std::string out;
  if (FILE* p = ::popen(("assimp info '" + file + "' -r 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (::pclose(p) != 0) return info;
  }
  std::smatch m;
  auto number = [&](const char* label) {
    // The newline in the pattern ties the label to the start of a line. A label that is not found
    // gives -1, which leaves loaded false for meshes and faces. The matches in m point into out,
    // so out must not change while they are read.
    return std::regex_search(out, m, std::regex(std::string("\n") + label + ":\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
  };
  info.meshes = number("Meshes");
  info.vertices = number("Vertices");
  info.faces = number("Faces");
  // The arrays decay to pointers inside the pairs, so writing through v fills info itself. A
  // missing line leaves its zeros in place.
  for (auto [label, v] : {std::pair{"Minimum point", info.min}, std::pair{"Maximum point", info.max}})
    if (std::regex_search(out, m, std::regex(std::string(label) + "\\s+\\((\\S+) (\\S+) (\\S+)\\)")))
      for (int a = 0; a < 3; ++a) v[a] = std::stod(m[a + 1]);
  info.loaded = info.meshes >= 0 && info.faces >= 0;
  return info;
}

}  // namespace

TEST(ImportMD3Model, SharedModelsMatchAnIndependentReader) {
  const std::filesystem::path root = PICTORRA_SHARED_MODELS;
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared models at " << root;
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp is not installed";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".md3") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    TMemoryStream s;
    s.LoadFromFile(entry.path().string());
    TdxDummy target;
    ImportMD3Model(entry.path().string(), nullptr, s, target, nullptr);

    int triangles = 0;
    for (int i = 0; i < target.ChildCount(); ++i) triangles += int(MeshAt(target, i).Data.Indices.size() / 3);
    const AssimpInfo info = RunAssimp(entry.path().string());
    if (!info.loaded) {  // assimp refuses files without surfaces
      EXPECT_EQ(target.ChildCount(), 0);
      continue;
    }
    EXPECT_EQ(target.ChildCount(), info.meshes);
    EXPECT_EQ(triangles, info.faces);
    EXPECT_EQ(3 * triangles, info.vertices);  // assimp gives every corner its own vertex
    // assimp turns the model Y-up: its (x, y, z) is our (x, z, -y). Compare proportions.
    const double ex = info.max[0] - info.min[0], ey = info.max[2] - info.min[2], ez = info.max[1] - info.min[1];
    const double largest = std::max({ex, ey, ez});
    EXPECT_NEAR(target.Width, ex / largest, 1e-5);
    EXPECT_NEAR(target.Height, ey / largest, 1e-5);
    // A model flat in z is given a depth of 0.01 before scaling, so assimp's zero extent is raised
    // to the same floor.
    EXPECT_NEAR(target.Depth, std::max(ez, 0.01) / largest, 1e-5);
  }
  // A models directory without a single .md3 file must fail, or the test would pass without
  // comparing anything.
  EXPECT_GT(files, 0);
}

// Every vertex of a surface counts, one that no triangle uses too; the area is that of the
// triangles in the model's unit box. At each limit the model loads, one below it is refused
// with its count before any mesh is built.
TEST(ImportMD3Model, TheSurfacesAreCountedAndRefusedBeyondALimit) {
  // Four corners of a 1 x 1 square and an unused fifth vertex in its middle. Each triangle covers
  // 0.5, so the area is 1 in units of the largest side squared.
  const fx::Surface square{
      "square", {{{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {64, 64, 0}, {32, 32, 0}}}, {{0, 2, 1}, {1, 2, 3}}, {{}, {}, {}, {}, {}}};
  const auto bytes = fx::Build({square, fx::Surface{"empty", {}, {}, {}}}).bytes;
  {
    // The limits are in the order vertices, triangles, area, and the model meets each one exactly.
    // The empty surface adds to none of them but still becomes a child.
    TLimitsForTest limits({5, 2, 1});
    TdxDummy target;
    Import(bytes, target);
    EXPECT_EQ(target.ChildCount(), 2);
  }
  const struct {
    TSceneLimits limits;
    std::string message;
  } cases[] = {
      {{4, 2, 1}, "Too many vertices: the model has 5 vertices, at most 4 can be loaded"},
      {{5, 1, 1}, "Too many triangles: the model has 2 triangles, at most 1 can be loaded"},
      {{5, 2, 0.4},
       "Too much surface: the model's triangles cover 1 times the square of its largest side, at most 0 can be "
       "loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TLimitsForTest limits(c.limits);
    TdxDummy target;
    try {
      Import(bytes, target);
      ADD_FAILURE() << "no error";
    } catch (const EModelError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(target.ChildCount(), 0);
  }
}
