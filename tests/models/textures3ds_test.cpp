/*
 * Checks how TexturePath joins a texture name to its model's folder, and which names it answers
 * with an empty string.
 */
#include "models/textures3ds.h"

#include <gtest/gtest.h>

namespace pictorra {
namespace {

TEST(Textures3DS, TexturePathRefusesEscapes) {
  EXPECT_EQ(TexturePath("/m/model.3ds", "a.png"), "/m/a.png");
  EXPECT_EQ(TexturePath("model.3ds", "a.png"), "a.png");
  // Two dots count only as a whole path component.
  EXPECT_EQ(TexturePath("/m/model.3ds", "x/..y.png"), "/m/x/..y.png");
  for (const char* bad : {"", "/etc/passwd", "..", "../a.png", "a/../../b.png", "a/.."})
    EXPECT_EQ(TexturePath("/m/model.3ds", bad), "") << bad;
}

}  // namespace
}  // namespace pictorra
