#include "app/icon_render.h"

#include <gtest/gtest.h>

#include "app/start_scene.h"

namespace pictorra {
namespace {

TEST(IconRender, StartScenePreviews) {
  TdxScene scene;
  TStartScene s = BuildStartScene(scene);
  TdxBitmap sceneBitmap(1024, 1024);
  TvxBitmap render(1024, 1024);
  TvxBitmap p[6];
  TIconShadow shadow;
  RenderIconImages(*s.MeshOwner, *s.Camera1, *s.Light1, nullptr, shadow, sceneBitmap, render,
                   {&p[0], &p[1], &p[2], &p[3], &p[4], &p[5]});
  p[0].SaveToFile("/tmp/h3d_256.png");
  render.SaveToFile("/tmp/h3d_1024.png");
}

}  // namespace
}  // namespace pictorra
