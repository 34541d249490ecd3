#include <gtest/gtest.h>

#include <random>

#include "platform/vx/bitmap.h"
#include "platform/vx/color.h"

namespace pictorra {
namespace {

TvxRect Whole(const TvxBitmap& b) { return {0, 0, float(b.Width()), float(b.Height())}; }

TvxBitmap Scaled(const TvxBitmap& source, int w, int h) {
  TvxBitmap out(w, h);
  out.Canvas().DrawBitmap(source, Whole(source), Whole(out), 1, false);
  return out;
}

TEST(Canvas, OpaqueImageReducesToOpaque) {
  const struct {
    int from, to;
  } cases[] = {{1024, 256}, {256, 128}, {256, 48}, {256, 16}, {100, 37}, {16, 16}, {48, 256}};
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    TvxBitmap src(c.from, c.from);
    for (int y = 0; y < c.from; ++y)
      for (int x = 0; x < c.from; ++x) src.Scanline(y)[x] = 0xFF000000 | (rng() & 0xFFFFFF);
    TvxBitmap dst = Scaled(src, c.to, c.to);
    int notOpaque = 0;
    for (int y = 0; y < c.to; ++y)
      for (int x = 0; x < c.to; ++x) notOpaque += AlphaOf(dst.Scanline(y)[x]) != 255;
    EXPECT_EQ(notOpaque, 0);
  }
}

TEST(Canvas, BoxAverageOfPattern) {
  // 4 x 2 -> 2 x 1: each target pixel is the rounded mean of its 2 x 2 block, premultiplied.
  TvxBitmap src(4, 2);
  const uint32_t rows[2][4] = {{0xFF000000, 0xFFFFFFFF, 0x00000000, 0x80402010},
                               {0xFF0000FF, 0xFFFF0000, 0x00000000, 0x00000000}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.Scanline(y)[x] = rows[y][x];
  TvxBitmap dst = Scaled(src, 2, 1);
  // Block 1: a 255, r (0+255+0+255)/4 = 127.5 -> 128, g 255/2/2 -> 64, b (255+255)/4 -> 128.
  EXPECT_EQ(FormatColor(dst.Scanline(0)[0]), "#FF804080");
  // Block 2: a 0x80/4 = 32, r 0x40/4 = 16, g 8, b 4.
  EXPECT_EQ(FormatColor(dst.Scanline(0)[1]), "#20100804");
}

// Whole-ratio reductions against the mean written out plainly, over a target that is clear,
// and over one already painted (source-over), at full and at half opacity.
TEST(Canvas, WholeRatioReductionsMatchThePlainMean) {
  const struct {
    int fx, fy;
  } ratios[] = {{2, 2}, {4, 4}, {8, 8}, {16, 16}, {3, 3}, {5, 2}, {1, 4}, {4, 1}, {17, 15}, {20, 20}};
  std::mt19937 rng(11);
  for (const auto& r : ratios)
    for (const float opacity : {1.0f, 0.5f})
      for (const bool painted : {false, true}) {
        SCOPED_TRACE(testing::Message() << r.fx << "x" << r.fy << " opacity " << opacity << (painted ? " painted" : ""));
        const int w = 7, h = 5;
        TvxBitmap src(w * r.fx, h * r.fy), dst(w, h), expected(w, h);
        for (int y = 0; y < src.Height(); ++y)
          for (int x = 0; x < src.Width(); ++x) {
            const uint32_t a = rng() % 3 == 0 ? 255 : rng() & 0xFF;
            src.Scanline(y)[x] = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
          }
        if (painted) dst.Clear(0x80204060), expected.Clear(0x80204060);
        const uint32_t n = uint32_t(r.fx * r.fy);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            uint32_t mean = 0;
            for (int c = 0; c < 32; c += 8) {
              uint32_t sum = 0;
              for (int j = 0; j < r.fy; ++j)
                for (int i = 0; i < r.fx; ++i) sum += src.Scanline(y * r.fy + j)[x * r.fx + i] >> c & 0xFF;
              mean |= (sum + n / 2) / n << c;
            }
            TvxBitmap one(1, 1), over(1, 1);
            one.Scanline(0)[0] = mean;
            over.Scanline(0)[0] = expected.Scanline(y)[x];
            over.Canvas().DrawBitmap(one, Whole(one), Whole(over), opacity, false);  // one to one
            expected.Scanline(y)[x] = over.Scanline(0)[0];
          }
        dst.Canvas().DrawBitmap(src, Whole(src), Whole(dst), opacity, false);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) ASSERT_EQ(dst.Scanline(y)[x], expected.Scanline(y)[x]) << x << "," << y;
      }
}

