#include "app/icon_render.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/start_scene.h"
#include "platform/dx/scene.h"
#include "platform/gl/gl_canvas.h"
#include "platform/vx/effects.h"
#include "tests/app/app_fixtures.h"
#include "tests/app/window_fixture.h"

namespace pictorra {
namespace {

int AlphaSum(const TvxBitmap& b) {
  int sum = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) sum += int(b.Scanline(y)[x] >> 24);
  return sum;
}

bool SamePixels(const TvxBitmap& a, const TvxBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  return std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * size_t(a.Height()) * 4) == 0;
}

TvxBitmap Reduced(const TvxBitmap& source, int n) {
  TvxBitmap r(n, n);
  r.Canvas().DrawBitmap(source, {0, 0, float(source.Width()), float(source.Height())}, {0, 0, float(n), float(n)},
                        1, false);
  return r;
}

// The start scene of the main window and the bitmaps of one render.
struct TIconFixture : testing::Test {
  TdxScene scene;
  TStartScene s = BuildStartScene(scene);
  TdxBitmap sceneBitmap{1024, 1024};
  TvxBitmap render{1024, 1024};
  TvxBitmap previews[6];
  TIconShadow shadow;  // the window's start settings

  void TearDown() override { SetOffscreenContextsDisabled(false); }
  void Render(TdxShape* selected = nullptr) {
    RenderIconImages(*s.MeshOwner, *s.Camera1, *s.Light1, selected, shadow, sceneBitmap, render,
                     {&previews[0], &previews[1], &previews[2], &previews[3], &previews[4], &previews[5]});
  }
  const TvxBitmap& P256() const { return previews[0]; }
};

TEST_F(TIconFixture, PreviewsAreTheRenderReducedOnceFromThe256Image) {
  shadow.Show = false;
  Render();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(kIconPreviewSizes[size_t(i)]);
    EXPECT_EQ(previews[i].Width(), kIconPreviewSizes[size_t(i)]);
    EXPECT_EQ(previews[i].Height(), kIconPreviewSizes[size_t(i)]);
    EXPECT_GT(AlphaSum(previews[i]), 0);
    EXPECT_EQ(previews[i].Scanline(0)[0], 0u);  // transparent background
    EXPECT_TRUE(SamePixels(previews[i], Reduced(i == 0 ? render : P256(), kIconPreviewSizes[size_t(i)])));
  }
  EXPECT_EQ(s.MeshOwner->Scale.X, 1);
  EXPECT_EQ(s.MeshOwner->Scale.Z, 1);
}

TEST_F(TIconFixture, ModelIsUprightAndLitFromTheLightsSide) {
  shadow.Show = false;
  Render();
  // The light sits to the camera's right: the right face is the brighter side.
  auto red = [&](int x, int y) { return int(P256().Scanline(y)[x] >> 16 & 0xFF); };
  EXPECT_EQ(P256().Scanline(150)[100] >> 24, 255u);
  EXPECT_EQ(P256().Scanline(150)[160] >> 24, 255u);
  EXPECT_GT(red(160, 150), red(100, 150) + 30);

  // A small cube put on top of the model appears above it, in the upper rows.
  const TvxBitmap plain = P256();
  auto* marker = s.MeshOwner->AddChild<TdxRoundCube>();
  marker->Position = {0, 0, 0.9f};
  marker->Scale = {0.2f, 0.2f, 0.2f};
  Render();
  int upper = 0, lower = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (P256().Scanline(y)[x] != plain.Scanline(y)[x]) (y < 128 ? upper : lower)++;
  EXPECT_GT(upper, 100);
  EXPECT_EQ(lower, 0);
}

