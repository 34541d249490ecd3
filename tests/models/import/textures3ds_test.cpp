// Texture files of 3D Studio models, through the import: formats, sizes, the pixel budget,
// shared pixels and the confinement to the model's folder.
#include "models/import/textures3ds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "models/import/import3ds.h"
#include "models/import/scene_mesh.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/dx/object.h"
#include "platform/rtl/streams.h"
#include "tests/fixtures/scene_limits.h"
#include "tests/fixtures/texture_fixtures.h"

namespace pictorra {
namespace {

namespace fs = std::filesystem;
using namespace texture_fixtures;

// A folder per test, with the model in "model/" and room for things outside it.
struct TScratch {
  TScratch() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / ("textures3ds_" + std::to_string(getpid()) + "_" + info->name());
    dir = root / "model";
    fs::remove_all(root);
    fs::create_directories(dir);
  }
  ~TScratch() { fs::remove_all(root); }
  std::string Write(const std::string& name, const TBytes& bytes) const {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  fs::path root;
  fs::path dir;
};

// Imports one textured square per name; the list holds what the import registered.
struct TImported {
  TdxDummy target;
  TdxBitmapList bitmaps;
  TImported(const std::vector<std::string>& textures, const std::string& modelFile) {
    const auto bytes = TexturedSquares3DS(textures);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    Import3DSModel(modelFile, &bitmaps, s, target, nullptr);
  }
  const std::string& Texture(int mesh) const { return dynamic_cast<const TdxMesh&>(target.Child(mesh)).Material.Bitmap; }
  // The bitmap of the list item registered for a name, read only.
  const TdxBitmap* Item(const std::string& name) const { return bitmaps.Find(name); }
};

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
uint32_t LeftRedRightBlue(int x, int) { return x < 2 ? kRed : kBlue; }

TEST(Textures3DS, TheSixRasterFormatsAreKnownByTheirBytesNotTheirNames) {
  TScratch t;
  const uint32_t colours[4] = {kRed, kBlue, 0, 0};
  const struct {
    std::string name;
    TBytes bytes;
  } cases[] = {
      {"a.png", Saved("png", 4, 2, LeftRedRightBlue)},
      {"b.bmp", Saved("bmp", 4, 2, LeftRedRightBlue)},
      {"c.tiff", Saved("tiff", 4, 2, LeftRedRightBlue)},
      {"d.tga", Tga(4, 2, LeftRedRightBlue)},
      {"e.gif", Gif(4, 2, colours, [](int x, int) { return x < 2 ? 0 : 1; })},
      {"png named.jpg", Saved("png", 4, 2, LeftRedRightBlue)},
      {"tga named.png", Tga(4, 2, LeftRedRightBlue)},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back((t.Write(c.name, c.bytes), c.name));
  names.push_back("f.jpg");
  t.Write("f.jpg", Saved("jpeg", 16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; }));
  TImported m(names, (t.dir / "model.3ds").string());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(m.Texture(int(i)), names[i]);
    const TdxBitmap* b = m.Item(names[i]);
    ASSERT_NE(b, nullptr);
    if (names[i] == "f.jpg") {  // lossy: near the colours
      ASSERT_EQ(b->Width(), 16);
      EXPECT_GT(b->Scanline(4)[1] >> 16 & 0xFF, 0xE0u);
      EXPECT_GT(b->Scanline(4)[14] & 0xFF, 0xE0u);
      continue;
    }
    ASSERT_EQ(b->Width(), 4);
    ASSERT_EQ(b->Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(b->Scanline(y)[x], LeftRedRightBlue(x, y)) << x << "," << y;
  }
}

TEST(Textures3DS, OtherFormatsAndUndecodableFilesLeaveTheMeshUntextured) {
  TScratch t;
  const TBytes png = Saved("png", 4, 4, LeftRedRightBlue);
  const std::string ani = "RIFF\x24\0\0\0ACONanih\x24\0\0\0";
  const struct {
    std::string name;
    TBytes bytes;
    bool pixbufReadsIt;  // refused by us, not because gdk-pixbuf could not read it
  } cases[] = {
      {"svg.png", Svg(), true},
      {"ico.png", Ico(), true},
      {"xpm.png", Xpm(), true},
      {"ani.png", TBytes(ani.begin(), ani.end()), false},
      {"text.png", {'h', 'e', 'l', 'l', 'o'}, false},
      {"empty.png", {}, false},
      {"cut.png", TBytes(png.begin(), png.begin() + long(png.size() / 2)), false},
      // Partial images, some of which gdk-pixbuf fills in without a word. Their sizes count
      // against the budget all the same: these leave room for the last.
      {"4096 holding 2x2.png", RawPng(4096, 4096, false, 2 * 7), true},
      {"cut in its data.png", Cut(Saved("png", 64, 64, LeftRedRightBlue), 0.75), true},
      {"cut.jpg", Cut(Saved("jpeg", 64, 64, LeftRedRightBlue), 0.75), true},
      {"cut.bmp", Cut(Saved("bmp", 64, 64, LeftRedRightBlue), 0.75), true},
      {"2048 holding 1.gif", HugeGif(2048, 2048), true},
      {"cut.gif", Cut(GrowingGif(64, 64, [](int x, int) { return x % 16; }), 0.75), false},
      {"cut.tga", Cut(Tga(64, 64, LeftRedRightBlue), 0.75), false},
      {"cut.tiff", Cut(Saved("tiff", 64, 64, LeftRedRightBlue), 0.75), false},
      {"cut in its scan, then ended.jpg", JpegCutInItsScan(Saved("jpeg", 64, 64, LeftRedRightBlue), 0.1), true},
      {"rows after a gap in a palette image.bmp", PalettedBmp(8, 4, 16), true},
      // Built to cost a decoder far more than their size.
      {"101 scans.jpg", ProgressiveJpeg(64, 64, 97), true},
      {"clear codes.gif", GifOfClearCodes(64, 100000), true},
      {"frame off its screen.gif", GifFrameOffScreen(64), true},
      {"12 MiB of text.png", PngOfText(3, 4 << 20), true},
      {"100 tags on one block.tiff", TiffOfTags(100, 1 << 20), true},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    t.Write(c.name, c.bytes);
    names.push_back(c.name);
    if (c.pixbufReadsIt) {
      // As the import feeds it: through a loader.
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      EXPECT_TRUE(gdk_pixbuf_loader_write(loader, c.bytes.data(), c.bytes.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader))
          << c.name;
      g_object_unref(loader);
    }
  }
  names.push_back("good.png");
  t.Write("good.png", png);
  TImported m(names, (t.dir / "model.3ds").string());
  ASSERT_EQ(m.target.ChildCount(), int(names.size()));  // the import goes on
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(m.Texture(int(i)), "");
    EXPECT_EQ(m.Item(names[i]), nullptr);
  }
  EXPECT_EQ(m.Texture(int(names.size()) - 1), "good.png");
  EXPECT_EQ(m.bitmaps.Bitmaps.Count(), 1);
}

TEST(Textures3DS, SizesBeyondTheLimitsAreRefusedFromTheHeader) {
  // Each header claims far more pixels than the file holds, or than memory has: the size
  // is refused before a pixel is decoded, so the test ends quickly and small.
  TScratch t;
  const struct {
    std::string name;
    TBytes bytes;
  } cases[] = {
      {"gif 65535.gif", HugeGif()},
      {"png 30000.png", SolidPng(30000, 30000)},
      {"jpeg 30000.jpg", WithSize("jpeg", 30000, 30000)},
      {"bmp 30000.bmp", WithSize("bmp", 30000, 30000)},
      {"tiff 30000.tif", WithSize("tiff", 30000, 30000)},
      {"tga 30000.tga", WithSize("tga", 30000, 30000)},
      {"wide.png", SolidPng(8193, 2)},
      {"tall.png", SolidPng(2, 8193)},
      {"wide.gif", HugeGif(8193, 1)},
      {"tall.jpg", WithSize("jpeg", 1, 8193)},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back((t.Write(c.name, c.bytes), c.name));
  names.push_back("fine.png");
  t.Write("fine.png", Saved("png", 2, 2, LeftRedRightBlue));
  TImported m(names, (t.dir / "model.3ds").string());
  for (size_t i = 0; i + 1 < names.size(); ++i) EXPECT_EQ(m.Texture(int(i)), "") << names[i];
  EXPECT_EQ(m.Texture(int(names.size()) - 1), "fine.png");  // refused sizes take no budget
}

TEST(Textures3DS, LargeTexturesAreReducedAndTheirPixelsCountAgainstOneBudget) {
  TScratch t;
  t.Write("square.png", HalvesPng(8192, 8192));  // the largest accepted, all the budget
  t.Write("dot.png", Saved("png", 1, 1, LeftRedRightBlue));
  t.Write("wide.png", HalvesPng(8192, 4096));
  t.Write("tall.png", HalvesPng(4096, 8192));
  t.Write("odd.png", HalvesPng(3001, 7));
  {
    TImported m({"square.png", "dot.png"}, (t.dir / "model.3ds").string());
    EXPECT_EQ(m.Texture(1), "");  // past 64 Mpixels
    const TdxBitmap* b = m.Item("square.png");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Width(), 2048);
    ASSERT_EQ(b->Height(), 2048);
    EXPECT_EQ(b->Scanline(0)[0], kRed);
    EXPECT_EQ(b->Scanline(2047)[1023], kRed);
    EXPECT_EQ(b->Scanline(2047)[1024], kBlue);
  }
  {
    // Two halves of the budget fill it exactly; the next texture has none left.
    TImported m({"wide.png", "tall.png", "odd.png", "dot.png"}, (t.dir / "model.3ds").string());
    const struct {
      std::string name;
      int width, height;
    } kept[] = {{"wide.png", 2048, 1024}, {"tall.png", 1024, 2048}};
    for (const auto& k : kept) {
      SCOPED_TRACE(k.name);
      const TdxBitmap* b = m.Item(k.name);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->Width(), k.width);
      EXPECT_EQ(b->Height(), k.height);
    }
    EXPECT_EQ(m.Texture(2), "");
    EXPECT_EQ(m.Texture(3), "");
  }
  {
    // Columns of one pixel, black and white: halved, they must average to grey, not fall on
    // one colour.
    TBytes stripes;
    for (int x = 0; x < 4096; ++x) stripes.insert(stripes.end(), 3, uint8_t(x % 2 ? 255 : 0));
    t.Write("stripes.png", PngRows(4096, 8, stripes));
    TImported m({"odd.png", "stripes.png"}, (t.dir / "model.3ds").string());
    const TdxBitmap* b = m.Item("odd.png");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 2048);  // 7 * 2048 / 3001 = 4.78: the aspect kept, rounded
    EXPECT_EQ(b->Height(), 5);
    const TdxBitmap* s = m.Item("stripes.png");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Width(), 2048);
    for (int x : {0, 1, 1000, 2047}) EXPECT_NEAR(int(s->Scanline(2)[x] & 0xFF), 128, 8) << x;
  }
}

