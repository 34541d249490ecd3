/*
 * Pins down the conventions of the vector and matrix functions: the sense of rotation about each
 * axis, the order in which a composed matrix applies its parts, and what a ray hits. Matrices
 * multiply column vectors, so the rightmost factor acts first. A w of 1 marks a point, which
 * translation moves, and a w of 0 a direction, which it leaves alone.
 */
#include "platform/dx/vector.h"

#include <gtest/gtest.h>

namespace pictorra {
namespace {

// Compares x, y and z only; w is not checked.
void ExpectNear(const TdxVector& a, const TdxVector& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Vector, RotationSenseIsClockwiseFromThePositiveEnd) {
  // CameraX at +20 degrees lifts a camera at (0, -10, 0) above the model...
  TdxVector p = VectorTransform({0, -10, 0, 1}, RotationMatrixX(20));
  // With a radius of 10, y is -10 cos 20 = -9.3969 and z is 10 sin 20 = 3.4202.
  ExpectNear(p, {0, -9.3969f, 3.4202f}, 1e-3f);
  // ...and CameraZ at -33 degrees swings it to positive x.
  ExpectNear(VectorTransform(p, RotationMatrixZ(-33)), {5.1179f, -7.8809f, 3.4202f}, 1e-3f);
  // About Y, +90 takes +x to +z.
  ExpectNear(VectorTransform({1, 0, 0, 0}, RotationMatrixY(90)), {0, 0, 1});
}

TEST(Vector, ComposeOrderIsTranslateRotateZYXScale) {
  // All nine values differ, so mixed-up axes or a changed order of factors would show in the
  // matrix.
  const TdxPoint pos{1, 2, 3}, angles{30, 40, 50}, scale{2, 3, 4};
  TdxMatrix expected = MatrixMultiply(
      TranslationMatrix(1, 2, 3),
      MatrixMultiply(RotationMatrixZ(50),
                     MatrixMultiply(RotationMatrixY(40), MatrixMultiply(RotationMatrixX(30), ScaleMatrix(2, 3, 4)))));
  TdxMatrix m = ComposeMatrix(pos, angles, scale);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], expected.m[i][j], 1e-5f) << i << "," << j;
  // The scale applies first: a unit x step becomes 2 units long, whatever the rotation.
  TdxVector d = VectorTransform({1, 0, 0, 0}, m);
  EXPECT_NEAR(VectorLength(d), 2, 1e-5f);
  // The inverse undoes it.
  TdxVector q = VectorTransform(VectorTransform({0.3f, -2, 7, 1}, m), MatrixInvert(m));
  ExpectNear(q, {0.3f, -2, 7});
}

TEST(Vector, RayCastPlane) {
  // The plane z = 0, given by a point on it and its normal.
  const TdxVector origin{0, 0, 0, 1}, up{0, 0, 1, 0};
  const struct {
    const char* name;
    TdxVector pos, dir;
    bool hit;
    TdxVector at;
  } cases[] = {
      {"straight down", {1, 2, 5, 1}, {0, 0, -1, 0}, true, {1, 2, 0}},
      {"slanted", {0, 0, 2, 1}, {1, 0, -1, 0}, true, {2, 0, 0}},
      {"from below", {0, 0, -3, 1}, {0, 0, 2, 0}, true, {0, 0, 0}},
      {"starting on the plane", {4, 4, 0, 1}, {0, 1, -1, 0}, true, {4, 4, 0}},
      {"parallel", {0, 0, 1, 1}, {1, 0, 0, 0}, false, {}},
      {"almost parallel", {0, 0, 1, 1}, {1, 0, 1e-31f, 0}, false, {}},
      {"pointing away", {0, 0, 1, 1}, {0, 0, 1, 0}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The nines are a marker that shows whether a miss has written to the result.
    TdxVector hit{9, 9, 9, 9};
    ASSERT_EQ(RayCastPlane(c.pos, c.dir, origin, up, &hit), c.hit);
    if (c.hit)
      ExpectNear(hit, c.at);
    else
      EXPECT_EQ(hit.x, 9);  // untouched on a miss
  }
}

TEST(Vector, RayCastTriangleHitsBothSidesAndNotOutside) {
  // A right triangle in the plane z = 0, holding the points with x, y >= 0 and x + y <= 1. So
  // (0.25, 0.25) lies inside, and (0.75, 0.75), with a sum of 1.5, outside.
  const TdxVector a{0, 0, 0, 1}, b{1, 0, 0, 1}, c{0, 1, 0, 1};
  float t = 0;
  EXPECT_TRUE(RayCastTriangle({0.25f, 0.25f, 2, 1}, {0, 0, -1, 0}, a, b, c, &t));
  // The distance along the ray: from z = 2 down to 0 with a direction of length 1.
  EXPECT_NEAR(t, 2, 1e-6f);
  EXPECT_TRUE(RayCastTriangle({0.25f, 0.25f, -1, 1}, {0, 0, 1, 0}, a, b, c, &t));
  EXPECT_FALSE(RayCastTriangle({0.75f, 0.75f, 2, 1}, {0, 0, -1, 0}, a, b, c, &t));
  EXPECT_FALSE(RayCastTriangle({0.25f, 0.25f, 2, 1}, {0, 0, 1, 0}, a, b, c, &t));  // behind
}

}  // namespace
}  // namespace pictorra