TEST_F(TIconFixture, ShadowMovesThePictureFourPixelsAndFallsDownRight) {
  shadow.Show = false;
  Render();
  const TvxBitmap plain = P256();
  shadow.Show = true;
  Render();
  const TvxBitmap& shadowed = P256();
  // The sharp picture lies 4 px right and down: opaque pixels are the same ones, moved.
  int compared = 0;
  for (int y = 0; y + 4 < 256; ++y)
    for (int x = 0; x + 4 < 256; ++x)
      if (plain.Scanline(y)[x] >> 24 == 255) {
        ASSERT_EQ(shadowed.Scanline(y + 4)[x + 4], plain.Scanline(y)[x]) << x << "," << y;
        ++compared;
      }
  EXPECT_GT(compared, 5000);
  // The shadow (2 px further) shows right of and below the moved picture much more than
  // left of and above it.
  int minX = 256, maxX = -1, minY = 256, maxY = -1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (plain.Scanline(y)[x] >> 24)
        minX = std::min(minX, x + 4), maxX = std::max(maxX, x + 4), minY = std::min(minY, y + 4),
        maxY = std::max(maxY, y + 4);
  auto strip = [&](int x0, int x1, int y0, int y1) {
    int sum = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) sum += int(shadowed.Scanline(y)[x] >> 24);
    return sum;
  };
  const int right = strip(maxX + 1, maxX + 6, minY, maxY), left = strip(minX - 6, minX - 1, minY, maxY);
  const int below = strip(minX, maxX, maxY + 1, maxY + 6), above = strip(minX, maxX, minY - 6, minY - 1);
  EXPECT_GT(right, 3 * left);
  EXPECT_GT(below, 3 * above);
  EXPECT_GT(right, 0);

  // Where the moved picture leaves the ground bare, what shows is the shadow: the
  // silhouette at 60 % blurred with radius 8. It fits best when moved 6 px, 2 px further
  // than the picture.
  TvxBitmap silhouette(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) silhouette.Scanline(y)[x] = uint32_t((plain.Scanline(y)[x] >> 24) * 0.6) << 24;
  StackBlur(silhouette, 8);
  auto bare = [&](int x, int y) {  // no picture pixel at or next to (x, y)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx - 4, py = y + dy - 4;
        if (px >= 0 && py >= 0 && px < 256 && py < 256 && plain.Scanline(py)[px] >> 24) return false;
      }
    return true;
  };
  int best = -1;
  double bestError = 0;
  for (int d = 3; d <= 9; ++d) {
    double error = 0;
    for (int y = 12; y < 244; ++y)
      for (int x = 12; x < 244; ++x)
        if (bare(x, y)) {
          const double e = double(shadowed.Scanline(y)[x] >> 24) - double(silhouette.Scanline(y - d)[x - d] >> 24);
          error += e * e;
        }
    if (best < 0 || error < bestError) best = d, bestError = error;
  }
  EXPECT_EQ(best, 6);
  // The smaller previews are reductions of the shadowed image.
  EXPECT_TRUE(SamePixels(previews[2], Reduced(P256(), 64)));
}

// The window passes the blur slider's value / 100 as a float: 0.7f * 20 is a hair under 14.
TEST(ShadowLayout, SliderSettingsThatTruncatedOneShort) {
  const struct {
    int blur, direction, distance;
    int margin, radius;
  } cases[] = {
      {70, 45, 3, 14, 12},    {90, 45, 3, 18, 14},    {70, -140, 18, 14, 12}, {20, -170, 7, 4, 7},
      {30, -100, 19, 6, 8},   {44, 130, 20, 8, 9},    {78, -105, 16, 15, 12}, {100, 0, 0, 20, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur << " direction " << c.direction << " distance " << c.distance);
    TIconShadow shadow;
    shadow.Effect.Softness = float(c.blur) / 100;
    shadow.Effect.Direction = float(c.direction);
    shadow.Effect.Distance = float(c.distance);
    EXPECT_EQ(shadow.Effect.Margin(), c.margin);
    EXPECT_EQ(shadow.Effect.BlurRadius(), c.radius);
    EXPECT_EQ(ShadowLayout(shadow).Size, 256 + 2 * c.margin);
  }
}

TEST(ShadowLayout, NoSliderSettingStretchesTheShadow) {
  for (int blur = 20; blur <= 100; blur += 2)
    for (int direction = -180; direction <= 180; direction += 5)
      for (int distance = 0; distance <= 20; ++distance) {
        TIconShadow shadow;
        shadow.Effect.Softness = float(blur) / 100;
        shadow.Effect.Direction = float(direction);
        shadow.Effect.Distance = float(distance);
        const TShadowLayout l = ShadowLayout(shadow);
        const int side = 256 + 2 * (blur / 5);
        ASSERT_EQ(l.Size, side) << blur;
        // Drawn over an area of its own width, the bitmap moves but does not scale.
        ASSERT_NEAR(l.Area.Width(), float(side), 1e-3f) << blur << " " << direction << " " << distance;
        ASSERT_NEAR(l.Area.Height(), float(side), 1e-3f) << blur << " " << direction << " " << distance;
        // Moved in whole pixels, so that it starts inside the 256 square.
        ASSERT_EQ(l.Offset.X, std::round(l.Offset.X));
        ASSERT_EQ(l.Offset.Y, std::round(l.Offset.Y));
        ASSERT_GT(l.Area.Left, -0.5f);
        ASSERT_GT(l.Area.Top, -0.5f);
      }
}

TEST_F(TIconFixture, EmptyModelGroupGivesTransparentImagesWithOrWithoutShadow) {
  const struct {
    const char* name;
    bool hide, shadow;
  } cases[] = {{"hidden, shadow", true, true}, {"hidden, no shadow", true, false}, {"no meshes, shadow", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hide)
      s.RoundCube1->Visible = false;
    else
      s.MeshOwner->DeleteChildren();
    shadow.Show = c.shadow;
    Render();
    for (const TvxBitmap& p : previews) EXPECT_EQ(AlphaSum(p), 0);
  }
}

TEST_F(TIconFixture, SelectedMeshRendersSolidAndIsWireframeAgainAfter) {
  Render();
  const TvxBitmap solid = P256();
  s.RoundCube1->Material.FillMode = dxWireframe;  // as the mesh list marks it
  Render(s.RoundCube1);
  EXPECT_TRUE(SamePixels(P256(), solid));
  EXPECT_EQ(s.RoundCube1->Material.FillMode, dxWireframe);
  EXPECT_EQ(s.MeshOwner->Scale.Y, 1);
}