// The meshes and the textures share one memory budget: the textures keep what the meshes
// leave of it, counted in pixels as kept. With room for the meshes and two textures exactly
// the first two are kept; with a byte less, one; with room for the meshes alone, none. The
// meshes are built whatever the budget.
TEST(Textures3DS, TheTexturesKeepWhatMemoryTheMeshesLeave) {
  TScratch t;
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    names.push_back("t" + std::to_string(i) + ".png");
    t.Write(names.back(), Saved("png", 4, 4, LeftRedRightBlue));
  }
  const std::string model = (t.dir / "model.3ds").string();
  TSceneSize size;  // what the budget is charged for the meshes: as built
  {
    TImported m(names, model);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(m.Texture(i), names[size_t(i)]);
      const TdxMesh& mesh = dynamic_cast<const TdxMesh&>(m.target.Child(i));
      size.Vertices += mesh.Data.Vertices.size();
      size.Triangles += mesh.Data.Indices.size() / 3;
    }
  }
  const auto meshes = int64_t(size.Vertices) * kVertexMemoryBytes + int64_t(size.Triangles) * kTriangleMemoryBytes;
  const int64_t texture = 4 * 4 * kTexturePixelMemoryBytes;
  const struct {
    int64_t memory;
    int textured;
  } cases[] = {{meshes + 2 * texture, 2}, {meshes + 2 * texture - 1, 1}, {meshes, 0}, {meshes / 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    TSceneLimits limits = kSceneLimits;
    limits.MemoryBytes = c.memory;
    const TLimitsForTest set(limits);
    TImported m(names, model);
    ASSERT_EQ(m.target.ChildCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Texture(i), i < c.textured ? names[size_t(i)] : "") << i;
    EXPECT_EQ(m.bitmaps.Bitmaps.Count(), c.textured);
  }
  // A texture larger than what is left is passed over; a smaller one after it is still kept.
  t.Write("big.png", Saved("png", 8, 8, LeftRedRightBlue));
  TSceneLimits limits = kSceneLimits;
  limits.MemoryBytes = meshes / 2 + texture;  // two squares and one small texture
  const TLimitsForTest set(limits);
  TImported m({"big.png", names[0]}, model);
  ASSERT_EQ(m.target.ChildCount(), 2);
  EXPECT_EQ(m.Texture(0), "");
  EXPECT_EQ(m.Texture(1), names[0]);
  EXPECT_EQ(m.bitmaps.Bitmaps.Count(), 1);
}

