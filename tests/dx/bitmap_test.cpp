#include "platform/dx/bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/dx/canvas.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

// A 2 x 1 PNG: left pixel red at half opacity, right pixel opaque blue.
std::string WriteTestPng(const std::string& name) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
  guchar* px = gdk_pixbuf_get_pixels(p);
  // Gdk-pixbuf keeps red, green, blue, alpha with the colour not multiplied by alpha, so the red
  // stays 255 here and the halving must come from the load.
  const guchar bytes[8] = {255, 0, 0, 128, 0, 0, 255, 255};
  std::copy(bytes, bytes + 8, px);
  std::string path = testing::TempDir() + name;
  EXPECT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(p);
  return path;
}

TEST(DxBitmap, LoadFromFilePremultipliesAndRotates) {
  const std::string path = WriteTestPng("dx_bitmap_test.png");
  TdxBitmap b;
  ASSERT_TRUE(b.LoadFromFile(path, 0));
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.Scanline(0)[0], 0x80800000u);  // 255 * 128 / 255 = 128
  EXPECT_EQ(b.Scanline(0)[1], 0xFF0000FFu);
  uint64_t version = b.Version();
  // Turned clockwise by 90 degrees, the left pixel is on top.
  ASSERT_TRUE(b.LoadFromFile(path, 90));
  EXPECT_GT(b.Version(), version);
  ASSERT_EQ(b.Width(), 1);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Scanline(0)[0], 0x80800000u);
  std::remove(path.c_str());
}

TEST(DxBitmap, UnreadableFilesLeaveItEmptyWithoutRaising) {
  const std::string junk = testing::TempDir() + "dx_bitmap_junk.png";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("\x89PNG not really", f);
  std::fclose(f);
  for (const std::string& path : {junk, std::string("/no/such/file.png"), testing::TempDir()}) {
    SCOPED_TRACE(path);
    // The bitmap starts with 4 x 4 pixels, so being empty afterwards shows that a failed load
    // drops the old content.
    TdxBitmap b(4, 4);
    EXPECT_FALSE(b.LoadFromFile(path));
    EXPECT_TRUE(b.IsEmpty());
  }
  std::remove(junk.c_str());
}

TEST(DxBitmap, CanvasComesFromTheRegisteredFactory) {
  // This program does not link the GL layer: no factory, a clear error.
  TdxBitmap b(8, 4);
  EXPECT_THROW(b.Canvas(), Exception);
  static int made = 0;
  SetBitmapCanvasFactory([](TdxBitmap& bitmap) {
    ++made;
    return std::make_unique<TdxCanvas>(bitmap.Width(), bitmap.Height());
  });
  TdxCanvas& canvas = b.Canvas();
  EXPECT_EQ(&b.Canvas(), &canvas);  // made once
  EXPECT_EQ(made, 1);
  EXPECT_EQ(canvas.Width(), 8);
  SetBitmapCanvasFactory(nullptr);
  EXPECT_EQ(&b.Canvas(), &canvas);  // a canvas made stays
  EXPECT_THROW(TdxBitmap(2, 2).Canvas(), Exception);
}

TEST(DxBitmap, AssignedBitmapsSharePixelsUntilOneIsWritten) {
  TdxBitmap a(2, 2);
  a.Clear(0xFFFF0000);
  TdxBitmap b, c, d;
  for (TdxBitmap* x : {&b, &c, &d}) {
    x->Assign(a);
    EXPECT_EQ(x->Width(), 2);
    EXPECT_EQ(x->PixelsId(), a.PixelsId());
    // Reading through a const bitmap keeps the buffer shared; the writable Scanline below is what
    // gives b its own.
    EXPECT_EQ(std::as_const(*x).Scanline(1)[1], 0xFFFF0000u);
  }
  const uint64_t shared = a.PixelsId();
  const uint64_t version = b.Version();
  b.Scanline(0)[0] = 0xFF0000FF;  // each writer gets a buffer of its own
  b.Changed();
  c.Clear(0xFF00FF00);
  // A new size needs a new buffer too, so d must leave the shared one without writing a pixel.
  d.SetSize(3, 1);
  EXPECT_GT(b.Version(), version);
  for (const TdxBitmap* x : {&b, &c, &d}) EXPECT_NE(x->PixelsId(), shared);
  EXPECT_EQ(b.Scanline(0)[0], 0xFF0000FFu);
  EXPECT_EQ(b.Scanline(0)[1], 0xFFFF0000u);
  EXPECT_EQ(c.Scanline(0)[0], 0xFF00FF00u);
  EXPECT_EQ(std::as_const(a).Scanline(0)[0], 0xFFFF0000u);
  EXPECT_EQ(a.PixelsId(), shared);  // the writers left it alone
  TdxBitmap e;
  e.Assign(a);
  a.Changed();  // a change announced through one sharer is seen through all
  EXPECT_EQ(e.PixelsVersion(), a.PixelsVersion());
}

TEST(DxBitmapList, NamedBitmapsAreFoundInEveryLiveList) {
  EXPECT_EQ(FindNamedBitmap("wood.png"), nullptr);
  TdxBitmap* found = nullptr;
  {
    TdxBitmapList list;
    list.Bitmaps.Add().Name = "other";
    // The reference is used after another Add, so growing the list must not move its items.
    TdxBitmapStream& item = list.Bitmaps.Add();
    item.Name = "wood.png";
    list.Bitmaps.Add().Name = "wood.png";  // the first of a name wins
    EXPECT_EQ(list.Bitmaps.Count(), 3);
    found = FindNamedBitmap("wood.png");
    EXPECT_EQ(found, &item.Bitmap);
    EXPECT_EQ(FindNamedBitmap("WOOD.PNG"), nullptr);
    EXPECT_EQ(FindNamedBitmap(""), nullptr);
    list.Bitmaps.Clear();
    EXPECT_EQ(FindNamedBitmap("wood.png"), nullptr);
    // Added again so that the lookup after the block depends on the list's destruction, not on
    // Clear.
    list.Bitmaps.Add().Name = "wood.png";
  }
  EXPECT_EQ(FindNamedBitmap("wood.png"), nullptr);  // the list is gone
}

}  // namespace
}  // namespace pictorra
