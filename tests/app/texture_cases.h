#pragma once
// Hostile textures for the pipeline driver: a model of white squares whose materials name
// red texture files, written with the textures beside it at run time. Each case says whether
// the icons must show the texture (red) on all squares, some or none.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/hostile_cases.h"
#include "tests/fixtures/texture_fixtures.h"

namespace pictorra::texture_cases {

using namespace texture_fixtures;

enum class TTextured {
  All,   // the icons show the texture on every square
  Some,  // on some squares
  None,  // on none
};

struct TTextureCase {
  std::string Name;  // the model's file name
  std::function<void(const std::string& modelPath)> Make;
  TTextured Textured;
};

inline void WriteBytes(const std::filesystem::path& path, const TBytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Meshes squares naming the texture files given, each made by its function.
inline std::function<void(const std::string&)> Model(std::vector<std::string> names,
                                                      std::vector<std::pair<std::string, std::function<TBytes()>>> files) {
  return [names, files](const std::string& modelPath) {
    const std::filesystem::path dir = std::filesystem::path(modelPath).parent_path();
    for (const auto& [name, make] : files) WriteBytes(dir / name, make());
    WriteBytes(modelPath, TexturedSquares3DS(names));
  };
}

inline std::vector<std::string> Repeat(const std::string& name, size_t count) {
  return std::vector<std::string>(count, name);
}

inline const std::vector<TTextureCase>& TextureCases() {
  static const std::vector<TTextureCase> cases = [] {
    std::vector<TTextureCase> c;
    c.push_back({"texture-gif-65535.3ds", Model({"t.png"}, {{"t.png", [] { return HugeGif(); }}}), TTextured::None});
    c.push_back({"texture-png-30000.3ds", Model({"t.png"}, {{"t.png", [] { return SolidPng(30000, 30000); }}}), TTextured::None});
    c.push_back(
        {"texture-jpeg-30000.3ds", Model({"t.jpg"}, {{"t.jpg", [] { return WithSize("jpeg", 30000, 30000); }}}), TTextured::None});
    c.push_back({"texture-png-8192-holding-2x2.3ds",
                 Model({"t.png"}, {{"t.png", [] { return RawPng(8192, 8192, false, 2 * 7); }}}), TTextured::None});
    c.push_back({"texture-png-8192.3ds", Model({"t.png"}, {{"t.png", [] { return SolidPng(8192, 8192); }}}), TTextured::All});
    {
      // Five of 16 Mpixels each: the fifth is past the budget.
      std::vector<std::string> names;
      std::vector<std::pair<std::string, std::function<TBytes()>>> files;
      for (int i = 0; i < 5; ++i) {
        names.push_back("t" + std::to_string(i) + ".png");
        files.push_back({names.back(), [] { return SolidPng(4096, 4096); }});
      }
      c.push_back({"texture-budget-5x4096.3ds", Model(names, files), TTextured::All});
    }
    c.push_back({"texture-svg-named-png.3ds", Model({"t.png"}, {{"t.png", [] { return Svg(); }}}), TTextured::None});
    c.push_back({"texture-shared-500x1024.3ds", Model(Repeat("t.png", 500), {{"t.png", [] { return SolidPng(1024, 1024); }}}),
                 TTextured::All});
    c.push_back(
        {"texture-shared-40x2048.3ds", Model(Repeat("t.png", 40), {{"t.png", [] { return SolidPng(2048, 2048); }}}), TTextured::All});
    c.push_back({"texture-link-environ.3ds",
                 [](const std::string& modelPath) {
                   const auto dir = std::filesystem::path(modelPath).parent_path();
                   std::filesystem::create_symlink("/proc/self/environ", dir / "t.png");
                   WriteBytes(modelPath, TexturedSquares3DS({"t.png"}));
                 },
                 TTextured::None});
    // Textures that make a decoder work or allocate far beyond their size, and damage that
    // looks whole.
    c.push_back({"texture-jpeg-8192-1000-scans.3ds",
                 Model({"t.jpg"}, {{"t.jpg", [] { return ProgressiveJpeg(8192, 8192, 1000); }}}), TTextured::None});
    c.push_back({"texture-gif-100000-frames.3ds", Model({"t.gif"}, {{"t.gif", [] { return GifOfFrames(100000); }}}),
                 TTextured::All});
    c.push_back({"texture-gif-clear-codes.3ds",
                 Model({"t.gif"}, {{"t.gif", [] { return GifOfClearCodes(8192, size_t(16) << 20); }}}), TTextured::None});
    c.push_back({"texture-gif-frame-off-screen.3ds", Model({"t.gif"}, {{"t.gif", [] { return GifFrameOffScreen(16384); }}}),
                 TTextured::None});
    c.push_back({"texture-png-text-999x8MB.3ds", Model({"t.png"}, {{"t.png", [] { return PngOfText(999, 7800000); }}}),
                 TTextured::None});
    c.push_back({"texture-tiff-100-tags.3ds", Model({"t.tif"}, {{"t.tif", [] { return TiffOfTags(100, size_t(32) << 20); }}}),
                 TTextured::None});
    c.push_back({"texture-jpeg-cut-with-end.3ds",
                 Model({"t.jpg"},
                       {{"t.jpg", [] { return JpegCutInItsScan(Saved("jpeg", 256, 256, [](int, int) { return 0xFFFF0000u; }), 0.1); }}}),
                 TTextured::None});
    c.push_back({"texture-bmp-offset-past-palette.3ds", Model({"t.bmp"}, {{"t.bmp", [] { return PalettedBmp(64, 64, 16); }}}),
                 TTextured::None});
    c.push_back({"texture-distinct-65535.3ds",
                 [](const std::string& modelPath) {
                   // A texture file of its own for every mesh: the first 1024 files are read.
                   const auto dir = std::filesystem::path(modelPath).parent_path();
                   const TBytes png = SolidPng(2, 2);
                   std::vector<std::string> names;
                   for (int i = 0; i < 65535; ++i) {
                     names.push_back("t" + std::to_string(i) + ".png");
                     WriteBytes(dir / names.back(), png);
                   }
                   WriteBytes(modelPath, TexturedSquares3DS(names));
                 },
                 TTextured::Some});
    // Geometry and textures that share one memory budget: meshes of random faces whose
    // materials name Textures red squares of Side pixels, "t<k>.png" beside the model.
    auto randomTextured = [](size_t meshes, size_t vertices, size_t faces, float side, int smooth, size_t textures,
                             int pixels) {
      return [=](const std::string& modelPath) {
        const std::filesystem::path dir = std::filesystem::path(modelPath).parent_path();
        const TBytes png = SolidPng(pixels, pixels);
        for (size_t k = 0; k < textures; ++k) WriteBytes(dir / ("t" + std::to_string(k) + ".png"), png);
        WriteBytes(modelPath, hostile::RandomFaces3DS(meshes, vertices, faces, side, true, smooth, textures));
      };
    };
    c.push_back({"textured-small-16x2048.3ds", randomTextured(16, 300, 1000, 1, 0, 16, 2048), TTextured::All});
    c.push_back({"textured-share-64x1024.3ds", randomTextured(64, 20000, 30000, 1, 0, 64, 1024), TTextured::Some});
    c.push_back({"textured-limits-16x2048.3ds", randomTextured(61, 60000, 65535, 0.87f, 46, 16, 2048), TTextured::None});
    return c;
  }();
  return cases;
}

}  // namespace pictorra::texture_cases