TEST(Textures3DS, TheFilesOfOneImportAreBoundedInNumberAndBytes) {
  TScratch t;
  const TBytes png = Saved("png", 2, 2, LeftRedRightBlue);
  {
    std::vector<std::string> names;
    for (int i = 0; i <= TTextures::kMaxFiles; ++i) {
      names.push_back("n" + std::to_string(i) + ".png");
      t.Write(names.back(), png);
    }
    names.push_back("n0.png");  // one already read takes nothing more
    TImported m(names, (t.dir / "model.3ds").string());
    EXPECT_EQ(m.Texture(TTextures::kMaxFiles - 1), names[size_t(TTextures::kMaxFiles) - 1]);
    EXPECT_EQ(m.Texture(TTextures::kMaxFiles), "");
    EXPECT_EQ(m.Texture(TTextures::kMaxFiles + 1), "n0.png");
  }
  {
    // Files of 60 MiB (a small image, then a hole that the decoder passes over): four fit in
    // 256 MiB, the fifth does not.
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
      names.push_back("b" + std::to_string(i) + ".png");
      fs::resize_file(t.Write(names.back(), png), int64_t(60) << 20);
    }
    TImported m(names, (t.dir / "model.3ds").string());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Texture(i), names[size_t(i)]);
    EXPECT_EQ(m.Texture(4), "");
  }
}

