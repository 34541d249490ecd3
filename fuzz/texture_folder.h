#pragma once
// A folder of small textures for the import fuzz targets, made once at start-up and removed
// at exit: a valid and a cut-short file of each raster format textures come in, headers of
// each that claim a huge image, files whose name and content disagree, images of formats
// that are no texture's, and the entries a hostile folder may hold (links out of the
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

#include "platform/dx/bitmap.h"
#include "platform/rtl/streams.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/image_filter.h"

namespace pictorra::fuzz {

namespace detail {

// Images that must never become textures, known by sizes no other image here has: the one
// outside the folder, and those of formats that are not taken (SVG, PPM).
inline constexpr struct {
  int width, height;
} kNeverTaken[] = {{7, 5}, {9, 4}, {6, 1}};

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

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v, bool big) {
  b.at(at + (big ? 1 : 0)) = uint8_t(v), b.at(at + (big ? 0 : 1)) = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool big) {
  for (size_t i = 0; i < 4; ++i) b.at(at + (big ? 3 - i : i)) = uint8_t(v >> (8 * i));
}
inline uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }

inline uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// A small image whose header claims Width x Height: what a decoder learns before it reads
// a pixel. The pixel data is that of the small image, so a decoder that went on would fail.
inline std::vector<uint8_t> Claiming(const char* format, uint32_t width, uint32_t height) {
  const std::string f = format;
  std::vector<uint8_t> b = f == "gif" ? Gif() : f == "tga" ? Tga(1, 1, true) : Encoded(2, 2, format);
  if (f == "png") {  // IHDR, then its CRC
    Put32(b, 16, width, true), Put32(b, 20, height, true);
    Put32(b, 29, Crc32(&b[12], 17), true);
  } else if (f == "jpeg") {  // the frame header
    for (size_t i = 2; i + 9 < b.size(); ++i)
      if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
        Put16(b, i + 5, height, true), Put16(b, i + 7, width, true);
        break;
      }
  } else if (f == "bmp") {
    Put32(b, 18, width, false), Put32(b, 22, height, false);
  } else if (f == "gif") {  // the screen and the image
    Put16(b, 6, width, false), Put16(b, 8, height, false);
    Put16(b, 38, width, false), Put16(b, 40, height, false);
  } else if (f == "tga") {
    Put16(b, 12, width, false), Put16(b, 14, height, false);
  } else if (f == "tiff" && b.size() > 8 && b[0] == 'I') {  // ImageWidth and ImageLength
    const size_t ifd = Get16(b, 4) | Get16(b, 6) << 16;
    for (size_t i = 0, n = Get16(b, ifd); i < n; ++i) {
      const size_t entry = ifd + 2 + 12 * i;
      const uint32_t tag = Get16(b, entry), value = tag == 256 ? width : height;
      if (tag != 256 && tag != 257) continue;
      if (Get16(b, entry + 2) == 3)
        Put16(b, entry + 8, value, false);
      else
        Put32(b, entry + 8, value, false);
    }
  }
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
        {"big.png", Encoded(3000, 20, "png")},  // reduced when decoded
        {"huge.png", Claiming("png", 30000, 30000)},
        {"huge.jpg", Claiming("jpeg", 30000, 30000)},
        {"huge.bmp", Claiming("bmp", 30000, 30000)},
        {"huge.gif", Claiming("gif", 65535, 65535)},
        {"huge.tga", Claiming("tga", 65535, 65535)},
        {"huge.tif", Claiming("tiff", 30000, 30000)},
        {"side.png", Claiming("png", 8193, 1)},
        {"edge.png", Claiming("png", 8192, 8192)},
        {"p.png", [] {  // a PPM named like a PNG
           std::vector<uint8_t> b = {'P', '6', '\n', '6', ' ', '1', '\n', '2', '5', '5', '\n'};
           b.resize(b.size() + 18, 0x80);
           return b;
         }()},
        {"v.svg", [] {
           const std::string s =
               "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='4'><rect width='9' height='4'/></svg>";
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
    Write(outside + "bait.png", Encoded(kNeverTaken[0].width, kNeverTaken[0].height, "png"));
    const struct {
      const char *name, *target;
    } links[] = {
        {"link.png", "../outside/bait.png"}, {"out", "../outside"},
        {"zero.png", "/dev/zero"},           {"env.png", "/proc/self/environ"},
        {"loop.png", "loop.png"},
        {"alias.png", "t.png"},              {"in", "sub"},  // links that stay inside
    };
    for (const auto& l : links) {
      if (::symlink(l.target, (dir + l.name).c_str()) != 0) std::abort();
      if (std::string(l.name).find('.') != std::string::npos) names.push_back(l.name);
    }
    if (::mkfifo((dir + "fifo.png").c_str(), 0600) != 0) std::abort();
    for (const char* name : {"fifo.png", "dir.png", "out/bait.png", "in/t.png", "../outside/bait.png", "missing.png",
                             "T.PNG", "./t.png", "sub//t.png", "sub/../t.png", "/etc/hostname", "sub/", ""})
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

// Aborts unless every texture of List is one the import may take: from inside the folder,
// of a raster format, at most 2048 on each side.
inline void CheckTextures(const TdxBitmapList& list) {
  for (int i = 0; i < list.Bitmaps.Count(); ++i) {
    const TdxBitmap& b = list.Bitmaps[i].Bitmap;
    if (b.IsEmpty() || b.Width() > 2048 || b.Height() > 2048) std::abort();
    for (const auto& never : detail::kNeverTaken)
      if (b.Width() == never.width && b.Height() == never.height) std::abort();
  }
}

}  // namespace pictorra::fuzz
