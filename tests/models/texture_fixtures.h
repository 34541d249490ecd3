#pragma once
// Texture files for tests and benchmarks: small images of each raster format gdk-pixbuf
// reads, the same with a header that claims a huge size, large PNGs written in a moment
// (every row alike, so one compressed row is repeated), images built to make a decoder work
// or allocate far beyond their size, damaged images that look whole, images of formats that
// textures must not come in, and a 3D Studio model whose meshes name textures.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/models/fixture3ds.h"

namespace pictorra::texture_fixtures {

using TBytes = std::vector<uint8_t>;

inline void Put16LE(TBytes& b, size_t at, uint32_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}
inline void Put32LE(TBytes& b, size_t at, uint32_t v) {
  Put16LE(b, at, v & 0xFFFF);
  Put16LE(b, at + 2, v >> 16);
}
inline void Append32BE(TBytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// An RGBA image whose pixel (x, y) is Pixel(x, y) as 0xAARRGGBB, straight alpha.
template <class F>
GdkPixbuf* NewPixbuf(int width, int height, F pixel) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (!p) throw std::runtime_error("no pixbuf");
  guchar* px = gdk_pixbuf_get_pixels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      guchar* q = px + size_t(y) * size_t(stride) + size_t(x) * 4;
      q[0] = uint8_t(c >> 16), q[1] = uint8_t(c >> 8), q[2] = uint8_t(c), q[3] = uint8_t(c >> 24);
    }
  return p;
}

// The image saved by gdk-pixbuf as Type ("png", "jpeg", "bmp", "tiff", "ico").
template <class F>
TBytes Saved(const char* type, int width, int height, F pixel) {
  GdkPixbuf* p = NewPixbuf(width, height, pixel);
  GdkPixbuf* saved = p;
  if (std::strcmp(type, "jpeg") == 0 || std::strcmp(type, "bmp") == 0) {
    saved = gdk_pixbuf_composite_color_simple(p, width, height, GDK_INTERP_NEAREST, 255, 1, 0, 0);
    g_object_unref(p);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  const gboolean ok = gdk_pixbuf_save_to_buffer(saved, &buffer, &size, type, nullptr, nullptr);
  g_object_unref(saved);
  if (!ok) throw std::runtime_error(std::string("cannot save ") + type);
  TBytes bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// An uncompressed 32-bit Targa image, top row first.
template <class F>
TBytes Tga(int width, int height, F pixel) {
  TBytes b(18, 0);
  b[2] = 2;  // true colour
  Put16LE(b, 12, uint32_t(width));
  Put16LE(b, 14, uint32_t(height));
  b[16] = 32;
  b[17] = 0x28;  // top-left origin, 8 alpha bits
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    }
  return b;
}

// A GIF of the four colours given, Index(x, y) choosing one for each pixel. The codes stay
// three bits wide: a clear code comes before every second pixel.
template <class F>
TBytes Gif(int width, int height, const uint32_t (&colours)[4], F index) {
  TBytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x81, 0, 0};
  Put16LE(b, 6, uint32_t(width));
  Put16LE(b, 8, uint32_t(height));
  for (uint32_t c : colours) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Put16LE(b, b.size() - 5, uint32_t(width));
  Put16LE(b, b.size() - 3, uint32_t(height));
  std::vector<uint8_t> codes;
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      codes.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (n++ % 2 == 0) emit(4);
      emit(uint32_t(index(x, y)) & 3);
    }
  emit(5);
  if (bits > 0) codes.push_back(uint8_t(acc));
  b.push_back(2);  // minimum code size
  for (size_t i = 0; i < codes.size(); i += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), codes.begin() + long(i), codes.begin() + long(i + n));
  }
  b.insert(b.end(), {0, 0x3B});
  return b;
}

// A GIF of a few bytes whose screen and image are Width x Height, in one colour.
inline TBytes HugeGif(int width = 65535, int height = 65535, uint32_t colour = 0xFFFF0000) {
  const uint32_t colours[4] = {colour, colour, colour, colour};
  TBytes b = Gif(1, 1, colours, [](int, int) { return 0; });
  Put16LE(b, 6, uint32_t(width));
  Put16LE(b, 8, uint32_t(height));
  Put16LE(b, 13 + 12 + 5, uint32_t(width));
  Put16LE(b, 13 + 12 + 7, uint32_t(height));
  return b;
}

