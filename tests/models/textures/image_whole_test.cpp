// Whole and partial images of the formats whose decoders take a partial one without a word,
// and images whose decoding costs far more than their size.
#include "models/textures/image_whole.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtl/byte_order.h"
#include "tests/fixtures/texture_fixtures.h"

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

// A JPEG's bytes before its scan number Scan, then the end of image.
TBytes EndedBeforeScan(const TBytes& jpeg, int scan) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && scan-- == 0) {
      TBytes b(jpeg.begin(), jpeg.begin() + long(i));
      b.insert(b.end(), {0xFF, 0xD9});
      return b;
    }
  throw std::logic_error("no such scan");
}

// The first marker Code's number replaced by Number.
TBytes Renumbered(TBytes b, uint8_t code, uint8_t number) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) {
      b[i + 1] = number;
      return b;
    }
  throw std::logic_error("no such marker");
}

// The coded byte before the first marker Code dropped.
TBytes ShortBefore(TBytes b, uint8_t code) {
  for (size_t i = 1; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) {
      b.erase(b.begin() + long(i) - 1);
      return b;
    }
  throw std::logic_error("no such marker");
}

// A BMP whose rows come Gap bytes later, the pixel offset saying so.
TBytes RowsMovedOn(TBytes bmp, size_t gap) {
  const size_t rows = LoadLE<uint32_t>(&bmp[10]);
  bmp.insert(bmp.begin() + long(rows), gap, 0);
  Put32LE(bmp, 10, uint32_t(rows + gap));
  Put32LE(bmp, 2, uint32_t(bmp.size()));
  return bmp;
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
      // Cut in the coded data and ended as if whole: a decoder fills the rest with grey.
      {"jpeg cut in its scan, then ended", "jpeg", JpegCutInItsScan(jpeg, 0.1), false},
      {"jpeg a byte short of its last block, then ended", "jpeg", JpegCutInItsScan(jpeg, 0.99), false},
      {"jpeg with restarts", "jpeg", BaselineJpeg(61, 37, 3), true},
      {"jpeg with restarts out of order", "jpeg", Renumbered(BaselineJpeg(61, 37, 3), 0xD1, 0xD2), false},
      {"jpeg with an interval short", "jpeg", ShortBefore(BaselineJpeg(61, 37, 3), 0xD0), false},
      {"progressive jpeg", "jpeg", ProgressiveJpeg(61, 37, 1), true},
      {"progressive jpeg refined", "jpeg", ProgressiveJpeg(61, 37, 1, 0xFF00FF00, true), true},
      {"progressive jpeg cut in a scan, then ended", "jpeg", JpegCutInItsScan(ProgressiveJpeg(256, 256, 0), 0.5), false},
      // Whole scans, but the coefficients of the bands never sent are missing.
      {"progressive jpeg ended before its AC scans", "jpeg", EndedBeforeScan(ProgressiveJpeg(61, 37, 0), 1), false},
      {"progressive jpeg ended before its refinements", "jpeg",
       EndedBeforeScan(ProgressiveJpeg(61, 37, 0, 0xFF00FF00, true), 4), true},
      {"bmp", "bmp", bmp, true},
      {"bmp cut", "bmp", Cut(bmp, 0.9), false},
      // The decoder reads a palette image's rows right after the palette, whatever the
      // offset says (and then gives black); others' rows where the offset says.
      {"palette bmp", "bmp", PalettedBmp(8, 4, 0), true},
      {"palette bmp whose rows begin after a gap", "bmp", PalettedBmp(8, 4, 16), false},
      {"palette bmp whose rows begin in its palette", "bmp", PalettedBmp(8, 4, -4), false},
      {"bmp whose rows begin after a gap", "bmp", RowsMovedOn(bmp, 16), true},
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

TEST(WholeImage, CostlyImagesAreToldFromTheirBytes) {
  const struct {
    const char* what;
    const char* type;
    TBytes bytes;
    bool costly, whole;
  } cases[] = {
      // A DC scan and three AC scans, then the repeats.
      {"jpeg of 100 scans", "jpeg", ProgressiveJpeg(64, 64, TWholeImage::kMaxJpegScans - 4), false, true},
      {"jpeg of 101 scans", "jpeg", ProgressiveJpeg(64, 64, TWholeImage::kMaxJpegScans - 3), true, false},
      {"png of 1 MiB of text", "png", PngOfText(1, 1 << 20), false, true},
      {"png of 12 MiB of text", "png", PngOfText(3, 4 << 20), true, true},
      {"gif of 1000 frames", "gif", GifOfFrames(1000), false, true},
      {"gif whose frame lies off its screen", "gif", GifFrameOffScreen(64), true, false},
      {"gif of clear codes", "gif", GifOfClearCodes(64, 100000), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(LoaderTakes(c.bytes));  // a decoder takes each; the cost is what is refused
    TWholeImage all(c.type), pieces(c.type);
    all.Feed(c.bytes.data(), c.bytes.size());
    for (size_t at = 0; at < c.bytes.size(); at += 1000) pieces.Feed(c.bytes.data() + at, std::min<size_t>(1000, c.bytes.size() - at));
    EXPECT_EQ(all.TooCostly(), c.costly);
    EXPECT_EQ(pieces.TooCostly(), c.costly);
    EXPECT_EQ(all.Whole(), c.whole);
  }
}

TEST(WholeImage, AGifsFirstFrameEndsWhereItsCodesDo) {
  TBytes gif = GifScreen(4, 4);
  AppendGifFrame(gif, 4, 4, RunOfColour0(16));
  const size_t end = gif.size();
  gif.insert(gif.end(), {0x21, 0xFE, 3, 'a', 'b', 'c', 0});  // a comment
  AppendGifFrame(gif, 2, 2, RunOfColour0(4));
  gif.push_back(0x3B);
  TWholeImage all("gif"), bytewise("gif");
  all.Feed(gif.data(), gif.size());
  for (uint8_t c : gif) bytewise.Feed(&c, 1);
  EXPECT_TRUE(all.Whole());
  EXPECT_EQ(all.FirstFrameEnd(), end);
  EXPECT_EQ(bytewise.FirstFrameEnd(), end);
  // The first frame and the trailer make a whole image of their own.
  TBytes first(gif.begin(), gif.begin() + long(end));
  first.push_back(0x3B);
  EXPECT_TRUE(LoaderTakes(first));
  EXPECT_EQ(Judged("gif", first), std::make_pair(true, true));
}

TEST(WholeImage, TheModelsTexturesAreWhole) {
  const std::filesystem::path dir = PICTORRA_SHARED_MODELS;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shared models";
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