// The read-back goes straight into the render bitmap: the scene bitmap is only drawn with,
// so its pixels are never written and never take memory.
TEST_F(TIconFixture, ThePictureIsHeldOnceInTheRenderBitmap) {
  const uint64_t version = sceneBitmap.Version();
  Render();
  EXPECT_EQ(sceneBitmap.Version(), version);
  EXPECT_GT(AlphaSum(render), 0);
  EXPECT_EQ(sceneBitmap.Canvas().ReadBackTarget(), nullptr);
}

TEST_F(TIconFixture, WithoutAContextThePreviousPictureIsReused) {
  Render();
  const TvxBitmap before = P256();
  SetOffscreenContextsDisabled(true);
  s.RoundCube1->Visible = false;  // would render empty, if it rendered
  Render();
  EXPECT_TRUE(SamePixels(P256(), before));
  EXPECT_EQ(sceneBitmap.Canvas().ReadBackTarget(), nullptr);  // no later render writes here
  // Without any render before, the previews are transparent.
  TvxBitmap fresh(1024, 1024);
  TdxBitmap freshScene(1024, 1024);
  TvxBitmap p16;
  RenderIconImages(*s.MeshOwner, *s.Camera1, *s.Light1, nullptr, shadow, freshScene, fresh,
                   {nullptr, nullptr, nullptr, nullptr, nullptr, &p16});
  EXPECT_EQ(p16.Width(), 16);
  EXPECT_EQ(AlphaSum(p16), 0);
}

// In the window the icons are drawn in the view's GL context, so that the model has one GPU
// copy, which the view made; and the view draws on as it drew, at its own size.
class IconsInTheWindow : public WindowTest {
 protected:
  // The view's pixels as it draws itself now, rendering anew.
  std::vector<uint32_t> Drawn() {
    Gtk::Widget& view = form->SceneView().Widget();
    const int w = view.get_allocated_width(), h = view.get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(view.gobj()), cr->cobj());
    surface->flush();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride());
      pixels.insert(pixels.end(), row, row + w);
    }
    return pixels;
  }
  app_fixtures::ScratchDir dir;
};

TEST_F(IconsInTheWindow, ShareTheViewsCopyOfTheModelAndLeaveTheViewAsItDrew) {
  const int frames = form->SceneView().FramesPainted();
  form->LoadModel(app_fixtures::WriteFile(
      dir.Path("three.3ds"), app_fixtures::Spheres3DS({{"left", -3}, {"middle", 0}, {"right", 3}})));
  // Laid out anew and painted with the model, before any icons are drawn.
  ASSERT_TRUE(Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > frames; }, kGuardMs));
  form->UpdateTimer.SetEnabled(false);
  const std::vector<uint32_t> before = Drawn();
  form->RenderIcons();
  EXPECT_EQ(OffscreenRendererStats().Meshes, 0);  // the off-screen context of its own holds none
  EXPECT_GT(AlphaSum(form->image256.Bitmap()), 1000 * 255);
  const std::vector<uint32_t> after = Drawn();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::mismatch(after.begin(), after.end(), before.begin()).first - after.begin(),
            std::ptrdiff_t(after.size()))
      << "the view drew otherwise after the icons";
  EXPECT_GT(std::count_if(after.begin(), after.end(), [&](uint32_t p) { return p != after.front(); }), 1000);
}

// The 64 preview of the start scene against a stored picture. Set PICTORRA_UPDATE_REFS=1
// to write the reference anew (then look at it before committing it).
TEST_F(TIconFixture, StartSceneMatchesTheReferencePicture) {
  Render();
  const std::string ref = std::string(PICTORRA_SOURCE_DIR) + "/tests/app/ref/start_64.png";
  // Every preview side by side, for a person to look at.
  TvxBitmap sheet(256 + 128 + 64 + 48 + 32 + 16 + 50, 256);
  float x = 0;
  for (const TvxBitmap& p : previews) {
    sheet.Canvas().DrawBitmap(p, {0, 0, float(p.Width()), float(p.Height())},
                              {x, 0, x + float(p.Width()), float(p.Height())}, 1, true);
    x += float(p.Width()) + 10;
  }
  sheet.SaveToFile(testing::TempDir() + "start_previews.png");
  if (const char* update = std::getenv("PICTORRA_UPDATE_REFS"); update && *update == '1') previews[2].SaveToFile(ref);

  TdxBitmap expected;
  ASSERT_TRUE(expected.LoadFromFile(ref)) << ref;
  ASSERT_EQ(expected.Width(), 64);
  ASSERT_EQ(expected.Height(), 64);
  int off = 0, worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t a = previews[2].Scanline(y)[x], b = expected.Scanline(y)[x];
      int d = 0;
      for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
      worst = std::max(worst, d);
      off += d > 6;
    }
  EXPECT_LE(off, 40) << "pixels differing by more than 6 levels; worst " << worst;
  EXPECT_LE(worst, 64);
}

}  // namespace
}  // namespace pictorra
