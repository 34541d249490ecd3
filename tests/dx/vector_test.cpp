#include "platform/dx/vector.h"

#include <gtest/gtest.h>

namespace pictorra {
namespace {

TEST(Vector, RotationSenseLiftsTheCamera) {
  // CameraX at +20 degrees lifts a camera at (0, -10, 0) above the model.
  TdxVector p = VectorTransform({0, -10, 0, 1}, RotationMatrixX(20));
  EXPECT_NEAR(p.z, 3.42f, 0.01f);
  EXPECT_NEAR(p.y, -9.397f, 0.01f);
  // CameraZ at -33 degrees then swings it to positive x.
  p = VectorTransform(p, RotationMatrixZ(-33));
  EXPECT_NEAR(p.x, 5.118f, 0.01f);
}

}  // namespace
}  // namespace pictorra
