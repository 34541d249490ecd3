/*
 * Checks the helpers that place imported meshes in a scene: the box measured around a model, the
 * mesh built from vertices and indices, the guard held during an import, and the limits on a
 * scene's size. BoxOf first measures the whole model; AddSceneMesh then uses that box to size and
 * place each mesh, storing its vertices in a unit box of their own. Drawn undoes that last step,
 * so a test can compare where a vertex appears with where the model had it.
 */
#include "models/import/scene_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/dx/scene.h"

using namespace pictorra;

namespace {

struct P {
  float x, y, z;
};

TdxVertexList VerticesAt(const std::vector<P>& points) {
  TdxVertexList out;
  // Each vertex gets the same normal (0, 0, 1) and texture coordinates (0.25, 0.75), so a test can
  // tell that they were carried over unchanged.
  for (const P& p : points) out.push_back({p.x, p.y, p.z, 0, 0, 1, 0.25f, 0.75f});
  return out;
}

std::vector<P> Box(P lo, P hi) {
  std::vector<P> out;
  // Bit 0 of i picks x, bit 1 y and bit 2 z, so corner 5 is (hi.x, lo.y, hi.z).
  for (int i = 0; i < 8; ++i)
    out.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  return out;
}

// Takes the points of all the meshes into one box, as scale and centre belong to the model and not
// to a single mesh. Without points the box stays as constructed.
TImportBox BoxOf(const std::vector<std::vector<P>>& meshes) {
  TImportBox box;
  for (const auto& m : meshes)
    for (const P& p : m) box.Add(p.x, p.y, p.z);
  return box;
}

// Where the scene draws a unit-box vertex of the mesh, in Target's frame.
P Drawn(const TdxMesh& mesh, const TdxTexVertexNormal& v) {
  return {mesh.Width * v.x + mesh.Position.X, mesh.Height * v.y + mesh.Position.Y,
          mesh.Depth * v.z + mesh.Position.Z};
}

}  // namespace

TEST(ImportBox, ExtentsCentresAndScale) {
  const float big = 1e6f;
  const struct {
    const char* name;
    std::vector<P> points;
    // An extent is at least 0.01, which keeps the scale finite for flat and empty models. The last
    // case spans 6e38, more than a float can hold, so the extents have to be doubles.
    std::array<double, 3> min, extent;
  } cases[] = {
      {"empty: the origin", {}, {0, 0, 0}, {0.01, 0.01, 0.01}},
      {"one point", {{1, 2, 3}, {1, 2, 3}}, {1, 2, 3}, {0.01, 0.01, 0.01}},
      {"flat in z", {{0, 0, 5}, {2, 1, 5}}, {0, 0, 5}, {2, 1, 0.01}},
      {"flat in x", {{3, 4, 1}, {3, 0, 0}}, {3, 0, 0}, {0.01, 4, 1}},
      {"flat in y", {{0, -7, 0}, {4, -7, 2}}, {0, -7, 0}, {4, 0.01, 2}},
      {"beyond 65535", {{big, -2e5f, 70000}, {big + 8, -2e5f + 4, 70002}}, {big, -2e5f, 70000}, {8, 4, 2}},
      {"largest floats", {{-3e38f, 0, 0}, {3e38f, 1, 1}}, {double(-3e38f), 0, 0}, {2 * double(3e38f), 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImportBox box = BoxOf({c.points});
    const auto &mins = c.min, &extents = c.extent;
    double largest = 0;
    for (int a = 0; a < 3; ++a) {
      EXPECT_DOUBLE_EQ(box.Min(a), mins[a]) << a;
      EXPECT_NEAR(box.Extent(a), extents[a], 1e-6 * extents[a]) << a;
      // The centre is taken from the widened extent: a model flat at z = 5 has its centre at
      // 5.005, not at 5.
      EXPECT_DOUBLE_EQ(box.Centre(a), box.Min(a) + box.Extent(a) / 2);
      largest = std::max(largest, box.Extent(a));
    }
    // For an empty box or a single point this is 1 / 0.01 = 100.
    EXPECT_DOUBLE_EQ(box.Scale(), 1 / largest);
  }
}

TEST(ImportBox, NonFiniteCoordinatesRaise) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float b : bad)
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(testing::Message() << b << " on axis " << axis);
      float p[3] = {1, 2, 3};
      // One coordinate is spoilt at a time, so a check that skipped an axis would show. A NaN
      // compares false with everything, so plain minimum and maximum comparisons would not reveal
      // it.
      p[axis] = b;
      TImportBox box;
      EXPECT_THROW(box.Add(p[0], p[1], p[2]), EModelError);
      EXPECT_THROW(box.Add(VerticesAt({{p[0], p[1], p[2]}})), EModelError);
    }
}

