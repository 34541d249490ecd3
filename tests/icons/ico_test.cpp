/*
 * Tests the ico writer byte by byte and through outside readers. SaveIco takes one optional bitmap
 * per size, and the tests look up each directory entry, then follow its offset to the image.
 * ExpectBitmapImage checks the uncompressed entries; the 256 entry is a PNG, so it is cut out,
 * decoded and compared by pixel. Entries are stored in a different order from the arguments, with
 * 16 last, and both the layout test and the icotool file names depend on that.
 */
#include "icons/ico.h"

#include <gtest/gtest.h>

#include "icon_test_support.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

using namespace testing_icons;

class Ico : public IconFileTest {};

// Checks one bitmap entry: header fields, rows bottom first with straight colour, and the
// AND mask (bit set where alpha is 0) in the same row order.
void ExpectBitmapImage(const std::vector<uint8_t>& f, size_t at, const TvxBitmap& source) {
  const int n = source.Width();
  // The header gives twice the real height because it counts the colour rows and the mask rows
  // together.
  const uint32_t fields[] = {40, uint32_t(n), uint32_t(2 * n)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LE32(f, at + 4 * i), fields[i]);
  EXPECT_EQ(LE16(f, at + 12), 1);
  EXPECT_EQ(LE16(f, at + 14), 32);
  EXPECT_EQ(LE32(f, at + 16), 0u);
  // Only the colour bytes are counted here, without the mask.
  EXPECT_EQ(LE32(f, at + 20), uint32_t(n * n * 4));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LE32(f, at + 24 + 4 * i), 0u);
  const std::vector<uint32_t> pixels = StraightPixels(source);
  // Mask rows are padded to whole 32-bit words: 16 pixels need (16 + 31) / 32 * 4 = 4 bytes and 48
  // pixels need 8.
  const size_t rows = at + 40, mask = rows + size_t(n) * n * 4, stride = (n + 31) / 32 * 4;
  // Mismatches are counted and reported once, so a wrong picture does not print a failure per
  // pixel.
  int wrong = 0;
  for (int row = 0; row < n; ++row)
    for (int x = 0; x < n; ++x) {
      // StraightPixels starts with the top row and the file with the bottom one, so file row 0 is
      // compared with source row n - 1.
      const uint32_t p = pixels[size_t(n - 1 - row) * n + x];
      wrong += LE32(f, rows + (size_t(row) * n + x) * 4) != p;
      // The leftmost pixel is the highest bit: x = 9 is bit 0x40 of the row's second byte.
      const bool bit = f.at(mask + row * stride + x / 8) & (0x80 >> x % 8);
      wrong += bit != (AlphaOf(p) == 0);
    }
  EXPECT_EQ(wrong, 0);
  for (int row = 0; row < n; ++row)  // padding bits stay clear
    for (size_t x = size_t(n); x < stride * 8; ++x) EXPECT_FALSE(f.at(mask + row * stride + x / 8) & (0x80 >> x % 8));
}

TEST_F(Ico, AllSixImages) {
  const TvxBitmap b16 = Picture(16), b32 = Picture(32), b48 = Picture(48), b64 = Picture(64), b128 = Picture(128),
                  b256 = Picture(256);
  SaveIco(&b16, &b32, &b48, &b64, &b128, &b256, Path("a.ico"));
  const std::vector<uint8_t> f = ReadFile(Path("a.ico"));
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 6), (std::vector<uint8_t>{0, 0, 1, 0, 6, 0}));
  // The PNG's size depends on compression, so it is read from the fifth entry and used to work out
  // the offset of the 16 image and the file size.
  const uint32_t png = LE32(f, 6 + 16 * 4 + 8);
  // A bitmap's size is 40 + colour + mask, for 32 pixels 40 + 4096 + 128 = 4264. The first offset
  // is 6 + 6 * 16 = 102, and each later one adds the size before it.
  const struct {
    int n;
    uint32_t size, offset;
    const TvxBitmap* source;
  } entries[] = {{32, 4264, 102, &b32},         {48, 9640, 4366, &b48},           {64, 16936, 14006, &b64},
                 {128, 67624, 30942, &b128},    {256, png, 98566, &b256},         {16, 1128, 98566 + png, &b16}};
  for (int i = 0; i < 6; ++i) {
    const auto& e = entries[i];
    SCOPED_TRACE(e.n);
    const size_t d = 6 + 16 * size_t(i);
    // The size field is one byte, so 256 is stored as 0.
    EXPECT_EQ(f[d], e.n & 0xFF);
    EXPECT_EQ(f[d + 1], e.n & 0xFF);
    EXPECT_EQ(f[d + 2], 0);
    EXPECT_EQ(f[d + 3], 0);
    EXPECT_EQ(LE16(f, d + 4), 1);
    EXPECT_EQ(LE16(f, d + 6), 32);
    EXPECT_EQ(LE32(f, d + 8), e.size);
    EXPECT_EQ(LE32(f, d + 12), e.offset);
    if (e.n == 256) {
      EXPECT_EQ(Text(f, e.offset, 8), "\x89PNG\r\n\x1A\n");
      // The temporary stream is closed at the end of this statement, before LoadPng opens the
      // file.
      std::ofstream(Path("256.png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(&f[e.offset]), std::streamsize(e.size));
      int w = 0, h = 0;
      ExpectSamePixels(LoadPng(Path("256.png"), w, h), b256);
    } else {
      ExpectBitmapImage(f, e.offset, *e.source);
    }
  }
  EXPECT_EQ(f.size(), 99694 + png);
}

TEST_F(Ico, NoneAndOnlySixteen) {
  // With no bitmaps the file is just the 6-byte header with a count of 0.
  SaveIco(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Path("none.ico"));
  EXPECT_EQ(ReadFile(Path("none.ico")), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));

  const TvxBitmap b16 = Picture(16);
  SaveIco(&b16, nullptr, nullptr, nullptr, nullptr, nullptr, Path("16.ico"));
  const std::vector<uint8_t> f = ReadFile(Path("16.ico"));
  ASSERT_EQ(f.size(), 22u + 1128u);
  // 0x68 0x04 is 1128 in little-endian order, the size of the image, and 22 is its offset: 6
  // header bytes plus one entry of 16.
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 22),
            (std::vector<uint8_t>{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 0x04, 0, 0, 22, 0, 0, 0}));
  ExpectBitmapImage(f, 22, b16);
}