TEST(Textures3DS, MeshesNamingOneTextureShareOnePixelBuffer) {
  TScratch t;
  t.Write("wood.png", Saved("png", 4, 2, LeftRedRightBlue));
  fs::create_symlink("wood.png", t.dir / "alias.png");
  TImported m({"wood.png", "wood.png", "alias.png", "./wood.png"}, (t.dir / "model.3ds").string());
  ASSERT_EQ(m.bitmaps.Bitmaps.Count(), 4);  // one item per mesh
  const uint64_t shared = m.bitmaps.Bitmaps[0].Bitmap.PixelsId();
  for (int i = 0; i < 4; ++i) {
    const TdxBitmapStream& item = m.bitmaps.Bitmaps[i];
    EXPECT_EQ(item.Name, m.Texture(i));
    EXPECT_EQ(std::as_const(item.Bitmap).PixelsId(), shared) << i;  // the same file, decoded once
  }
  // A write reaches only the bitmap written to.
  m.bitmaps.Bitmaps[1].Bitmap.Scanline(0)[0] = kBlue;
  EXPECT_NE(m.bitmaps.Bitmaps[1].Bitmap.PixelsId(), shared);
  EXPECT_EQ(std::as_const(m.bitmaps.Bitmaps[0].Bitmap).Scanline(0)[0], kRed);
  EXPECT_EQ(std::as_const(m.bitmaps.Bitmaps[2].Bitmap).Scanline(0)[0], kRed);
}

