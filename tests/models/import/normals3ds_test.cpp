#include "models/import/normals3ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "models/chunks/errors3ds.h"

namespace pictorra {
namespace {

TdxVertexList Positions(const std::vector<TPoint3DS>& points) {
  TdxVertexList v;
  for (const TPoint3DS& p : points) v.push_back({p.X, p.Y, p.Z});
  return v;
}

// (P2 - P1) x (P3 - P1) of the file's triangle.
TPoint3DS RightHanded(const std::vector<TPoint3DS>& p, const TFace3DS& f) {
  const TPoint3DS a = p[f.V1], b = p[f.V2], c = p[f.V3];
  const float ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
  const float vx = c.X - a.X, vy = c.Y - a.Y, vz = c.Z - a.Z;
  return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

const std::vector<TPoint3DS> kCube = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                      {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
const std::vector<TFace3DS> kCubeFaces = {
    {0, 2, 1, 0}, {0, 3, 2, 0}, {4, 5, 6, 0}, {4, 6, 7, 0}, {0, 1, 5, 0}, {0, 5, 4, 0},
    {1, 2, 6, 0}, {1, 6, 5, 0}, {2, 3, 7, 0}, {2, 7, 6, 0}, {3, 0, 4, 0}, {3, 4, 7, 0},
};
// Two triangles sharing the edge 1-2.
const std::vector<TPoint3DS> kPair = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const std::vector<TFace3DS> kPairFaces = {{0, 1, 2, 0}, {1, 3, 2, 0}};

TEST(SmoothingGroupNormals, VertexCountsAndCornerOrder) {
  const struct {
    std::string name;
    const std::vector<TPoint3DS>& points;
    const std::vector<TFace3DS>& faces;
    std::vector<uint32_t> masks;
    size_t vertices;
    std::vector<uint32_t> firstIndices;  // of face 0, then face 1
  } cases[] = {
      {"flat cube", kCube, kCubeFaces, {}, 36, {0, 1, 2, 8, 9, 3}},
      {"smoothed cube", kCube, kCubeFaces, std::vector<uint32_t>(12, 1), 8, {0, 1, 2, 0, 2, 3}},
      {"groups 1 and 2", kPair, kPairFaces, {1, 2}, 6, {0, 2, 1, 4, 5, 3}},
      {"masks 3 and 1 share bit 0", kPair, kPairFaces, {3, 1}, 4, {0, 2, 1, 1, 2, 3}},
      {"mask 0 is flat", kPair, kPairFaces, {0, 1}, 6, {0, 2, 1, 4, 5, 3}},
      {"mask 0 after group 1 is flat too", kPair, kPairFaces, {1, 0}, 6, {0, 2, 1, 4, 5, 3}},
      {"no masks", kPair, kPairFaces, {}, 6, {0, 2, 1, 4, 5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Positions(c.points);
    auto indices = SmoothingGroupNormals(v, c.faces, c.masks);
    EXPECT_EQ(v.size(), c.vertices);
    ASSERT_EQ(indices.size(), c.faces.size() * 3);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6), c.firstIndices);
    for (uint32_t i : indices) EXPECT_LT(i, v.size());
    // Duplicates keep the position of the vertex they copy.
    for (size_t k = 0; k < c.faces.size(); ++k) {
      const TPoint3DS& p = c.points[c.faces[k].V2];
      const TdxTexVertexNormal& d = v[indices[3 * k + 2]];
      EXPECT_EQ(TPoint3DS({d.x, d.y, d.z}), p);
    }
  }
}

// A vertex shared by two groups is copied once for the second group; a later face of that
// group reaches the copy and adds its normal there.
TEST(SmoothingGroupNormals, LaterFacesOfAGroupShareItsCopy) {
  const std::vector<TPoint3DS> fan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
  const std::vector<TFace3DS> faces = {{0, 1, 2, 0}, {1, 3, 2, 0}, {2, 3, 4, 0}};
  auto v = Positions(fan);
  const auto indices = SmoothingGroupNormals(v, faces, std::vector<uint32_t>{1, 2, 2});
  // Face 1 copies 1 and 2 (as 5 and 6); face 2 reaches 6 and 3 of its group, 4 first.
  EXPECT_EQ(indices, (TdxIndexList{0, 2, 1, 5, 6, 3, 6, 4, 3}));
  ASSERT_EQ(v.size(), 7u);
  const TPoint3DS n1 = RightHanded(fan, faces[1]), n2 = RightHanded(fan, faces[2]);
  EXPECT_EQ(TPoint3DS({v[6].nx, v[6].ny, v[6].nz}), TPoint3DS({n1.X + n2.X, n1.Y + n2.Y, n1.Z + n2.Z}));
}

TEST(SmoothingGroupNormals, FlatAndSmoothNormals) {
  auto flat = Positions(kCube);
  auto indices = SmoothingGroupNormals(flat, kCubeFaces, {});
  for (size_t k = 0; k < kCubeFaces.size(); ++k) {
    const TPoint3DS n = RightHanded(kCube, kCubeFaces[k]);
    for (int c = 0; c < 3; ++c) {
      const TdxTexVertexNormal& v = flat[indices[3 * k + c]];
      EXPECT_EQ(TPoint3DS({v.nx, v.ny, v.nz}), n) << "face " << k;
    }
  }

  auto smooth = Positions(kCube);
  const std::vector<uint32_t> ones(12, 1);
  SmoothingGroupNormals(smooth, kCubeFaces, ones);
  for (size_t i = 0; i < kCube.size(); ++i) {
    TPoint3DS sum{};
    for (const TFace3DS& f : kCubeFaces) {
      if (f.V1 != i && f.V2 != i && f.V3 != i) continue;
      const TPoint3DS n = RightHanded(kCube, f);
      sum = {sum.X + n.X, sum.Y + n.Y, sum.Z + n.Z};
    }
    EXPECT_EQ(TPoint3DS({smooth[i].nx, smooth[i].ny, smooth[i].nz}), sum) << "vertex " << i;
  }
  // Outward and unnormalised: at corner (2, 2, 2) two triangles of area 2 meet on the x side.
  EXPECT_EQ(smooth[6].nx, 8.0f);
}

TEST(SmoothingGroupNormals, UnusedVerticesGetNegativeZero) {
  auto v = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
  SmoothingGroupNormals(v, std::vector<TFace3DS>{{0, 1, 2, 0}}, {});
  EXPECT_TRUE(std::signbit(v[3].nx) && std::signbit(v[3].ny) && std::signbit(v[3].nz));
  EXPECT_EQ(v[3].nx, 0.0f);
}

TEST(SmoothingGroupNormals, CornersOutsideTheMeshAreRefused) {
  auto v = Positions(kPair);
  const auto before = v.size();
  try {
    SmoothingGroupNormals(v, std::vector<TFace3DS>{{0, 1, 2, 0}, {1, 4, 2, 0}}, {});
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_invalid_chunk);
  }
  EXPECT_EQ(v.size(), before);
  EXPECT_EQ(v[0].nx, 0.0f);
}

// The import gives the file's positions apart and the vertices already moved: the result
// is the same but for the positions, and the count it reserves is exact for a flat mesh. The
// plan made before the vertices knows the exact count of every mesh and gives the same.
TEST(SmoothingGroupNormals, PositionsGivenApart) {
  const struct {
    std::string name;
    const std::vector<TPoint3DS>& points;
    const std::vector<TFace3DS>& faces;
    std::vector<uint32_t> masks;
  } cases[] = {
      {"flat cube", kCube, kCubeFaces, {}},
      {"smoothed cube", kCube, kCubeFaces, std::vector<uint32_t>(12, 1)},
      {"groups 1 and 2", kPair, kPairFaces, {1, 2}},
      {"flat pair with an unused vertex", kPair, {{0, 1, 2, 0}, {1, 0, 2, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto expected = Positions(c.points);
    const auto expectedIndices = SmoothingGroupNormals(expected, c.faces, c.masks);
    TdxVertexList moved;
    const size_t count = SmoothingGroupVertexCount(c.points.size(), c.faces, c.masks);
    for (const TPoint3DS& p : c.points) moved.push_back({p.X + 10, -p.Y, 2 * p.Z});
    const auto indices = SmoothingGroupNormals(moved, c.points, c.faces, c.masks);
    EXPECT_EQ(indices, expectedIndices);
    ASSERT_EQ(moved.size(), expected.size());
    if (c.masks.empty()) EXPECT_EQ(count, moved.size());
    else EXPECT_LE(count, moved.size());
    for (size_t i = 0; i < moved.size(); ++i) {
      const TdxTexVertexNormal& a = moved[i];
      const TdxTexVertexNormal& e = expected[i];
      EXPECT_EQ(TPoint3DS({a.x, a.y, a.z}), TPoint3DS({e.x + 10, -e.y, 2 * e.z})) << "vertex " << i;
      EXPECT_EQ(std::memcmp(&a.nx, &e.nx, 3 * sizeof(float)), 0) << "vertex " << i;  // signs of 0 too
    }
    TSmoothingPlan plan = PlanSmoothingGroups(c.points.size(), c.faces, c.masks);
    EXPECT_EQ(plan.VertexCount, expected.size());
    TdxVertexList planned;
    for (const TPoint3DS& p : c.points) planned.push_back({p.X + 10, -p.Y, 2 * p.Z});
    EXPECT_EQ(SmoothingGroupNormals(planned, c.points, c.faces, std::move(plan), 1), expectedIndices);
    ASSERT_EQ(planned.size(), moved.size());
    EXPECT_EQ(std::memcmp(planned.data(), moved.data(), moved.size() * sizeof(TdxTexVertexNormal)), 0);
  }
  EXPECT_THROW(SmoothingGroupVertexCount(3, kPairFaces, {}), E3DSError);
  EXPECT_THROW(PlanSmoothingGroups(3, kPairFaces, std::vector<uint32_t>{1, 1}), E3DSError);
}

TEST(SmoothingGroupNormals, ManyFlatFacesNeedMoreThanSixteenBitIndices) {
  // 30,000 flat faces over 3 vertices split into 90,000 vertices.
  auto v = Positions(kPair);
  std::vector<TFace3DS> faces(30000, TFace3DS{0, 1, 2, 0});
  auto indices = SmoothingGroupNormals(v, faces, {});
  EXPECT_EQ(v.size(), 4u + 3 * 30000 - 3);
  EXPECT_EQ(indices.back(), v.size() - 2);  // the last face's V2 copy, emitted third
}

}  // namespace
}  // namespace pictorra
