#include "icons/ico.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "icons/icon_image.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/streams.h"
#include "platform/vx/color.h"
#include "platform/vx/image_filter.h"

namespace pictorra {

namespace {

struct TIconHeader {
  uint16_t Reserved = 0;
  uint16_t Type = 1;  // icon
  uint16_t Count = 0;
};

struct TIconDirInfo {
  uint16_t Planes = 1;
  uint16_t BitCount = 32;
};

struct TIconDirEntry {
  uint8_t Width = 0;  // 0 means 256
  uint8_t Height = 0;
  uint8_t ColorCount = 0;
  uint8_t Reserved = 0;
  TIconDirInfo Info;
  int32_t BytesInRes = 0;
  int32_t ImageOffset = 0;
};

struct TBitmapInfoHeader {
  uint32_t Size = 40;
  int32_t Width = 0;
  int32_t Height = 0;  // twice the width: the pixel rows and the mask rows
  uint16_t Planes = 1;
  uint16_t BitCount = 32;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
};

void Write(TStream& s, const TIconHeader& h) {
  WriteLE(s, h.Reserved);
  WriteLE(s, h.Type);
  WriteLE(s, h.Count);
}

void Write(TStream& s, const TIconDirEntry& e) {
  WriteLE(s, e.Width);
  WriteLE(s, e.Height);
  WriteLE(s, e.ColorCount);
  WriteLE(s, e.Reserved);
  WriteLE(s, e.Info.Planes);
  WriteLE(s, e.Info.BitCount);
  WriteLE(s, e.BytesInRes);
  WriteLE(s, e.ImageOffset);
}

void Write(TStream& s, const TBitmapInfoHeader& h) {
  WriteLE(s, h.Size);
  WriteLE(s, h.Width);
  WriteLE(s, h.Height);
  WriteLE(s, h.Planes);
  WriteLE(s, h.BitCount);
  WriteLE(s, h.Compression);
  WriteLE(s, h.SizeImage);
  WriteLE(s, h.XPelsPerMeter);
  WriteLE(s, h.YPelsPerMeter);
  WriteLE(s, h.ClrUsed);
  WriteLE(s, h.ClrImportant);
}

constexpr int kBitmapInfoHeaderSize = 40;
constexpr int kPngSize = 256;

// Mask rows are one bit a pixel, padded to whole 32-bit words.
int MaskStride(int n) { return (n + 31) / 32 * 4; }

// Must equal what WriteBitmapImage writes, since the directory is written first. For 16 it is 40 +
// 1024 + 4 * 16 = 1128.
int32_t BitmapImageSize(int n) { return kBitmapInfoHeaderSize + 4 * n * n + MaskStride(n) * n; }

// Header, pixel rows bottom row first, then the AND mask (bit set where alpha is 0) in the
// same row order; readers reject 32-bit entries whose mask is missing.
void WriteBitmapImage(TStream& s, const TvxBitmap& source, int n) {
  TBitmapInfoHeader header;
  header.Width = n;
  header.Height = 2 * n;
  header.SizeImage = uint32_t(n * n * 4);
  Write(s, header);
  const std::vector<uint32_t> pixels = StraightPixels(ScaleIconImage(source, n));
  for (int y = n - 1; y >= 0; --y) WriteIcoRow(s, &pixels[size_t(y) * n], n);
  std::vector<uint8_t> mask(size_t(MaskStride(n)) * n, 0);
  // Here y walks the image upwards while row counts mask rows from the start of the buffer. The
  // leftmost pixel takes the highest bit: x = 10 sets 0x20 in the row's second byte.
  for (int y = n - 1, row = 0; y >= 0; --y, ++row)
    for (int x = 0; x < n; ++x)
      if (AlphaOf(pixels[size_t(y) * n + x]) == 0) mask[size_t(row) * MaskStride(n) + x / 8] |= uint8_t(0x80 >> x % 8);
  s.WriteBuffer(mask.data(), int64_t(mask.size()));
}

}  // namespace

void WriteIcoRow(TStream& stream, const uint32_t* row, int32_t width) {
  WriteLEArray<uint32_t>(stream, row, size_t(std::max(width, 0)));
}

void SaveIco(const TvxBitmap* bmp16, const TvxBitmap* bmp32, const TvxBitmap* bmp48, const TvxBitmap* bmp64,
             const TvxBitmap* bmp128, const TvxBitmap* bmp256, const std::string& fileName) {
  const struct {
    int size;
    const TvxBitmap* source;
  } images[] = {{32, bmp32}, {48, bmp48}, {64, bmp64}, {128, bmp128}, {kPngSize, bmp256}, {16, bmp16}};

  // Assembled in memory (about 100 KB) and written in one go: a few hundred small writes
  // to the file would cost more than the rest of the save.
  TMemoryStream file;
  TIconHeader header;
  for (const auto& image : images) header.Count += image.source != nullptr;
  Write(file, header);

  // The PNG's length is known only after encoding, so the first pass encodes it and the second
  // writes the kept bytes.
  TMemoryStream png;
  // Image data starts behind the directory. With 16, 32 and 48 given, 32 lies at 6 + 48 = 54, 48
  // at 54 + 4264 = 4318 and 16 at 4318 + 9640 = 13958.
  int32_t offset = 6 + 16 * header.Count;
  for (const auto& image : images) {
    if (!image.source) continue;
    TIconDirEntry entry;
    if (image.size == kPngSize) {
      DefaultFilterClass()->SaveToStream(png, ScaleIconImage(*image.source, kPngSize), "png");
      entry.BytesInRes = int32_t(png.Size());
    } else {
      // At most 128 here, so it fits a byte; the 256 entry keeps the default 0.
      entry.Width = entry.Height = uint8_t(image.size);
      entry.BytesInRes = BitmapImageSize(image.size);
    }
    entry.ImageOffset = offset;
    Write(file, entry);
    offset += entry.BytesInRes;
  }

  for (const auto& image : images) {
    if (!image.source) continue;
    if (image.size == kPngSize)
      file.WriteBuffer(png.Memory(), png.Size());
    else
      WriteBitmapImage(file, *image.source, image.size);
  }
  // The target is first touched here, so an exception while scaling or encoding leaves an existing
  // icon as it was.
  WriteFileAtomic(fileName, file.Memory(), file.Size());
}

}  // namespace pictorra