TEST(Canvas, OneToOneCopyIsClippedAndComposited) {
  TvxBitmap target(4, 4);
  target.Clear(0xFF0000FF);  // opaque blue
  TvxBitmap src(3, 3);
  src.Clear(0x80800000);  // half-transparent red, premultiplied
  // Placed at (2, -1): only the 2 x 2 square at (2..3, 0..1) of the target is touched.
  target.Canvas().DrawBitmap(src, Whole(src), {2, -1, 5, 2}, 1, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      bool covered = x >= 2 && y <= 1;
      // Over: red 0x80 + 0, blue 0 + 0xFF * 127 / 255 = 0x7F, alpha 0x80 + 0x7F.
      EXPECT_EQ(FormatColor(target.Scanline(y)[x]), covered ? "#FF80007F" : "#FF0000FF");
    }
}

TEST(Canvas, OpacityScalesTheSource) {
  TvxBitmap src(8, 8);
  src.Clear(0xFFFFFFFF);
  for (bool highSpeed : {false, true}) {
    for (int size : {8, 4, 3}) {  // box copy, box reduction, cairo
      SCOPED_TRACE(testing::Message() << size << (highSpeed ? " fast" : " good"));
      TvxBitmap dst(size, size);
      dst.Canvas().DrawBitmap(src, Whole(src), Whole(dst), 0.5f, highSpeed);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          uint32_t p = dst.Scanline(y)[x];
          EXPECT_NEAR(AlphaOf(p), 128, 1);
          EXPECT_EQ(RedOf(p), AlphaOf(p));
        }
    }
  }
}

TEST(Canvas, ScaledRegionAveragesArea) {
  // Two colours split down the middle, reduced by a ratio that is not whole (cairo):
  // every pixel stays opaque and lies between the two colours.
  TvxBitmap src(30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) src.Scanline(y)[x] = x < 15 ? 0xFF000000 : 0xFFFFFFFF;
  TvxBitmap dst = Scaled(src, 7, 7);
  for (int y = 0; y < 7; ++y) {
    EXPECT_EQ(dst.Scanline(y)[0], 0xFF000000u);
    EXPECT_EQ(dst.Scanline(y)[6], 0xFFFFFFFFu);
    EXPECT_NEAR(RedOf(dst.Scanline(y)[3]), 128, 4);  // the column straddling the edge
  }
}

TEST(Canvas, MovedBitmapPaintsIntoItself) {
  TvxBitmap a(4, 4);
  a.Clear(0xFF112233);
  TvxBitmap b = std::move(a);
  EXPECT_TRUE(a.IsEmpty());
  TvxBitmap src(4, 4);
  src.Clear(0xFFFFFFFF);
  b.Canvas().DrawBitmap(src, {0, 0, 1, 1}, {0, 0, 1, 1}, 1, false);
  EXPECT_EQ(b.Scanline(0)[0], 0xFFFFFFFFu);
  EXPECT_EQ(b.Scanline(3)[3], 0xFF112233u);
  a = std::move(b);
  EXPECT_EQ(a.Scanline(0)[0], 0xFFFFFFFFu);
  a.Canvas().DrawBitmap(src, {0, 0, 4, 4}, {0, 0, 4, 4}, 1, false);
  EXPECT_EQ(a.Scanline(3)[3], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace pictorra
