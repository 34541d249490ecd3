#include "models/textures/texture_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "models/textures/image_whole.h"
#include "platform/rtl/byte_order.h"

namespace pictorra {

namespace {

// The decoder is fed this much at a time, each piece checked first, so that a refused size,
// a costly piece or a broken one stops it early.
constexpr size_t kPieceBytes = 16 * 1024;

struct TLoad {
  const char* Type;
  int64_t Budget;      // pixels this texture may take, as stored
  int64_t KeptBudget;  // and as kept
  int64_t Pixels = 0;
  bool Accepted = false, Refused = false;
};

// Runs in the decoder before any pixel is decoded. A size of 0 tells it to stop without
// allocating; a smaller one makes it reduce the image as it decodes.
void SizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  TLoad& load = *static_cast<TLoad*>(data);
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  const bool ours = name && std::strcmp(name, load.Type) == 0;
  g_free(name);
  const int64_t pixels = int64_t(width) * int64_t(height);
  // The size kept: the longer side brought down to kTextureKeptSide.
  int keptWidth = width, keptHeight = height;
  if (const int side = std::max(width, height); side > kTextureKeptSide) {
    const double s = double(kTextureKeptSide) / side;
    keptWidth = std::clamp(int(std::lround(width * s)), 1, kTextureKeptSide);
    keptHeight = std::clamp(int(std::lround(height * s)), 1, kTextureKeptSide);
  }
  // A decoder asking again gets the size of its first answer; the texture is dropped.
  if (load.Accepted || load.Refused || !ours || width <= 0 || height <= 0 || width > kTextureMaxSide ||
      height > kTextureMaxSide || pixels > load.Budget || int64_t(keptWidth) * keptHeight > load.KeptBudget) {
    load.Refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  load.Accepted = true;
  load.Pixels = pixels;
  if (keptWidth != width || keptHeight != height) gdk_pixbuf_loader_set_size(loader, keptWidth, keptHeight);
}

// The bytes a TIFF's directories say their tags hold. The decoder reads each tag's data
// into memory, whatever the tag, so tags that all point at one large block cost the block
// for each. In a file whose tags hold data of their own these add up to less than the file.
bool TiffTagsWithinFile(std::span<const uint8_t> b) {
  const bool big = b[0] == 'M';
  auto u16 = [&](uint64_t at) -> uint64_t { return big ? LoadBE<uint16_t>(&b[at]) : LoadLE<uint16_t>(&b[at]); };
  auto u32 = [&](uint64_t at) -> uint64_t { return big ? LoadBE<uint32_t>(&b[at]) : LoadLE<uint32_t>(&b[at]); };
  // Bytes a value of each field type takes, by type number.
  constexpr uint64_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  constexpr int kMaxDirectories = 64;  // a decoder reads the first, and may count the rest
  constexpr uint64_t kSlack = 1 << 20;
  uint64_t held = 0, directory = b.size() >= 8 ? u32(4) : 0;
  for (int n = 0; n < kMaxDirectories && directory != 0; ++n) {
    if (directory > b.size() || b.size() - directory < 2) break;
    const uint64_t entries = u16(directory);
    if (b.size() - directory - 2 < entries * 12 + 4) break;
    for (uint64_t e = directory + 2; e < directory + 2 + entries * 12; e += 12) {
      const uint64_t type = u16(e + 2), count = u32(e + 4);
      const uint64_t bytes = count * (type < std::size(kTypeBytes) ? kTypeBytes[type] : 0);
      if (bytes > 4) held += bytes;  // four bytes or fewer stand in the entry itself
    }
    directory = u32(directory + 2 + entries * 12);
  }
  return held <= b.size() + kSlack;
}

// The decoder's image as premultiplied words.
bool TakePixels(const GdkPixbuf* pixbuf, TDecodedTexture& out) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels < (alpha ? 4 : 3) || w <= 0 || h <= 0 || w > kTextureKeptSide || h > kTextureKeptSide)
    return false;
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  out.Width = w, out.Height = h;
  out.Words.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const guchar* p = src + size_t(y) * size_t(stride);
    uint32_t* row = out.Words.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x, p += channels) {
      const uint32_t a = alpha ? p[3] : 255;
      if (a == 255) {  // most textures: nothing to premultiply
        row[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        continue;
      }
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    }
  }
  return true;
}

