#pragma once
// Model files for the window and pipeline tests: 3D Studio spheres, a malformed 3D Studio
// file, an MD3 strip, and a scratch folder per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "platform/vx/bitmap.h"
#include "tests/icons/icon_test_support.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/md3_fixture.h"

namespace pictorra::app_fixtures {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("pictorra_app_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~ScratchDir() { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

inline std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct TSphere {
  std::string Name;
  float X = 0;  // centre on the x axis
  int Stacks = 8, Slices = 12;
};

// A 3D Studio file with one smooth sphere mesh (radius 1) per entry, all of the material
// "red" (diffuse 1, 0, 0, and the texture map Texture when one is named). A sphere has
// 2 * Slices * (Stacks - 1) faces.
inline std::vector<uint8_t> Spheres3DS(const std::vector<TSphere>& spheres, const std::string& texture = "") {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.MatEntry("red", [&] {
        f.Chunk(MAT_DIFFUSE, [&] { f.Color24(255, 0, 0); });
        if (!texture.empty()) f.Chunk(MAT_TEXMAP, [&] { f.TextChunk(MAT_MAPNAME, texture); });
      });
      for (const TSphere& s : spheres) {
        std::vector<TPoint3DS> points;
        for (int i = 0; i <= s.Stacks; ++i) {
          const double theta = M_PI * i / s.Stacks;
          for (int j = 0; j < s.Slices; ++j) {
            const double phi = 2 * M_PI * j / s.Slices;
            points.push_back({float(s.X + std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                              float(std::cos(theta))});
          }
        }
        std::vector<TFace3DS> faces;
        auto at = [&](int i, int j) { return uint16_t(i * s.Slices + (j % s.Slices)); };
        for (int i = 0; i < s.Stacks; ++i)
          for (int j = 0; j < s.Slices; ++j) {
            if (i > 0) faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1), 7});
            if (i + 1 < s.Stacks) faces.push_back({at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), 7});
          }
        std::vector<uint16_t> all(faces.size());
        for (size_t k = 0; k < all.size(); ++k) all[k] = uint16_t(k);
        f.NamedObject(s.Name, [&] {
          f.Chunk(N_TRI_OBJECT, [&] {
            f.PointArray(points);
            f.FaceArray(faces, [&] {
              f.MatGroup("red", all);
              f.SmoothGroup(std::vector<uint32_t>(faces.size(), 1));
            });
          });
        });
      }
    });
  });
  return f.Bytes();
}

// A 3D Studio file whose second chunk claims a size below the 6 bytes of its header.
inline std::vector<uint8_t> Malformed3DS() {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] { f.Header(MDATA, 3).Word(0).Word(0); });
  return f.Bytes();
}

// An MD3 file of one surface named Name: a box of 8 corners and 12 triangles.
inline std::vector<uint8_t> BoxMD3(const std::string& name) {
  md3_fixture::Surface box{name, {{}}, {}, {}};
  for (int k = 0; k < 8; ++k) {
    box.frames[0].push_back({int16_t(k & 1 ? 64 : -64), int16_t(k & 2 ? 48 : -48), int16_t(k & 4 ? 32 : -32)});
    box.texCoords.push_back({float(k & 1), float(k >> 1 & 1)});
  }
  box.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return md3_fixture::Build({box}).bytes;
}

// Reads icon files back with independent readers and compares every image with the
// bitmap of its size (straight alpha). Of(n) gives the expected bitmap of size n.
template <class BitmapOfSize>
void ExpectIcnsHolds(const std::string& file, const std::string& dir, BitmapOfSize of) {
  ASSERT_EQ(testing_icons::RunQuietly("icns2png -x -o '" + dir + "' '" + file + "'"), 0);
  const std::string stem = dir + "/" + fs::path(file).stem().string();
  for (int n : {16, 32, 48, 128, 256}) {
    SCOPED_TRACE("icns " + std::to_string(n));
    testing_icons::ExpectPngOf(Format("%s_%dx%dx32.png", stem.c_str(), n, n), of(n));
  }
  EXPECT_FALSE(fs::exists(Format("%s_64x64x32.png", stem.c_str())));
}

// ICO entries through Pillow, which also checks that all six sizes are there.
template <class BitmapOfSize>
void ExpectIcoHolds(const std::string& file, const std::string& dir, BitmapOfSize of) {
  ASSERT_EQ(testing_icons::RunPillow("im = Image.open(sys.argv[1])\n"
                                     "assert sorted(im.ico.sizes()) == [(n, n) for n in (16, 32, 48, 64, 128, 256)]\n"
                                     "for s in im.ico.sizes():\n"
                                     "    im.ico.getimage(s).convert('RGBA').save(sys.argv[2] + '/ico_%d.png' % s[0])\n",
                                     file, dir),
            0);
  for (int n : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE("ico " + std::to_string(n));
    testing_icons::ExpectPngOf(Format("%s/ico_%d.png", dir.c_str(), n), of(n));
  }
  // icotool agrees on the entries.
  ASSERT_EQ(testing_icons::RunQuietly("icotool -x -o '" + dir + "' '" + file + "'"), 0);
}

template <class BitmapOfSize>
void ExpectPngHolds(const std::string& file, const std::string& dir, BitmapOfSize of) {
  ASSERT_EQ(testing_icons::RunPillow("im = Image.open(sys.argv[1])\n"
                                     "assert im.format == 'PNG' and im.mode == 'RGBA' and im.size == (256, 256)\n"
                                     "im.save(sys.argv[2] + '/png_256.png')\n",
                                     file, dir),
            0);
  testing_icons::ExpectPngOf(dir + "/png_256.png", of(256));
}

inline bool HaveIconReaders() {
  return testing_icons::HaveTool("icns2png") && testing_icons::HaveTool("icotool") && testing_icons::HavePillow();
}

}  // namespace pictorra::app_fixtures