TEST(SceneMesh, TwoCubesAreScaledAndPlacedAroundTheOrigin) {
  const auto left = Box({0, 0, 0}, {2, 2, 2}), right = Box({4, 0, 0}, {6, 2, 2});
  // The box has to cover both cubes before the first mesh is added, because each mesh is scaled
  // and placed by the box as it is at that moment.
  TImportBox model = BoxOf({left, right});
  EXPECT_DOUBLE_EQ(model.Scale(), 1.0 / 6);

  TdxDummy target;
  TdxMesh& a = AddSceneMesh(target, model, VerticesAt(left), {0, 1, 2, 2, 1, 3}, "left");
  TdxMesh& b = AddSceneMesh(target, model, VerticesAt(right), {7, 6, 5}, "right");
  ASSERT_EQ(target.ChildCount(), 2);
  EXPECT_EQ(&target.Child(0), &a);
  EXPECT_EQ(&target.Child(1), &b);
  EXPECT_EQ(a.Parent(), &target);

  for (const TdxMesh* m : {&a, &b}) {
    EXPECT_FLOAT_EQ(m->Width, 1.0f / 3);
    EXPECT_FLOAT_EQ(m->Height, 1.0f / 3);
    EXPECT_FLOAT_EQ(m->Depth, 1.0f / 3);
    EXPECT_EQ(m->Align, dxScale);
    EXPECT_TRUE(m->Locked);
    EXPECT_FALSE(m->HitTest);
    for (const TdxTexVertexNormal& v : m->Data.Vertices) {
      // Each cube is stored in its own unit box around the origin, so the corners of both lie at
      // 0.5 or -0.5 although the cubes stand apart in the model.
      EXPECT_EQ(std::abs(v.x), 0.5f);
      EXPECT_EQ(std::abs(v.y), 0.5f);
      EXPECT_EQ(std::abs(v.z), 0.5f);
      EXPECT_EQ(v.nz, 1);  // normals and texture coordinates pass through
      EXPECT_EQ(v.u, 0.25f);
      EXPECT_EQ(v.v, 0.75f);
    }
  }
  // The left cube's centre is at x = 1 and the model's at 3, with scale 1/6: (1 - 3) / 6 = -1/3.
  EXPECT_FLOAT_EQ(a.Position.X, -1.0f / 3);
  EXPECT_FLOAT_EQ(b.Position.X, 1.0f / 3);
  EXPECT_NEAR(a.Position.Y, 0, 1e-7);
  EXPECT_NEAR(a.Position.Z, 0, 1e-7);
  EXPECT_EQ(a.DisplayName, "left");
  EXPECT_EQ(b.DisplayName, "right");
  EXPECT_EQ(b.Data.Indices, (TdxIndexList{7, 6, 5}));
}

TEST(SceneMesh, FlatAndCoincidentMeshesAreDrawnWhereTheirVerticesAre) {
  // A floor, a wall flat in x, a post flat in x and y, and three vertices at one point.
  const std::vector<std::vector<P>> meshes = {
      {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}},
      {{10, 0, 0}, {10, 10, 0}, {10, 0, 4}},
      {{5, 5, 0}, {5, 5, 4}, {5, 5, 2}},
      {{2, 3, 1}, {2, 3, 1}, {2, 3, 1}},
  };
  // In the second pass the model itself is flat, not just one of its meshes. Its z extent is then
  // 0.01 and its centre 0.005, so at scale 0.1 the floor is drawn at z = -0.0005, an offset well
  // above the tolerance.
  for (const bool wholeModelFlat : {false, true}) {
    SCOPED_TRACE(wholeModelFlat ? "only the floor" : "floor, wall, post, point");
    const auto used = wholeModelFlat ? std::vector<std::vector<P>>{meshes[0]} : meshes;
    TImportBox model = BoxOf(used);
    TdxDummy target;
    for (const auto& m : used) AddSceneMesh(target, model, VerticesAt(m), {0, 1, 2}, "m");
    for (size_t i = 0; i < used.size(); ++i) {
      const auto& mesh = static_cast<const TdxMesh&>(target.Child(int(i)));
      for (size_t j = 0; j < used[i].size(); ++j) {
        const P p = used[i][j], d = Drawn(mesh, mesh.Data.Vertices[j]);
        // A mesh with no extent on some axis would give a NaN or an infinity here if its vertices
        // were divided by that extent.
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        EXPECT_NEAR(d.x, (p.x - model.Centre(0)) * model.Scale(), 1e-6);
        EXPECT_NEAR(d.y, (p.y - model.Centre(1)) * model.Scale(), 1e-6);
        EXPECT_NEAR(d.z, (p.z - model.Centre(2)) * model.Scale(), 1e-6);
      }
    }
  }
}