// Feeds the whole-image checks the file piece by piece on a thread of its own, and tells
// how far they have passed it; it stops at the first piece that fails them, or when told.
class TAhead {
 public:
  TAhead(TWholeImage& whole, std::span<const uint8_t> bytes)
      : whole_(whole), bytes_(bytes), thread_([this] { Walk(); }) {}
  ~TAhead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    thread_.join();
  }
  // Waits until the checks have passed the first End bytes, or failed before.
  bool Passed(size_t end) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return walked_ >= end || failed_; });
    return !failed_;
  }

 private:
  void Walk() {
    for (size_t at = 0; at < bytes_.size(); at += kPieceBytes) {
      if (const std::lock_guard lock(mutex_); stop_) return;
      const size_t n = std::min(kPieceBytes, bytes_.size() - at);
      whole_.Feed(bytes_.data() + at, n);
      const bool failed = whole_.TooCostly() || whole_.Broken();
      {
        const std::lock_guard lock(mutex_);
        walked_ = at + n, failed_ = failed;
      }
      changed_.notify_one();
      if (failed) return;
    }
  }

  TWholeImage& whole_;
  const std::span<const uint8_t> bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t walked_ = 0;
  bool failed_ = false, stop_ = false;
  std::thread thread_;  // last, so that it starts with the rest in place
};

struct TLoaderUnref {
  void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

}  // namespace

const char* RasterType(std::span<const uint8_t> b) {
  auto starts = [&b](std::initializer_list<uint8_t> magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "png";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "gif";
  if (starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'})) return "tiff";
  if (starts({'B', 'M'})) return "bmp";
  // Targa has no signature: its 18-byte header must be consistent. A colour map comes with
  // the colour-mapped types only, and the depth is one the format knows.
  if (b.size() >= 18) {
    const uint8_t mapType = b[1], type = b[2], depth = b[16];
    const bool mapped = type == 1 || type == 9, known = mapped || type == 2 || type == 3 || type == 10 || type == 11;
    const int width = LoadLE<uint16_t>(&b[12]), height = LoadLE<uint16_t>(&b[14]);
    if (known && mapType == (mapped ? 1 : 0) && width > 0 && height > 0 &&
        (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32))
      return "tga";
  }
  return nullptr;
}

TDecodedTexture DecodeTexture(std::span<const uint8_t> bytes, int64_t budget, int64_t keptBudget) {
  TDecodedTexture out;
  TLoad load{RasterType(bytes), budget, keptBudget};
  if (!load.Type) return out;
  const bool gif = std::strcmp(load.Type, "gif") == 0;
  if (std::strcmp(load.Type, "tiff") == 0 && !TiffTagsWithinFile(bytes)) return out;
  // The BMP decoder makes room for all that comes before the pixel offset as soon as it has
  // read the offset.
  if (std::strcmp(load.Type, "bmp") == 0 && (bytes.size() < 14 || LoadLE<uint32_t>(&bytes[10]) > bytes.size())) return out;
  // Some decoders fill in what a damaged file lacks without a word: such an image is refused
  // like one whose decoder says so.
  TWholeImage whole(load.Type);
  std::span<const uint8_t> fed = bytes;
  if (gif) {
    // Only the first frame is used: the decoder is given that and the trailer, in one piece,
    // for it decodes all it holds again on each piece and keeps every frame.
    whole.Feed(bytes.data(), bytes.size());
    if (!whole.Whole() || whole.TooCostly()) return out;
    if (const uint64_t end = whole.FirstFrameEnd()) fed = bytes.first(size_t(end));
  }
  const std::unique_ptr<GdkPixbufLoader, TLoaderUnref> loader(gdk_pixbuf_loader_new_with_type(load.Type, nullptr));
  if (!loader) return out;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(SizePrepared), &load);
  bool ok = true;
  if (gif) {
    static constexpr guchar kTrailer = 0x3B;
    ok = gdk_pixbuf_loader_write(loader.get(), fed.data(), fed.size(), nullptr) &&
         (fed.size() == bytes.size() || gdk_pixbuf_loader_write(loader.get(), &kTrailer, 1, nullptr));
  } else {
    // The checks walk the file on a thread of their own, ahead of the decoder, which is
    // given each piece once they have passed it.
    TAhead ahead(whole, bytes);
    for (size_t at = 0; ok && at < bytes.size(); at += kPieceBytes) {
      const size_t n = std::min(kPieceBytes, bytes.size() - at);
      ok = ahead.Passed(at + n) && !load.Refused && gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, n, nullptr);
    }
  }
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok && whole.Whole() && !whole.TooCostly();
  // A texture whose size was taken counts, decoded or not: its work is done.
  if (load.Accepted) out.Pixels = load.Pixels;
  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  out.Decoded = ok && load.Accepted && !load.Refused && pixbuf && TakePixels(pixbuf, out);
  if (!out.Decoded) out.Words = {}, out.Width = out.Height = 0;
  return out;
}

}  // namespace pictorra