TEST(Textures3DS, OnlyRegularFilesWhoseRealPathIsInsideTheModelsFolderAreRead) {
  TScratch t;
  const TBytes png = Saved("png", 2, 2, LeftRedRightBlue);
  t.Write("wood.png", png);
  t.Write("sub/stone.png", png);
  const std::string outside = (t.root / "outside.png").string();
  std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  fs::create_directories(t.root / "elsewhere");
  fs::copy_file(outside, t.root / "elsewhere" / "x.png");
  fs::create_directories(t.root / "model2");  // a sibling whose name starts with the folder's
  fs::copy_file(outside, t.root / "model2" / "x.png");
  fs::create_symlink("wood.png", t.dir / "link.png");                  // inside: kept
  fs::create_symlink("sub", t.dir / "linked sub");                     // inside: kept
  fs::create_symlink(t.dir / "sub" / "stone.png", t.dir / "abs.png");  // absolute, inside: kept
  fs::create_symlink(outside, t.dir / "out.png");
  fs::create_symlink("../outside.png", t.dir / "up.png");
  fs::create_symlink(t.root / "elsewhere", t.dir / "away");
  fs::create_symlink(t.root / "model2", t.dir / "twin");
  fs::create_symlink("/proc/self/environ", t.dir / "environ.png");
  fs::create_symlink("missing.png", t.dir / "dangling.png");
  ASSERT_EQ(::mkfifo((t.dir / "fifo.png").c_str(), 0600), 0);
  fs::create_directories(t.dir / "folder.png");
  t.Write("huge.png", png);
  fs::resize_file(t.dir / "huge.png", (int64_t(64) << 20) + 1);  // sparse
  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {"wood.png", true},           {"link.png", true},
      {"linked sub/stone.png", true}, {"abs.png", true},
      {"sub/stone.png", true},      {"out.png", false},
      {"up.png", false},            {"away/x.png", false},
      {"twin/x.png", false},        {"environ.png", false},
      {"dangling.png", false},
      {"fifo.png", false},          {"folder.png", false},
      {"huge.png", false},          {"../outside.png", false},
      {outside, false},             {"sub/../wood.png", false},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  // The folder reached through a link of its own is the same folder.
  fs::create_symlink(t.dir, t.root / "model link");
  for (const fs::path& model : {t.dir / "model.3ds", t.root / "model link" / "model.3ds"}) {
    SCOPED_TRACE(model);
    TImported m(names, model.string());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(m.Texture(int(i)), cases[i].found ? names[i] : "") << names[i];
  }
}

// Sets an environment variable for the decoder processes a test starts.
struct TScopedEnv {
  TScopedEnv(const char* name, const std::string& value) : name(name) { ::setenv(name, value.c_str(), 1); }
  ~TScopedEnv() { ::unsetenv(name); }
  const char* name;
};

TEST(Textures3DS, ADecoderThatFailsCostsOnlyItsTextureAndItsShareOfTime) {
  // The decoder program crashes on a file of one size and stalls on a file of another.
  TScratch t;
  const TBytes good = Saved("png", 2, 2, LeftRedRightBlue), crash = Saved("png", 3, 3, LeftRedRightBlue),
               stall = Saved("png", 4, 4, LeftRedRightBlue);
  const TScopedEnv crashes("PICTORRA_DECODER_CRASH_BYTES", std::to_string(crash.size()));
  const TScopedEnv stalls("PICTORRA_DECODER_STALL_BYTES", std::to_string(stall.size()));
  const struct {
    std::string name;
    const TBytes& bytes;
    bool textured;
  } cases[] = {
      {"crash.png", crash, false},
      {"a.png", good, true},  // by a new decoder
      {"stall.png", stall, false},
      {"b.png", good, true},
      // The second stall takes the rest of the import's time: no texture after it is decoded.
      {"stall again.png", stall, false},
      {"c.png", good, false},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back((t.Write(c.name, c.bytes), c.name));
  TImported m(names, (t.dir / "model.3ds").string());
  ASSERT_EQ(m.target.ChildCount(), int(names.size()));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(m.Texture(int(i)), cases[i].textured ? names[i] : "") << names[i];
  static_assert(2 * TTextureDecoder::kTextureSeconds >= TTextureDecoder::kImportSeconds);
}

TEST(Textures3DS, TexturePathRefusesEscapes) {
  EXPECT_EQ(TexturePath("/m/model.3ds", "a.png"), "/m/a.png");
  EXPECT_EQ(TexturePath("model.3ds", "a.png"), "a.png");
  EXPECT_EQ(TexturePath("/m/model.3ds", "x/..y.png"), "/m/x/..y.png");
  for (const char* bad : {"", "/etc/passwd", "..", "../a.png", "a/../../b.png", "a/.."})
    EXPECT_EQ(TexturePath("/m/model.3ds", bad), "") << bad;
}

}  // namespace
}  // namespace pictorra