// An RGB PNG whose rows all hold Row (3 bytes a pixel). Each group of rows is compressed
// with a full flush, which leaves the compressor as it started, so one group's bytes
// stand for all of them: a 30000 x 30000 image is written in a moment.
inline TBytes PngRows(int width, int height, const TBytes& row) {
  if (row.size() != size_t(width) * 3) throw std::logic_error("row size");
  TBytes raw;
  constexpr int kGroup = 16;
  const int group = std::min(kGroup, height);
  for (int i = 0; i < group; ++i) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), row.begin(), row.end());
  }
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  auto compress = [&](const TBytes& in, size_t length, int flush) {
    TBytes out(deflateBound(&z, uLong(length)) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(length);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  const TBytes groupBytes = compress(raw, raw.size(), Z_FULL_FLUSH);
  const int groups = height / group, rest = height % group;
  const TBytes tail = compress(raw, size_t(rest) * (row.size() + 1), Z_FINISH);
  deflateEnd(&z);
  // The zlib stream's checksum, of every row.
  const uLong groupSum = adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()));
  uLong sum = adler32(0, nullptr, 0);
  for (int i = 0; i < groups; ++i) sum = adler32_combine(sum, groupSum, z_off_t(raw.size()));
  sum = adler32_combine(sum, adler32(adler32(0, nullptr, 0), raw.data(), uInt(size_t(rest) * (row.size() + 1))),
                        z_off_t(size_t(rest) * (row.size() + 1)));

  TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&png](const char* type, const uint8_t* data, size_t size) {
    Append32BE(png, uint32_t(size));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    Append32BE(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
  };
  TBytes ihdr;
  Append32BE(ihdr, uint32_t(width));
  Append32BE(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk("IHDR", ihdr.data(), ihdr.size());
  TBytes idat = {0x78, 0xDA};
  auto flushIdat = [&](bool always) {
    if (idat.size() >= (1u << 20) || (always && !idat.empty())) {
      chunk("IDAT", idat.data(), idat.size());
      idat.clear();
    }
  };
  for (int i = 0; i < groups; ++i) {
    idat.insert(idat.end(), groupBytes.begin(), groupBytes.end());
    flushIdat(false);
  }
  idat.insert(idat.end(), tail.begin(), tail.end());
  Append32BE(idat, uint32_t(sum));
  flushIdat(true);
  chunk("IEND", nullptr, 0);
  return png;
}

// A PNG of Width x Height, left half red and right half blue (opaque).
inline TBytes HalvesPng(int width, int height) {
  TBytes row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {uint8_t(x < width / 2 ? 255 : 0), 0, uint8_t(x < width / 2 ? 0 : 255)});
  return PngRows(width, height, row);
}

// A PNG of Width x Height in one opaque colour.
inline TBytes SolidPng(int width, int height, uint32_t colour = 0xFFFF0000) {
  TBytes row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
  return PngRows(width, height, row);
}

