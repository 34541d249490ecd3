#pragma once
// A folder of small textures for the import fuzz targets, made once at start-up and removed
// at exit: a valid and a cut-short file of each raster format textures come in, files whose
// name and content disagree, and the entries a hostile folder may hold (links out of the
// folder, to devices and to /proc, a FIFO, a folder with an image's name).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/image_filter.h"

namespace pictorra::fuzz {

// The size of the one image outside the folder: a decoded texture of this size came from
// outside.
inline constexpr int kOutsideWidth = 7, kOutsideHeight = 5;

namespace detail {

inline std::vector<uint8_t> Encoded(int width, int height, const char* format) {
  TvxBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.Scanline(y)[x] = x == 0 && y == 0 ? 0x80402010 : 0xFF000000 | (x * 0x5000 + y * 0x50);
  TMemoryStream out;
  TvxFilterGtk().SaveToStream(out, bitmap, format);
  return out.Bytes();
}

// Uncompressed true colour: 32-bit with alpha rows from the top, or 24-bit rows from the
// bottom.
inline std::vector<uint8_t> Tga(int width, int height, bool alpha) {
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;  // true colour, not run-length coded
  b[12] = uint8_t(width), b[13] = uint8_t(width >> 8), b[14] = uint8_t(height), b[15] = uint8_t(height >> 8);
  b[16] = alpha ? 32 : 24;
  b[17] = alpha ? 0x28 : 0x00;  // 8 alpha bits, rows from the top
  for (int i = 0; i < width * height; ++i) {
    b.insert(b.end(), {uint8_t(i * 40), uint8_t(i * 20), uint8_t(255 - i * 10)});
    if (alpha) b.push_back(i == 0 ? 0 : 255);
  }
  return b;
}

// A 3 x 2 GIF of four colours, the last transparent. The codes stay 3 bits wide because a
// clear code follows every second pixel, so no LZW table is needed to write it.
inline std::vector<uint8_t> Gif() {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0,
                            255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
                            0x21, 0xF9, 4, 1, 0, 0, 3, 0,
                            0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2};
  const int clear = 4, end = 5, pixels[] = {0, 1, 2, 3, 1, 0};
  std::vector<int> codes;
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) codes.push_back(clear);
    codes.push_back(pixels[i]);
  }
  codes.push_back(end);
  std::vector<uint8_t> data;
  uint32_t bits = 0, count = 0;
  for (int c : codes) {
    bits |= uint32_t(c) << count;
    for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(uint8_t(bits));
  }
  if (count > 0) data.push_back(uint8_t(bits));
  b.push_back(uint8_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), {0, 0x3B});
  return b;
}

inline void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> Half(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

struct TFolder {
  std::string root, model;
  std::vector<std::string> names;

  TFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pictorra-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    const std::string dir = root + "/model/", outside = root + "/outside/";
    std::filesystem::create_directories(dir + "sub");
    std::filesystem::create_directories(dir + "dir.png");
    std::filesystem::create_directories(outside);
    model = dir + "model.3ds";

    const struct {
      const char* name;
      std::vector<uint8_t> bytes;
    } files[] = {
        {"t.png", Encoded(3, 2, "png")},   {"t.jpg", Encoded(3, 2, "jpeg")},
        {"t.bmp", Encoded(3, 2, "bmp")},   {"t.tif", Encoded(3, 2, "tiff")},
        {"t.tga", Tga(3, 2, true)},        {"b.tga", Tga(5, 3, false)},
        {"t.gif", Gif()},                  {"one.png", Encoded(1, 1, "png")},
        {"wide.jpg", Encoded(300, 1, "jpeg")},
        {"sub/t.png", Encoded(2, 2, "png")},
        {"png.jpg", Encoded(3, 2, "png")},  // content and name disagree
        {"bad.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"empty.png", {}},
        {"v.svg", [] {
           const std::string s =
               "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>";
           return std::vector<uint8_t>(s.begin(), s.end());
         }()},
    };
    for (const auto& f : files) {
      Write(dir + f.name, f.bytes);
      names.push_back(f.name);
      const std::string name = f.name;
      if (name.starts_with("t.")) {
        Write(dir + "cut" + name.substr(1), Half(f.bytes));
        names.push_back("cut" + name.substr(1));
      }
    }
    Write(outside + "bait.png", Encoded(kOutsideWidth, kOutsideHeight, "png"));
    const struct {
      const char *name, *target;
    } links[] = {
        {"link.png", "../outside/bait.png"}, {"out", "../outside"},
        {"zero.png", "/dev/zero"},           {"env.png", "/proc/self/environ"},
        {"loop.png", "loop.png"},
    };
    for (const auto& l : links) {
      if (::symlink(l.target, (dir + l.name).c_str()) != 0) std::abort();
      if (std::string(l.name) != "out") names.push_back(l.name);
    }
    if (::mkfifo((dir + "fifo.png").c_str(), 0600) != 0) std::abort();
    for (const char* name : {"fifo.png", "dir.png", "out/bait.png", "../outside/bait.png", "missing.png", "T.PNG",
                             "./t.png", "sub//t.png", "sub/../t.png", "/etc/hostname", "sub/", ""})
      names.push_back(name);
  }
  ~TFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace detail

// The folder, made on first use. Model is a model file's name in it (the file itself is
// never written); Names are the texture names worth naming, each a file or entry above or
// a name the import must refuse.
inline const detail::TFolder& TextureFolder() {
  static const detail::TFolder folder;
  return folder;
}

}  // namespace pictorra::fuzz
