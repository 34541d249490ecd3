// Whole and partial images of the formats whose decoders take a partial one without a word.
#include "models/import/image_whole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/models/texture_fixtures.h"

namespace pictorra {
namespace {

using namespace texture_fixtures;

uint32_t Gradient(int x, int y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40; }

// True when gdk-pixbuf's loader takes the bytes and says nothing is wrong.
bool LoaderTakes(const TBytes& b) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool ok = gdk_pixbuf_loader_write(loader, b.data(), b.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr) &&
                  gdk_pixbuf_loader_get_pixbuf(loader);
  g_object_unref(loader);
  return ok;
}

// The answer for the bytes fed at once, and fed one byte at a time.
std::pair<bool, bool> Judged(const char* type, const TBytes& b) {
  TWholeImage all(type), bytewise(type);
  all.Feed(b.data(), b.size());
  for (uint8_t c : b) bytewise.Feed(&c, 1);
  return {all.Whole(), bytewise.Whole()};
}

TEST(WholeImage, WholeImagesPassAndPartialOnesDoNot) {
  auto shade = [](int x, int y) { return (x * 3 + y * 5) % 16; };
  // An RLE8 BMP of 4 x 2: a run, an end of line, three pixels as they are, a move, the end.
  TBytes rle = Saved("bmp", 4, 2, Gradient);
  rle.resize(54);
  Put16LE(rle, 28, 8);
  Put32LE(rle, 30, 1);
  Put32LE(rle, 46, 2);
  for (uint32_t c : {0xFF0000u, 0x00FF00u}) rle.insert(rle.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  Put32LE(rle, 10, uint32_t(rle.size()));
  const TBytes codes = {4, 0, 0, 0, 0, 3, 1, 0, 1, 0, 0, 2, 1, 0, 0, 1};
  rle.insert(rle.end(), codes.begin(), codes.end());
  Put32LE(rle, 2, uint32_t(rle.size()));
  TBytes rleNoEnd(rle.begin(), rle.end() - 2);

  const TBytes png = Saved("png", 64, 64, Gradient), jpeg = Saved("jpeg", 64, 64, Gradient), bmp = Saved("bmp", 64, 64, Gradient);
  const TBytes gif = GrowingGif(80, 64, shade);
  const struct {
    const char* what;
    const char* type;
    TBytes bytes;
    bool whole;
  } cases[] = {
      {"png", "png", png, true},
      {"png cut in its data", "png", Cut(png, 0.75), false},
      {"png without IEND", "png", TBytes(png.begin(), png.end() - 12), false},
      // 5 x 3 interlaced: the seven passes hold 4 + 4 + 0 + 4 + 10 + 14 + 16 bytes.
      {"interlaced png", "png", RawPng(5, 3, true, 52), true},
      {"interlaced png a byte short", "png", RawPng(5, 3, true, 51), false},
      {"png of 8192 holding 2 x 2", "png", RawPng(8192, 8192, false, 2 * 7), false},
      {"jpeg", "jpeg", jpeg, true},
      {"jpeg cut in its scan", "jpeg", Cut(jpeg, 0.75), false},
      {"jpeg without its end", "jpeg", TBytes(jpeg.begin(), jpeg.end() - 2), false},
      {"bmp", "bmp", bmp, true},
      {"bmp cut", "bmp", Cut(bmp, 0.9), false},
      {"bmp of 8192 holding 4 x 4", "bmp", WithSize("bmp", 8192, 8192), false},
      {"rle bmp", "bmp", rle, true},
      {"rle bmp without its end", "bmp", rleNoEnd, false},
      {"gif", "gif", gif, true},
      {"gif without its trailer", "gif", TBytes(gif.begin(), gif.end() - 1), false},
      {"gif coding a pixel too few", "gif", GrowingGif(80, 64, shade, 80 * 64 - 1), false},
      {"gif of 8192 holding 1", "gif", HugeGif(8192, 8192), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.whole) {
      EXPECT_TRUE(LoaderTakes(c.bytes));
    }
    const auto [all, bytewise] = Judged(c.type, c.bytes);
    EXPECT_EQ(all, c.whole);
    EXPECT_EQ(bytewise, c.whole);
  }
}

// What the compressed data holds after the last row is not judged, so the answer cannot depend
// on whether it came in the same piece as that row: here the stream's checksum is wrong.
TEST(WholeImage, WhatFollowsTheLastRowDoesNotChangeTheAnswer) {
  TBytes png = RawPng(5, 3, false, 3 * (1 + 5 * 3));
  png[png.size() - 12 - 4 - 1] ^= 0x5A;  // the last byte of the stream's Adler-32, before the chunk's CRC and IEND
  const auto [all, bytewise] = Judged("png", png);
  EXPECT_TRUE(all);
  EXPECT_TRUE(bytewise);
}

TEST(WholeImage, TheModelsTexturesAreWhole) {
  const std::filesystem::path dir = PICTORRA_SHARED_MODELS;
  for (const char* name : {"3ds/test1/CWALL02.jpg", "3ds/test1/IMAGE1.jpg", "3ds/test1/IMAGE2.jpg"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in);
    const TBytes bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(Judged("jpeg", bytes), std::make_pair(true, true));
    EXPECT_EQ(Judged("jpeg", Cut(bytes, 0.99)), std::make_pair(false, false));
  }
}

}  // namespace
}  // namespace pictorra