TEST(SceneMesh, IndicesBeyond16BitsAreKept) {
  std::vector<P> line;
  for (int i = 0; i <= 70000; ++i) line.push_back({float(i), float(i % 3), 0});
  TdxDummy target;
  // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, both valid vertices, so only
  // comparing the indices reveals the loss.
  TdxMesh& mesh = AddSceneMesh(target, BoxOf({line}), VerticesAt(line), {0, 65536, 70000}, "long");
  EXPECT_EQ(mesh.Data.Indices, (TdxIndexList{0, 65536, 70000}));
  EXPECT_EQ(mesh.Data.Vertices.size(), 70001u);
}

TEST(ImportFrame, ClearsTheTargetAndRestoresItOnEveryPath) {
  TdxScene scene;
  auto* target = scene.Root().AddChild<TdxDummy>();
  TdxBitmapList bitmaps;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "an exception ends the import" : "normal end");
    target->AddChild<TdxMesh>();
    target->AddChild<TdxDummy>();
    bitmaps.Bitmaps.Add().Name = "old";
    try {
      // The constructor clears and hides the target and locks rendering; the destructor undoes the
      // last two. The guard lives inside the try block, so when the exception is thrown it is
      // destroyed before the handler runs.
      TImportGuard guard(*target, &bitmaps);
      EXPECT_EQ(target->ChildCount(), 0);
      EXPECT_FALSE(target->Visible);
      EXPECT_TRUE(scene.RenderLocked());
      EXPECT_EQ(bitmaps.Bitmaps.Count(), 0);
      target->AddChild<TdxMesh>();  // what the import builds stays
      if (fails) throw std::runtime_error("import failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(target->Visible);
    EXPECT_FALSE(scene.RenderLocked());
    // The one child left is the mesh added under the guard: the old two are gone, and a failed
    // import does not remove what it had already built.
    EXPECT_EQ(target->ChildCount(), 1);
    target->DeleteChildren();
  }

  // The guard must also work for a target that belongs to no scene, with a null bitmap list.
  TdxDummy alone;  // no scene, no bitmap list
  alone.AddChild<TdxMesh>();
  { TImportGuard guard(alone, nullptr); }
  EXPECT_EQ(alone.ChildCount(), 0);
  EXPECT_TRUE(alone.Visible);
}

// Each limit holds up to its value; beyond it the message gives the model's count. The
// triangles, which cost nothing to count, are judged first.
TEST(CheckSceneSize, RefusesWhatLiesBeyondALimitWithItsCount) {
  const TSceneLimits& most = kSceneLimits;
  // The last case exceeds all three limits, so its message shows which is judged first, and its
  // counts of 2^40 need more than 32 bits. An area only 0.01 over the limit is reported as 5001
  // against 5000, so the message does not show two equal figures.
  const struct {
    TSceneSize size;
    std::string message;  // empty: within the limits
  } cases[] = {
      {{most.Vertices, most.Triangles, most.Area}, ""},
      {{most.Vertices + 1, 0, 0}, "Too many vertices: the model has 9500001 vertices, at most 9500000 can be loaded"},
      {{0, most.Triangles + 1, 0}, "Too many triangles: the model has 4000001 triangles, at most 4000000 can be loaded"},
      {{0, 0, most.Area + 0.01},
       "Too much surface: the model's triangles cover 5001 times the square of its largest side, at most 5000 can be "
       "loaded"},
      {{uint64_t(1) << 40, uint64_t(1) << 40, 1e300},
       "Too many triangles: the model has 1099511627776 triangles, at most 4000000 can be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      CheckSceneSize(c.size);
      // Reached only when nothing was thrown, which is right just for the case with an empty
      // message.
      EXPECT_EQ(c.message, "");
    } catch (const EModelError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}
