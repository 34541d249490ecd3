#include "platform/vx/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "platform/vx/color.h"

namespace pictorra {
namespace {

TEST(ShadowEffect, GeometryOfTheStartSettings) {
  TvxShadowEffect e;
  e.Direction = 45, e.Distance = 3, e.Opacity = 0.6, e.Softness = 0.3;
  TvxRect r = e.GetEffectRect({0, 0, 256, 256});
  const float d = 2.1213203f;  // cos 45 * 3
  EXPECT_NEAR(r.Left, -6 + d, 1e-4);
  EXPECT_NEAR(r.Top, -6 + d, 1e-4);
  EXPECT_NEAR(r.Right, 262 + d, 1e-4);
  EXPECT_NEAR(r.Bottom, 262 + d, 1e-4);
  EXPECT_EQ(e.GetEffectOffset().X, 6);
  EXPECT_EQ(e.GetEffectOffset().Y, 6);
  EXPECT_FALSE(e.ReplacesPainting());
  EXPECT_FALSE(static_cast<TvxEffect&>(e).ReplacesPainting());

  const struct {
    double softness;
    int margin, radius;
  } cases[] = {{0.2, 4, 7},   {0.3, 6, 8},    {0.6, 12, 11},  {1.0, 20, 15},  {3.0, 60, 35},
               {0.0, 0, 5},   {0.7, 14, 12},  {0.7f, 14, 12}, {0.9f, 18, 14}, {0.58f, 11, 10},
               {0.25, 5, 7},  {0.249, 4, 7},  {0.35f, 7, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.softness);
    e.Softness = c.softness;
    EXPECT_EQ(e.Margin(), c.margin);
    EXPECT_EQ(e.BlurRadius(), c.radius);
  }
  // Direction 180 throws the shadow left, 90 straight down.
  e.Softness = 0, e.Direction = 180;
  EXPECT_NEAR(e.GetEffectRect({0, 0, 10, 10}).Left, -3, 1e-5);
  e.Direction = 90;
  EXPECT_NEAR(e.GetEffectRect({0, 0, 10, 10}).Top, 3, 1e-5);
  EXPECT_NEAR(e.GetEffectRect({0, 0, 10, 10}).Left, 0, 1e-5);
}

TEST(ShadowEffect, StackBlurKernel) {
  // One row: the vertical pass sees repeated edges only, so this is the kernel 1 2 3 2 1 / 9.
  TvxBitmap row(11, 1);
  row.Scanline(0)[5] = 0xFFFFFFFF;
  StackBlur(row, 2);
  const uint8_t expected[11] = {0, 0, 0, 28, 57, 85, 57, 28, 0, 0, 0};
  for (int x = 0; x < 11; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(AlphaOf(row.Scanline(0)[x]), expected[x]);
    EXPECT_EQ(BlueOf(row.Scanline(0)[x]), expected[x]);
  }
  TvxBitmap flat(9, 7);
  flat.Clear(0x80402010);
  StackBlur(flat, 5);  // repeated edges: a uniform picture stays uniform
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(flat.Scanline(y)[x], 0x80402010u);
}

// The blur against the kernel written out plainly: rows, then columns, edges repeated, each
// channel rounded to the nearest.
TvxBitmap PlainStackBlur(const TvxBitmap& in, int r) {
  TvxBitmap rows(in), out(in);
  const int w = in.Width(), h = in.Height();
  const uint32_t d = uint32_t(r + 1) * uint32_t(r + 1);
  auto blur = [&](const TvxBitmap& from, TvxBitmap& to, bool vertical) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t p = 0;
        for (int c = 0; c < 32; c += 8) {
          uint32_t sum = 0;
          for (int k = -r; k <= r; ++k) {
            const int sx = vertical ? x : std::clamp(x + k, 0, w - 1), sy = vertical ? std::clamp(y + k, 0, h - 1) : y;
            sum += uint32_t(r + 1 - std::abs(k)) * (from.Scanline(sy)[sx] >> c & 0xFF);
          }
          p |= (sum + d / 2) / d << c;
        }
        to.Scanline(y)[x] = p;
      }
  };
  blur(in, rows, false);
  blur(rows, out, true);
  return out;
}

TEST(ShadowEffect, StackBlurMatchesThePlainKernel) {
  const struct {
    int w, h, radius;
  } cases[] = {{1, 1, 3}, {1, 9, 2}, {13, 1, 8}, {40, 23, 1}, {37, 41, 8}, {20, 20, 35}, {268, 3, 11}, {9, 7, 300}};
  std::mt19937 rng(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
    TvxBitmap b(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint32_t a = rng() & 0xFF;  // premultiplied: no channel above alpha
        b.Scanline(y)[x] = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
      }
    const TvxBitmap expected = PlainStackBlur(b, c.radius);
    StackBlur(b, c.radius);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(b.Scanline(y)[x], expected.Scanline(y)[x]) << x << "," << y;
  }
}

TEST(ShadowEffect, ShadowStaysAndPictureMoves) {
  // A 10 x 10 opaque red square at (15, 15) in a 40 x 40 bitmap, start settings: the copy
  // moves by (-2, -2) and a black shadow of at most 0.6 alpha stays centred on (20, 20).
  TvxBitmap b(40, 40);
  for (int y = 15; y < 25; ++y)
    for (int x = 15; x < 25; ++x) b.Scanline(y)[x] = 0xFFFF0000;
  TvxShadowEffect e;
  e.Direction = 45, e.Distance = 3, e.Opacity = 0.6, e.Softness = 0.3, e.ShadowColor = "#FF000000";
  e.ApplyEffect(b.Canvas(), b, 1);
  EXPECT_EQ(b.Scanline(13)[13], 0xFFFF0000u);
  EXPECT_EQ(b.Scanline(22)[22], 0xFFFF0000u);
  uint32_t shadow = b.Scanline(24)[24];
  EXPECT_EQ(shadow & 0xFFFFFF, 0u);
  EXPECT_GT(AlphaOf(shadow), 0);
  EXPECT_LE(AlphaOf(shadow), 153);
  EXPECT_EQ(b.Scanline(0)[0], 0u);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(b.Scanline(19 - k)[28], b.Scanline(20 + k)[28]);  // symmetric about 19.5
  }
  // Scale doubles the picture's move.
  TvxBitmap c(40, 40);
  c.Scanline(20)[20] = 0xFFFF0000;
  e.ApplyEffect(c.Canvas(), c, 2);
  EXPECT_EQ(c.Scanline(16)[16], 0xFFFF0000u);
}

TEST(ShadowEffect, ColourAndOpacityOfTheShadow) {
  // No blur area beyond the picture matters for a uniform picture: every pixel becomes the
  // shadow colour at alpha * opacity, then the picture (half transparent) lies over it.
  TvxBitmap b(30, 30);
  b.Clear(0x80000000);
  TvxShadowEffect e;
  e.Distance = 0, e.Opacity = 0.5, e.Softness = 0.3, e.ShadowColor = "#FF0000FF";
  e.ApplyEffect(b.Canvas(), b, 1);
  // Shadow: alpha round(0.5 * 128) = 64, blue 64; the black half-transparent picture over it.
  EXPECT_EQ(FormatColor(b.Scanline(15)[15]), "#A0000020");
}

}  // namespace
}  // namespace pictorra