TEST_F(Ico, StraightAlphaScalingAndOrientation) {
  // The example pixel is stored as 20 40 80 80; the first pixel is the bottom-left one and
  // the last the top-right one; a 32 px source is reduced to the 16 entry.
  TvxBitmap b(32, 32);
  b.Clear(0x80402010);
  // The source is halved, so each 2 x 2 corner square should come out as exactly one pixel of the
  // 16 entry.
  for (int y = 0; y < 2; ++y)
    for (int x = 30; x < 32; ++x) b.Scanline(y)[x] = 0xFF0000FF;  // top right: blue
  for (int y = 30; y < 32; ++y)
    for (int x = 0; x < 2; ++x) b.Scanline(y)[x] = 0;  // bottom left: transparent
  SaveIco(&b, nullptr, nullptr, nullptr, nullptr, nullptr, Path("p.ico"));
  const std::vector<uint8_t> f = ReadFile(Path("p.ico"));
  ASSERT_EQ(f.size(), 22u + 1128u);
  EXPECT_EQ(LE32(f, 22 + 40), 0u);                    // bottom-left: transparent
  EXPECT_EQ(LE32(f, 22 + 40 + 4), 0x80804020u);       // bytes 20 40 80 80
  EXPECT_EQ(Text(f, 22 + 44, 4), "\x20\x40\x80\x80");
  EXPECT_EQ(LE32(f, 22 + 40 + 1024 - 4), 0xFF0000FFu);  // top-right
  // The mask follows the 16 * 16 * 4 = 1024 colour bytes. Half-transparent pixels leave their bits
  // clear; only alpha 0 sets one.
  EXPECT_EQ(f[22 + 40 + 1024], 0x80);                   // mask: bottom-left bit only
}

TEST_F(Ico, FailuresAndReplacement) {
  const TvxBitmap b = Picture(16);
  const std::string bad = Path("missing/a.ico");
  try {
    SaveIco(&b, &b, &b, &b, &b, &b, bad);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message, "Cannot save \"a.ico\": No such file or directory (Unable to create file \"" + bad + "\")");
  }
  {
    std::ofstream old(Path("a.ico"), std::ios::binary);
    old << std::string(300000, 'x');
  }
  SaveIco(&b, nullptr, nullptr, nullptr, nullptr, nullptr, Path("a.ico"));
  // 22 bytes of header and entry plus 1128 of image; a longer file would still hold old bytes.
  EXPECT_EQ(ReadFile(Path("a.ico")).size(), 1150u);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

// Independent readers (icotool of icoutils, and Pillow) decode the pixels we wrote.
TEST_F(Ico, IndependentReadersDecodeOurPixels) {
  if (!HaveTool("icotool")) GTEST_SKIP() << "icotool is not installed";
  const TvxBitmap b16 = Picture(16), b32 = Picture(32), b48 = Picture(48), b64 = Picture(64), b128 = Picture(128),
                  b256 = Picture(256);
  SaveIco(&b16, &b32, &b48, &b64, &b128, &b256, Path("t.ico"));
  // The extracted pictures go to a folder of their own, which the Pillow script also uses for its
  // output.
  const std::string out = (dir_ / "x").string();
  fs::create_directories(out);
  ASSERT_EQ(RunQuietly("icotool -x -o '" + out + "' '" + Path("t.ico") + "'"), 0);
  // index is the 1-based place of the image in the file, which icotool puts into the output name.
  const struct {
    int index, n;
    const TvxBitmap* source;
  } images[] = {{1, 32, &b32}, {2, 48, &b48}, {3, 64, &b64}, {4, 128, &b128}, {5, 256, &b256}, {6, 16, &b16}};
  for (const auto& i : images) {
    SCOPED_TRACE(i.n);
    ExpectPngOf(Format("%s/t_%d_%dx%dx32.png", out.c_str(), i.index, i.n, i.n), *i.source);
  }
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  ASSERT_EQ(RunPillow("for n in (16, 32, 48, 64, 128, 256):\n  im = Image.open(sys.argv[1])\n"
                      "  im.ico.getimage((n, n)).convert('RGBA').save(sys.argv[2] + '/pil_%d.png' % n)\n",
                      Path("t.ico"), out),
            0);
  for (const auto& i : images) {
    SCOPED_TRACE(testing::Message() << "Pillow " << i.n);
    ExpectPngOf(Format("%s/pil_%d.png", out.c_str(), i.n), *i.source);
  }
}

}  // namespace
}  // namespace pictorra