// Small red images whose header then claims Width x Height (the pixel data stays small;
// the PNG holds all its rows).
inline TBytes WithSize(const char* type, int width, int height) {
  auto red = [](int, int) { return 0xFFFF0000u; };
  const std::string t = type;
  if (t == "jpeg") {
    TBytes b = Saved("jpeg", 16, 16, red);
    for (size_t i = 2; i + 9 < b.size(); ++i)
      if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
        b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
        b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
        return b;
      }
    throw std::logic_error("no frame header");
  }
  if (t == "bmp") {
    TBytes b = Saved("bmp", 4, 4, red);
    Put32LE(b, 18, uint32_t(width));
    Put32LE(b, 22, uint32_t(height));
    return b;
  }
  if (t == "tiff") {
    TBytes b = Saved("tiff", 4, 4, red);
    if (b[0] != 'I') throw std::logic_error("big-endian TIFF");
    const size_t ifd = b[4] | b[5] << 8 | b[6] << 16 | size_t(b[7]) << 24;
    const size_t count = b[ifd] | b[ifd + 1] << 8;
    for (size_t e = ifd + 2; e < ifd + 2 + count * 12; e += 12) {
      const int tag = b[e] | b[e + 1] << 8, kind = b[e + 2] | b[e + 3] << 8;
      if (tag != 256 && tag != 257) continue;
      const uint32_t v = uint32_t(tag == 256 ? width : height);
      if (kind == 3) {
        Put16LE(b, e + 8, v);
      } else {
        Put32LE(b, e + 8, v);
      }
    }
    return b;
  }
  if (t == "tga") {
    TBytes b = Tga(2, 2, red);
    Put16LE(b, 12, uint32_t(width));
    Put16LE(b, 14, uint32_t(height));
    return b;
  }
  if (t == "gif") return HugeGif(width, height);
  if (t == "png") return SolidPng(width, height);
  throw std::logic_error("no such type");
}

// A PNG of 8-bit RGB whose compressed data holds Raw bytes (zeros: rows without a filter,
// black), whatever the header's size and interlacing ask for.
inline TBytes RawPng(int width, int height, bool interlaced, size_t raw) {
  const TBytes zeros(raw, 0);
  uLongf size = compressBound(uLong(raw));
  TBytes data(size);
  if (compress(data.data(), &size, zeros.data(), uLong(raw)) != Z_OK) throw std::runtime_error("zlib");
  data.resize(size);
  TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&png](const char* type, const TBytes& body) {
    Append32BE(png, uint32_t(body.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    Append32BE(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
  };
  TBytes ihdr;
  Append32BE(ihdr, uint32_t(width));
  Append32BE(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
  chunk("IHDR", ihdr);
  chunk("IDAT", data);
  chunk("IEND", {});
  return png;
}

// The first Fraction of a file's bytes.
inline TBytes Cut(TBytes bytes, double fraction) {
  bytes.resize(size_t(double(bytes.size()) * fraction));
  return bytes;
}

// A GIF of Width x Height whose pixels are Index(x, y) of 16 greys, coded one pixel a code
// while the table grows as a decoder builds it: the codes widen from 5 bits to 12 and the
// table is cleared when full. Pixels (if not negative) is how many pixels are coded.
template <class F>
TBytes GrowingGif(int width, int height, F index, long pixels = -1) {
  TBytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x83, 0, 0};
  Put16LE(b, 6, uint32_t(width));
  Put16LE(b, 8, uint32_t(height));
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)});
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
  Put16LE(b, 13 + 48 + 5, uint32_t(width));
  Put16LE(b, 13 + 48 + 7, uint32_t(height));
  constexpr int kClear = 16;
  TBytes codes;
  uint32_t acc = 0;
  int bits = 0, size = 5, next = kClear + 2;
  bool first = true;
  auto emit = [&](int code) {
    acc |= uint32_t(code) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) codes.push_back(uint8_t(acc));
  };
  emit(kClear);
  if (pixels < 0) pixels = long(width) * height;
  for (long i = 0; i < pixels; ++i) {
    emit(index(int(i % width), int(i / width)) & 15);
    if (!first && ++next == 1 << size && size < 12) ++size;
    first = false;
    if (next == 4096) {
      emit(kClear);
      size = 5, next = kClear + 2, first = true;
    }
  }
  emit(kClear + 1);
  if (bits > 0) codes.push_back(uint8_t(acc));
  for (size_t i = 0; i < codes.size(); i += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), codes.begin() + long(i), codes.begin() + long(i + n));
  }
  b.insert(b.end(), {0, 0x3B});
  return b;
}

// Hostile and damaged images, each small to write and built to cost a decoder far more
// than its bytes suggest, or to be read differently by a decoder and a check.

