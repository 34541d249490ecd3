#pragma once
// Shared helpers of the icon writer tests: a scratch folder, file bytes, a picture with
// every kind of pixel, and the independent readers.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vx/bitmap.h"
#include "platform/rtl/sysutils.h"
#include "platform/vx/color.h"

namespace pictorra::testing_icons {

namespace fs = std::filesystem;

class IconFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("icons_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

inline std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}
inline uint16_t BE16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) << 8 | b.at(at + 1)); }
inline uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at + 3)) << 24 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 1)) << 8 | b.at(at);
}
inline uint16_t LE16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at + 1) << 8 | b.at(at)); }
inline std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(b.begin() + long(at), b.begin() + long(at + n));
}

// Opaque, half-transparent, faint and fully transparent pixels of many colours,
// premultiplied as bitmaps hold them.
inline TvxBitmap Picture(int n) {
  TvxBitmap b(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint32_t a = x < n / 4 ? 255 : y < n / 4 ? 0 : uint32_t(x * 37 + y * 11) % 256;
      uint32_t straight = MakeColor(uint8_t(x * 255 / n), uint8_t(y * 255 / n), uint8_t((x * y) % 256), uint8_t(a));
      b.Scanline(y)[x] = ToPremultipliedAlpha(straight);
    }
  return b;
}

inline TvxBitmap Filled(int n, uint32_t pixel) {
  TvxBitmap b(n, n);
  b.Clear(pixel);
  return b;
}

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Straight 0xAARRGGBB words of a PNG file, or empty when it cannot be read.
inline std::vector<uint32_t> LoadPng(const std::string& name, int& width, int& height) {
  std::vector<uint32_t> out;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(name.c_str(), nullptr);
  if (!pb) return out;
  width = gdk_pixbuf_get_width(pb), height = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = px + y * stride + x * channels;
      out.push_back(MakeColor(p[0], p[1], p[2], channels == 4 ? p[3] : 255));
    }
  g_object_unref(pb);
  return out;
}

// Compares a decoded picture with the straight pixels of the source: exact where anything
// is visible, alpha only where nothing is.
inline void ExpectSamePixels(const std::vector<uint32_t>& decoded, const TvxBitmap& source) {
  const std::vector<uint32_t> expected = StraightPixels(source);
  ASSERT_EQ(decoded.size(), expected.size());
  int mismatches = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    bool same = AlphaOf(expected[i]) == 0 ? AlphaOf(decoded[i]) == 0 : decoded[i] == expected[i];
    if (!same && mismatches++ < 5)
      ADD_FAILURE() << "pixel " << i << ": " << FormatColor(decoded[i]) << " != " << FormatColor(expected[i]);
  }
  EXPECT_EQ(mismatches, 0);
}

// The PNG an independent reader wrote has the straight pixels of Source.
inline void ExpectPngOf(const std::string& name, const TvxBitmap& source) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = LoadPng(name, w, h);
  ASSERT_EQ(w, source.Width()) << name;
  ExpectSamePixels(px, source);
}

constexpr const char* kPython = "/usr/bin/python3";

inline bool HavePillow() { return RunQuietly(std::string(kPython) + " -c 'import PIL.Image'") == 0; }

// Runs Body with Pillow's Image imported, sys.argv[1] = File and sys.argv[2] = Dir;
// returns the exit status.
inline int RunPillow(const std::string& body, const std::string& file, const std::string& dir) {
  const std::string script = dir + "/read.py";
  std::ofstream(script) << "import sys\nfrom PIL import Image\n" << body;
  return RunQuietly(std::string(kPython) + " '" + script + "' '" + file + "' '" + dir + "'");
}

}  // namespace pictorra::testing_icons
