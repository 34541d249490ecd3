// A texture file's bytes through the decoder's own code, in this process: what it takes,
// what it refuses before the decoder does the work, and what it charges to the budget.
#include "models/textures/texture_decode.h"

#include <gtest/gtest.h>

#include "tests/fixtures/texture_fixtures.h"

namespace pictorra {
namespace {

using namespace texture_fixtures;

constexpr int64_t kBudget = int64_t(64) << 20;

uint32_t Red(int, int) { return 0xFFFF0000u; }

TEST(TextureDecode, ImagesBuiltToCostFarMoreThanTheirSizeAreRefused) {
  // Small forms of each: the decoder would take every one, at a cost that grows with what
  // the bytes ask for, not with the image's size.
  const struct {
    const char* what;
    TBytes bytes;
    bool decoded;
  } cases[] = {
      {"jpeg of 100 scans", ProgressiveJpeg(64, 64, 96), true},
      {"jpeg of 101 scans", ProgressiveJpeg(64, 64, 97), false},
      {"gif of 1000 frames", GifOfFrames(1000), true},
      {"gif of clear codes", GifOfClearCodes(64, 100000), false},
      {"gif whose frame lies off its screen", GifFrameOffScreen(64), false},
      {"png of 1 MiB of text", PngOfText(1, 1 << 20), true},
      {"png of 12 MiB of text", PngOfText(3, 4 << 20), false},
      {"tiff of one tag of 1 MiB", TiffOfTags(1, 1 << 20), true},
      {"tiff of 100 tags on one block of 1 MiB", TiffOfTags(100, 1 << 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDecodedTexture t = DecodeTexture(c.bytes, kBudget);
    EXPECT_EQ(t.Decoded, c.decoded);
    if (!c.decoded) continue;
    ASSERT_FALSE(t.Words.empty());
    const uint32_t p = t.Words[t.Words.size() / 2];  // red, near enough for a JPEG
    EXPECT_GT(p >> 16 & 0xFF, 0xF0u) << std::hex << p;
    EXPECT_LT(p >> 8 & 0xFF, 0x10u) << std::hex << p;
  }
}

TEST(TextureDecode, DamageThatLooksWholeIsRefused) {
  const TBytes jpeg = Saved("jpeg", 64, 64, Red);
  const struct {
    const char* what;
    TBytes bytes;
    bool decoded;
  } cases[] = {
      {"jpeg", jpeg, true},
      {"jpeg cut in its scan, then ended", JpegCutInItsScan(jpeg, 0.1), false},
      {"palette bmp", PalettedBmp(8, 4, 0), true},
      {"palette bmp whose rows begin after a gap", PalettedBmp(8, 4, 16), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeTexture(c.bytes, kBudget).Decoded, c.decoded);
  }
}

TEST(TextureDecode, AGifGivesItsFirstFrame) {
  TBytes gif = GifScreen(2, 2, 0xFF0000FF);
  AppendGifFrame(gif, 2, 2, RunOfColour0(4));
  const TBytes red = GifScreen(2, 2, 0xFFFF0000);
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81});  // a frame with a colour table of its own
  gif.insert(gif.end(), red.begin() + 13, red.end());
  gif.push_back(2);
  AppendSubBlocks(gif, RunOfColour0(4));
  gif.push_back(0x3B);
  const TDecodedTexture t = DecodeTexture(gif, kBudget);
  ASSERT_TRUE(t.Decoded);
  ASSERT_EQ(t.Words.size(), 4u);
  EXPECT_EQ(t.Words[3], 0xFF0000FFu);
}

TEST(TextureDecode, TheBudgetIsChargedOnceTheSizeIsTaken) {
  const TBytes png = SolidPng(100, 10);
  EXPECT_EQ(DecodeTexture(png, 1000).Pixels, 1000);
  const TDecodedTexture over = DecodeTexture(png, 999);
  EXPECT_FALSE(over.Decoded);
  EXPECT_EQ(over.Pixels, 0);
  const TDecodedTexture cut = DecodeTexture(Cut(png, 0.9), 1000);
  EXPECT_FALSE(cut.Decoded);
  EXPECT_EQ(cut.Pixels, 1000);
  EXPECT_FALSE(DecodeTexture(Svg(), kBudget).Decoded);
  EXPECT_EQ(RasterType(Svg()), nullptr);
}

// What a texture keeps is its reduced size: an image larger than the kept budget is taken
// when its reduction fits, and one that does not is refused before it is decoded, taking
// nothing of the stored budget.
TEST(TextureDecode, TheKeptBudgetCountsThePixelsKeptOnceReduced) {
  const TBytes wide = SolidPng(4096, 100);  // kept at 2048 x 50
  const struct {
    int64_t kept;
    bool decoded;
  } cases[] = {{2048 * 50, true}, {2048 * 50 - 1, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    const TDecodedTexture t = DecodeTexture(wide, kBudget, c.kept);
    EXPECT_EQ(t.Decoded, c.decoded);
    EXPECT_EQ(t.Pixels, c.decoded ? 4096 * 100 : 0);
    if (c.decoded) {
      EXPECT_EQ(int64_t(t.Width) * t.Height, 2048 * 50);
    }
  }
}

}  // namespace
}  // namespace pictorra