// Bits written high first, as a JPEG scan holds them: a 0xFF byte is followed by a stuffed
// 0, and the last byte is padded with ones.
class TJpegBits {
 public:
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = acc_ << 1 | (bits >> i & 1);
      if (++n_ == 8) Byte();
    }
  }
  TBytes Done() {
    while (n_ != 0) Put(1, 1);
    return std::move(out_);
  }

 private:
  void Byte() {
    out_.push_back(uint8_t(acc_));
    if (uint8_t(acc_) == 0xFF) out_.push_back(0);
    acc_ = 0, n_ = 0;
  }
  TBytes out_;
  uint32_t acc_ = 0;
  int n_ = 0;
};

inline void AppendSegment(TBytes& b, uint8_t marker, const TBytes& body) {
  b.insert(b.end(), {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)});
  b.insert(b.end(), body.begin(), body.end());
}

// The Y, Cb and Cr of an opaque colour, as a JPEG encoder takes them.
inline std::array<double, 3> YCbCr(uint32_t colour) {
  const double r = colour >> 16 & 255, g = colour >> 8 & 255, b = colour & 255;
  return {0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
          128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
}

// The start of a JPEG of three components at full resolution with a quantiser of 1, up to
// its first scan: the frame header Marker, and a DC table that gives category 0 one bit and
// 1 to 11 five bits each. An AC table of the symbols given, four bits each, and a restart
// interval where one is given.
inline TBytes JpegHeader(uint8_t marker, int width, int height, const TBytes& acSymbols, int interval = 0) {
  TBytes b = {0xFF, 0xD8};
  TBytes dqt(65, 1);
  dqt[0] = 0;
  AppendSegment(b, 0xDB, dqt);
  AppendSegment(b, marker, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
  TBytes dht = {0x00, 1, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int s = 0; s <= 11; ++s) dht.push_back(uint8_t(s));
  dht.insert(dht.end(), {0x10, 0, 0, 0, uint8_t(acSymbols.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  dht.insert(dht.end(), acSymbols.begin(), acSymbols.end());
  AppendSegment(b, 0xC4, dht);
  if (interval > 0) AppendSegment(b, 0xDD, {uint8_t(interval >> 8), uint8_t(interval)});
  return b;
}

// A DC difference: its category's code, then its bits.
inline void PutDc(TJpegBits& out, int v) {
  int s = 0;
  while ((std::abs(v) >> s) != 0) ++s;
  if (s == 0) return out.Put(0, 1);
  out.Put(0x10 + uint32_t(s - 1), 5);
  out.Put(uint32_t(v < 0 ? v + (1 << s) - 1 : v), s);
}

inline void AppendScan(TBytes& b, std::initializer_list<uint8_t> components, uint8_t ss, uint8_t se, uint8_t ahal,
                       const TBytes& data) {
  TBytes sos = {uint8_t(components.size())};
  for (uint8_t c : components) sos.insert(sos.end(), {c, 0x00});
  sos.insert(sos.end(), {ss, se, ahal});
  AppendSegment(b, 0xDA, sos);
  b.insert(b.end(), data.begin(), data.end());
}

// A baseline JPEG of Width x Height in one colour, whose blocks end after their DC; with an
// Interval, the coded data restarts after every Interval MCUs, behind markers numbered from 0.
inline TBytes BaselineJpeg(int width, int height, int interval = 0, uint32_t colour = 0xFFFF0000) {
  const std::array<double, 3> ycc = YCbCr(colour);
  TBytes b = JpegHeader(0xC0, width, height, {0x00}, interval);
  AppendScan(b, {1, 2, 3}, 0, 63, 0, {});
  const long mcus = long((width + 7) / 8) * long((height + 7) / 8);
  TJpegBits out;
  for (long i = 0, restarts = 0; i < mcus; ++i) {
    const bool first = interval > 0 ? i % interval == 0 : i == 0;
    if (first && i > 0) {
      const TBytes part = out.Done();
      b.insert(b.end(), part.begin(), part.end());
      b.insert(b.end(), {0xFF, uint8_t(0xD0 + restarts++ % 8)});
      out = TJpegBits();
    }
    for (int c = 0; c < 3; ++c) {
      PutDc(out, first ? int(std::lround((ycc[size_t(c)] - 128) * 8)) : 0);
      out.Put(0, 4);  // end of block
    }
  }
  const TBytes part = out.Done();
  b.insert(b.end(), part.begin(), part.end());
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A progressive JPEG of Width x Height in one colour: an interleaved DC scan, then an AC
// scan of each component whose blocks all end at once, then the luminance AC scan again
// Repeats more times (a decoder takes each as one more pass over every block). With
// Refined, the DC and the AC bands are first sent without their lowest bit, which scans of
// their own then add.
inline TBytes ProgressiveJpeg(int width, int height, int repeats, uint32_t colour = 0xFFFF0000, bool refined = false) {
  const std::array<double, 3> ycc = YCbCr(colour);
  // AC: the end-of-band runs of 2^0 to 2^14 blocks.
  TBytes runs;
  for (int run = 0; run <= 14; ++run) runs.push_back(uint8_t(run << 4));
  TBytes b = JpegHeader(0xC2, width, height, runs);
  const int bits = refined ? 1 : 0;
  const long blocks = long((width + 7) / 8) * long((height + 7) / 8);
  {
    TJpegBits out;
    for (long i = 0; i < blocks; ++i)
      for (int c = 0; c < 3; ++c) PutDc(out, i == 0 ? int(std::lround((ycc[size_t(c)] - 128) * 8)) >> bits : 0);
    AppendScan(b, {1, 2, 3}, 0, 0, uint8_t(bits), out.Done());
  }
  TJpegBits ends;
  for (long left = blocks; left > 0;) {
    const long n = std::min(left, 32767L);
    int run = 0;
    while ((n >> (run + 1)) != 0) ++run;
    ends.Put(uint32_t(run), 4);
    ends.Put(uint32_t(n - (1L << run)), run);
    left -= n;
  }
  const TBytes acData = ends.Done();
  for (uint8_t c = 1; c <= 3; ++c) AppendScan(b, {c}, 1, 63, uint8_t(bits), acData);
  for (int i = 0; i < repeats; ++i) AppendScan(b, {1}, 1, 63, uint8_t(bits), acData);
  if (refined) {
    TJpegBits out;  // one bit a block
    for (long i = 0; i < blocks * 3; ++i) out.Put(0, 1);
    AppendScan(b, {1, 2, 3}, 0, 0, 0x10, out.Done());
    for (uint8_t c = 1; c <= 3; ++c) AppendScan(b, {c}, 1, 63, 0x10, acData);
  }
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A JPEG whose first scan is cut after Fraction of its coded data and then ended with an
// end-of-image marker, as if whole.
inline TBytes JpegCutInItsScan(const TBytes& jpeg, double fraction) {
  for (size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      const size_t data = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
      TBytes b(jpeg.begin(), jpeg.begin() + long(data + size_t(double(jpeg.size() - 2 - data) * fraction)));
      b.insert(b.end(), {0xFF, 0xD9});
      return b;
    }
  throw std::logic_error("no scan");
}

// LZW codes (minimum code size 2) for Pixels pixels of colour 0: each code's string one
// pixel longer than the last while the table grows, then the longest one again and again,
// so that a frame of 268 Mpixels takes some 100 KB.
inline TBytes RunOfColour0(uint64_t pixels) {
  TBytes out;
  uint32_t acc = 0;
  int n = 0, size = 3, next = 6, last = -1;
  auto emit = [&](int code) {
    acc |= uint32_t(code) << n;
    for (n += size; n >= 8; n -= 8, acc >>= 8) out.push_back(uint8_t(acc));
  };
  std::vector<uint32_t> length(4096, 1);
  emit(4);
  for (uint64_t left = pixels; left > 0;) {
    int code = 0;
    if (last >= 0 && next < 4096 && length[size_t(last)] + 1 <= left) {
      code = next;  // the entry this code makes: the last string and its first pixel
      length[size_t(next)] = length[size_t(last)] + 1;
    } else if (next == 4096 && length[4095] <= left) {
      code = 4095;
    }
    emit(code);
    if (last >= 0 && next < 4096) {
      if (code != next) length[size_t(next)] = length[size_t(last)] + 1;
      if (++next == 1 << size && size < 12) ++size;
    }
    left -= length[size_t(code)];
    last = code;
  }
  emit(5);
  if (n > 0) out.push_back(uint8_t(acc));
  return out;
}

inline void AppendSubBlocks(TBytes& b, const TBytes& data) {
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + n));
  }
  b.push_back(0);
}

// The screen of a GIF of four entries of one colour, and a frame on it of the codes given.
inline TBytes GifScreen(int width, int height, uint32_t colour = 0xFFFF0000) {
  TBytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x81, 0, 0};
  Put16LE(b, 6, uint32_t(width));
  Put16LE(b, 8, uint32_t(height));
  for (int i = 0; i < 4; ++i) b.insert(b.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
  return b;
}
inline void AppendGifFrame(TBytes& b, int width, int height, const TBytes& codes) {
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Put16LE(b, b.size() - 5, uint32_t(width));
  Put16LE(b, b.size() - 3, uint32_t(height));
  b.push_back(2);
  AppendSubBlocks(b, codes);
}

// A GIF of Frames frames of 1 x 1.
inline TBytes GifOfFrames(int frames) {
  TBytes b = GifScreen(1, 1);
  const TBytes codes = RunOfColour0(1);
  for (int i = 0; i < frames; ++i) AppendGifFrame(b, 1, 1, codes);
  b.push_back(0x3B);
  return b;
}

// A GIF whose one frame of 1 x 1, on a screen of Side x Side, codes its pixel and then
// Bytes of clear codes.
inline TBytes GifOfClearCodes(int side, size_t bytes) {
  TBytes codes;
  uint32_t acc = 0;
  int n = 0;
  auto emit = [&](uint32_t code) {
    acc |= code << n;
    for (n += 3; n >= 8; n -= 8, acc >>= 8) codes.push_back(uint8_t(acc));
  };
  emit(4);
  emit(0);
  while (codes.size() < bytes) emit(4);
  emit(5);
  if (n > 0) codes.push_back(uint8_t(acc));
  TBytes b = GifScreen(side, side);
  AppendGifFrame(b, 1, 1, codes);
  b.push_back(0x3B);
  return b;
}

// A GIF whose frame of Side x Side, all its pixels coded, lies on a screen of 1 x 1.
inline TBytes GifFrameOffScreen(int side) {
  TBytes b = GifScreen(1, 1);
  AppendGifFrame(b, side, side, RunOfColour0(uint64_t(side) * uint64_t(side)));
  b.push_back(0x3B);
  return b;
}

// A red PNG of 1 x 1 with Chunks compressed text chunks before its pixels, each of which
// inflates to Bytes.
inline TBytes PngOfText(int chunks, size_t bytes) {
  const TBytes png = Saved("png", 1, 1, [](int, int) { return 0xFFFF0000u; });
  const TBytes text(bytes, 'a');
  uLongf size = compressBound(uLong(bytes));
  TBytes packed(size);
  if (compress2(packed.data(), &size, text.data(), uLong(bytes), 9) != Z_OK) throw std::runtime_error("zlib");
  packed.resize(size);
  const std::string head = "zTXtComment";
  TBytes chunk;
  Append32BE(chunk, uint32_t(head.size() - 4 + 2 + packed.size()));
  chunk.insert(chunk.end(), head.begin(), head.end());
  chunk.insert(chunk.end(), {0, 0});  // the keyword's end, deflate
  chunk.insert(chunk.end(), packed.begin(), packed.end());
  Append32BE(chunk, uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
  TBytes b(png.begin(), png.begin() + 33);  // the signature and IHDR
  for (int i = 0; i < chunks; ++i) b.insert(b.end(), chunk.begin(), chunk.end());
  b.insert(b.end(), png.begin() + 33, png.end());
  return b;
}

// A red TIFF of 8 x 8 whose directory gains Tags tags of an unknown kind, all pointing at
// one block of Bytes.
inline TBytes TiffOfTags(int tags, size_t bytes) {
  TBytes b = Saved("tiff", 8, 8, [](int, int) { return 0xFFFF0000u; });
  if (b[0] != 'I') throw std::logic_error("big-endian TIFF");
  auto get16 = [&b](size_t at) { return uint32_t(b.at(at) | b.at(at + 1) << 8); };
  const size_t ifd = get16(4) | size_t(get16(6)) << 16;
  const size_t count = get16(ifd);
  const TBytes entries(b.begin() + long(ifd + 2), b.begin() + long(ifd + 2 + count * 12));
  if (b.size() % 2) b.push_back(0);
  const size_t block = b.size();
  b.resize(block + bytes + bytes % 2, 0);
  const size_t dir = b.size();
  b.resize(dir + 2 + (count + size_t(tags)) * 12 + 4, 0);
  Put16LE(b, dir, uint32_t(count + size_t(tags)));
  std::copy(entries.begin(), entries.end(), b.begin() + long(dir + 2));
  for (int i = 0; i < tags; ++i) {
    const size_t e = dir + 2 + (count + size_t(i)) * 12;
    Put16LE(b, e, uint32_t(60000 + i));
    Put16LE(b, e + 2, 7);  // undefined bytes
    Put32LE(b, e + 4, uint32_t(bytes));
    Put32LE(b, e + 8, uint32_t(block));
  }
  Put32LE(b, 4, uint32_t(dir));
  return b;
}

// An 8-bit BMP of Width x Height in palette entry 0 (red; entry 1 blue), whose pixel rows
// begin Gap bytes after its palette (a negative gap: inside it), the file's pixel offset
// saying so.
inline TBytes PalettedBmp(int width, int height, int gap) {
  TBytes b(54, 0);
  b[0] = 'B', b[1] = 'M';
  Put32LE(b, 14, 40);
  Put32LE(b, 18, uint32_t(width));
  Put32LE(b, 22, uint32_t(height));
  Put16LE(b, 26, 1);
  Put16LE(b, 28, 8);
  Put32LE(b, 46, 2);
  b.insert(b.end(), {0, 0, 255, 0, 255, 0, 0, 0});
  const size_t rows = size_t(std::max(0, int(b.size()) + gap));
  b.resize(rows + size_t((width + 3) / 4 * 4) * size_t(height), 0);
  Put32LE(b, 10, uint32_t(rows));
  Put32LE(b, 2, uint32_t(b.size()));
  return b;
}

// Red images that gdk-pixbuf reads but textures must not come in.
inline TBytes Svg() {
  const std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
      "<rect width=\"8\" height=\"8\" fill=\"#ff0000\"/></svg>";
  return TBytes(s.begin(), s.end());
}
inline TBytes Xpm() {
  const std::string s =
      "/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n\"a c #ff0000\",\n\"aa\",\n\"aa\"};\n";
  return TBytes(s.begin(), s.end());
}
inline TBytes Ico() {
  return Saved("ico", 16, 16, [](int, int) { return 0xFFFF0000u; });
}

// A model of one textured square per entry, in rows of a grid facing -Y, each mesh with a
// material of its own (white) naming Textures[i] (the same name may come again).
inline std::vector<uint8_t> TexturedSquares3DS(const std::vector<std::string>& textures) {
  size_t columns = 1;
  while (columns * columns < textures.size()) ++columns;
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      for (size_t i = 0; i < textures.size(); ++i)
        f.MatEntry("m" + std::to_string(i), [&] {
          f.Chunk(MAT_DIFFUSE, [&] { f.Color24(255, 255, 255); });
          f.Chunk(MAT_TEXMAP, [&] { f.TextChunk(MAT_MAPNAME, textures[i]); });
        });
      for (size_t i = 0; i < textures.size(); ++i) {
        const float x = float(i % columns), z = -float(i / columns);
        f.NamedObject("square" + std::to_string(i), [&] {
          f.Chunk(N_TRI_OBJECT, [&] {
            f.PointArray({{x, 0, z}, {x + 1, 0, z}, {x + 1, 0, z + 1}, {x, 0, z + 1}});
            f.TexVerts({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
            // Clockwise seen from -Y once the import reverses the corners.
            f.FaceArray({{0, 1, 2, 7}, {0, 2, 3, 7}}, [&] { f.MatGroup("m" + std::to_string(i), {0, 1}); });
          });
        });
      }
    });
  });
  return f.Bytes();
}

}  // namespace pictorra::texture_fixtures
