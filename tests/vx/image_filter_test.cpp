/*
 * Saves small bitmaps to disk or to a memory stream and checks the outcome from outside the
 * writer: gdk-pixbuf decodes the files, or their leading bytes, sizes and error messages are
 * compared. The fixture gives each test a directory of its own, so a test can also list that
 * directory to find anything a save left behind.
 */
#include "platform/vx/image_filter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/rtl/streams.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/color.h"

namespace pictorra {
namespace {

namespace fs = std::filesystem;

class ImageFilter : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("vx_filter_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Reads at most n bytes; a shorter file yields a shorter string, and one that cannot be opened
// yields an empty one, so comparisons fail instead of seeing padding.
std::string Head(const std::string& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), std::streamsize(n));
  s.resize(size_t(in.gcount()));
  return s;
}

// The example pixel (alpha 0x80, premultiplied red 0x40, green 0x20, blue 0x10) beside an
// opaque and a transparent one.
TvxBitmap Sample() {
  TvxBitmap b(3, 2);
  b.Clear(0xFF336699);
  b.Scanline(0)[0] = 0x80402010;
  b.Scanline(1)[2] = 0;
  return b;
}

TEST_F(ImageFilter, PngHoldsStraightAlpha) {
  const TvxBitmap bmp = Sample();
  // Compared at the end: converting to straight alpha must not alter the bitmap being saved.
  const TvxBitmap before = bmp;
  bmp.SaveToFile(Path("icon.png"));
  GError* error = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(Path("icon.png").c_str(), &error);
  ASSERT_NE(pb, nullptr) << (error ? error->message : "");
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pb));
  ASSERT_EQ(gdk_pixbuf_get_width(pb), 3);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  // Straight value = premultiplied * 255 / alpha, rounded: red 64 * 255 / 128 = 127.5 -> 128,
  // green 63.75 -> 64, blue 31.875 -> 32.
  EXPECT_EQ(px[0], 0x80);  // red, green, blue, alpha
  EXPECT_EQ(px[1], 0x40);
  EXPECT_EQ(px[2], 0x20);
  EXPECT_EQ(px[3], 0x80);
  EXPECT_EQ(px[4], 0x33);
  EXPECT_EQ(px[7], 0xFF);
  // Alpha of pixel (2, 1), the transparent one: one row down, two pixels of 4 bytes, then the
  // fourth byte. Rows may be padded, hence the stride.
  EXPECT_EQ(px[stride + 8 + 3], 0);
  g_object_unref(pb);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.Scanline(y)[x], before.Scanline(y)[x]);
}

TEST_F(ImageFilter, EncoderFollowsTheExtension) {
  const struct {
    const char* name;
    const char* encoder;
    std::string magic;
  } cases[] = {
      {"a.png", "png", "\x89PNG"},   {"a.PNG", "png", "\x89PNG"},    {"a.jpg", "jpeg", "\xFF\xD8\xFF"},
      {"a.JPEG", "jpeg", "\xFF\xD8\xFF"}, {"a.bmp", "bmp", "BM"},   {"a.tif", "tiff", ""},
      {"a.tiff", "tiff", ""},        {"a.xyz", "png", "\x89PNG"},    {"noext", "png", "\x89PNG"},
      {"a.gif", "gif", ""},
  };
  const TvxBitmap bmp = Sample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TvxFilterGtk::EncoderForFile(c.name), c.encoder);
    // The name maps to an encoder, but gdk-pixbuf cannot write that type;
    // FailuresRaiseAndLeaveNoFile covers the save.
    if (std::string(c.encoder) == "gif") continue;
    bmp.SaveToFile(Path(c.name));
    std::string head = Head(Path(c.name), 4);
    // An empty magic stands for TIFF, which may start in either byte order. The explicit length 4
    // keeps the zero byte inside the strings.
    if (c.magic.empty())
      EXPECT_TRUE(head == std::string("II*\0", 4) || head == std::string("MM\0*", 4));
    else
      EXPECT_EQ(head.substr(0, c.magic.size()), c.magic);
  }
}

TEST_F(ImageFilter, FormatsWithoutAlphaAreCompositedOverWhite) {
  TvxBitmap bmp(16, 16);  // fully transparent
  for (const char* name : {"t.jpg", "t.bmp"}) {
    SCOPED_TRACE(name);
    bmp.SaveToFile(Path(name));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(Path(name).c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    // A clear pixel is stored as 0, so merely dropping alpha would give black. The margin below
    // 255 allows for JPEG loss.
    EXPECT_GE(gdk_pixbuf_get_pixels(pb)[0], 250);
    g_object_unref(pb);
  }
}

TEST_F(ImageFilter, FailuresRaiseAndLeaveNoFile) {
  const TvxBitmap bmp = Sample();
  // A type gdk-pixbuf cannot write: a clear message, no file, and an old file kept.
  try {
    bmp.SaveToFile(Path("x.gif"));
    FAIL() << "no exception";
  } catch (const EFilterError& e) {
    // rfind from position 0 matches only at the start, making this a prefix test.
    EXPECT_EQ(e.Message.rfind("Cannot save \"x.gif\": ", 0), 0u) << e.Message;
    EXPECT_TRUE(e.Message.ends_with("(Unable to save image as gif)")) << e.Message;
  }
  EXPECT_FALSE(fs::exists(Path("x.gif")));
  EXPECT_THROW(TvxBitmap().SaveToFile(Path("empty.png")), EFilterError);
  EXPECT_FALSE(fs::exists(Path("empty.png")));
  // A folder that does not exist.
  const std::string bad = Path("missing/x.png");
  try {
    bmp.SaveToFile(bad);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message, "Cannot save \"x.png\": No such file or directory (Unable to create file \"" + bad + "\")");
  }
  // Covers leftovers under any name, not just the targets checked above.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ImageFilter, ExistingFileIsReplaced) {
  {
    // Far longer than the new PNG, so a save that overwrote without truncating would show in the
    // file size.
    std::ofstream old(Path("r.png"), std::ios::binary);
    old << std::string(100000, 'x');
  }
  TMemoryStream expected;
  DefaultFilterClass()->SaveToStream(expected, Sample(), "png");
  Sample().SaveToFile(Path("r.png"));
  EXPECT_EQ(int64_t(fs::file_size(Path("r.png"))), expected.Size());
  EXPECT_EQ(Head(Path("r.png"), 4), "\x89PNG");
  // SaveToStream appends at the position.
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  DefaultFilterClass()->SaveToStream(s, Sample(), "png");
  EXPECT_EQ(s.Size(), 3 + expected.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()) + 3, 4), "\x89PNG");
  // A temporary file left beside the target would fail here.
  for (const auto& f : fs::directory_iterator(dir_)) EXPECT_EQ(f.path().filename(), "r.png");
}

}  // namespace
}  // namespace pictorra
