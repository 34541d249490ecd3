/*
 * Checks the geometry of the rounded cube, the colours of new meshes and materials, the identity
 * of mesh data and the ray cast against its triangles. The cube is tested vertex by vertex and
 * then triangle by triangle, since lighting depends on the normals and culling on the winding.
 */
#include "platform/dx/mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dx/round_cube.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

TEST(RoundCube, UnitSizeSmoothOutwardNormalsAndOutwardWinding) {
  TdxRoundCube cube;
  const TdxMeshData& d = cube.MeshData();
  ASSERT_GT(d.Indices.size(), 300u);
  ASSERT_EQ(d.Indices.size() % 3, 0u);
  // The bounds start on the wrong sides, low at 1 and high at -1, so the first vertices replace
  // them.
  float lo[3] = {1, 1, 1}, hi[3] = {-1, -1, -1};
  for (const auto& v : d.Vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    ASSERT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1, 1e-5f);
    // This holds as a test for outwards because the cube is centred on the origin.
    ASSERT_GT(v.x * v.nx + v.y * v.ny + v.z * v.nz, 0);  // normal points out
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(lo[k], -0.5f, 1e-6f);
    EXPECT_NEAR(hi[k], 0.5f, 1e-6f);
  }
  // Every triangle is clockwise seen from outside (its right-handed normal points in);
  // triangles are not degenerate.
  for (size_t i = 0; i < d.Indices.size(); i += 3) {
    const auto &a = d.Vertices[d.Indices[i]], &b = d.Vertices[d.Indices[i + 1]], &c = d.Vertices[d.Indices[i + 2]];
    TdxVector n = VectorCrossProduct({b.x - a.x, b.y - a.y, b.z - a.z, 0}, {c.x - a.x, c.y - a.y, c.z - a.z, 0});
    ASSERT_GT(VectorLength(n), 0);
    ASSERT_LT(VectorDotProduct(n, {a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz, 0}), 0) << i;
  }
  // Every rounded cube draws the same data (one GPU copy).
  EXPECT_EQ(&TdxRoundCube().MeshData(), &d);
}

TEST(Mesh, NewMeshGetsARepeatableRandomOpaqueColour) {
  SeedRandomColors(42);
  TdxMesh a, b;
  // Seeding again restarts the sequence, so c draws the same colour as a, while b got the second
  // one.
  SeedRandomColors(42);
  TdxMesh c;
  EXPECT_EQ(a.Material.DiffuseColor() >> 24, 0xFFu);
  EXPECT_EQ(b.Material.DiffuseColor() >> 24, 0xFFu);
  EXPECT_EQ(a.Material.DiffuseColor(), c.Material.DiffuseColor());
  EXPECT_NE(a.Material.DiffuseColor(), b.Material.DiffuseColor());
}

TEST(Material, ColourTextAndWords) {
  TdxMaterial m;
  m.SetDiffuse("#ffee6f8c");
  EXPECT_EQ(m.DiffuseColor(), 0xFFEE6F8Cu);
  EXPECT_EQ(m.Diffuse(), "#FFEE6F8C");
  m.SetDiffuseColor(0xFF7F00FF);
  EXPECT_EQ(m.Diffuse(), "#FF7F00FF");
  m.SetAmbient("#FF303030");
  EXPECT_EQ(m.AmbientColor(), 0xFF303030u);
  EXPECT_THROW(m.SetDiffuse("red"), EConvertError);
  // The rejected text must leave the earlier colour in place.
  EXPECT_EQ(m.Diffuse(), "#FF7F00FF");
}

TEST(MeshData, CopiesHaveTheirOwnIdAndChangesCount) {
  TdxMeshData a;
  a.Vertices.resize(3);
  TdxMeshData b(a);
  EXPECT_NE(a.Id(), b.Id());
  EXPECT_EQ(b.Vertices.size(), 3u);
  uint64_t v = b.Version();
  b = a;
  EXPECT_GT(b.Version(), v);
}

TEST(MeshData, RayCastTakesTheNearestTriangleAndSkipsBadIndices) {
  TdxMeshData d;
  // Two squares' worth of triangles at z = 0.5 and z = -0.5, plus one out of range.
  d.Vertices = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f},
                {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, 0.5f, -0.5f}};
  // The farther triangle comes first, so taking the first hit would give 11 instead of 9. The last
  // triple names vertex 99 of only six and must be skipped without reading it.
  d.Indices = {3, 4, 5, 0, 1, 2, 0, 1, 99};
  float t = 0;
  ASSERT_TRUE(d.RayCast({0, 0, 10, 1}, {0, 0, -1, 0}, {1, 1, 2, 0}, &t));
  EXPECT_NEAR(t, 9, 1e-5f);  // the top triangle, at z = 0.5 * depth 2
  // At x = 3 the ray passes outside the triangles, which reach only to 0.5 at size 1.
  EXPECT_FALSE(d.RayCast({3, 0, 10, 1}, {0, 0, -1, 0}, {1, 1, 1, 0}, &t));
}

}  // namespace
}  // namespace pictorra
