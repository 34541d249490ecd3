/*
 * Builds a Mac icon file out of elements, each a four-character code, a big-endian length that
 * counts its own eight header bytes, and a body. SaveIcns first builds all five streams in memory,
 * then adds up their sizes for the file header, and only then opens the file and copies them out
 * in order.
 */
#include "icons/icns.h"

#include <vector>

#include "icons/icns_pack.h"
#include "icons/icon_image.h"
#include "icons/jpeg2000.h"
#include "platform/rtl/exceptions.h"
#include "platform/vx/color.h"

namespace pictorra {

namespace {

constexpr struct {
  int size;
  const char* colour;
  const char* mask;
  bool zeroPrefix;  // "it32" carries four zero bytes before its channels
} kIcnsElements[] = {
    {16, "is32", "s8mk", false},
    {32, "il32", "l8mk", false},
    {48, "ih32", "h8mk", false},
    {128, "it32", "t8mk", true},
};

void WriteCode(TStream& stream, const char* code) { stream.WriteBuffer(code, 4); }

}  // namespace

std::unique_ptr<TMemoryStream> BuildIcnsElement(const TvxBitmap& source, int size) {
  const auto* kind = std::begin(kIcnsElements);
  while (kind != std::end(kIcnsElements) && kind->size != size) ++kind;
  if (kind == std::end(kIcnsElements)) throw EArgumentError("no ICNS element for this size");

  const std::vector<uint32_t> pixels = StraightPixels(ScaleIconImage(source, size));
  const uint32_t count = uint32_t(pixels.size());
  // PackIcnsChannel is given no output size, so this must hold its worst case: a literal of one
  // byte packs to two, hence twice the pixel count for each of the three channels.
  std::vector<uint8_t> channel(count), packed(size_t(count) * 2 * 3);
  uint32_t packedTotal = 0;
  for (int shift : {16, 8, 0}) {  // red, green, blue
    for (uint32_t i = 0; i < count; ++i) channel[i] = uint8_t(pixels[i] >> shift);
    int32_t length = 0;
    PackIcnsChannel(channel.data(), packed.data() + packedTotal, count, length);
    // The next channel starts where this one ended, with no length stored between them.
    packedTotal += uint32_t(length);
  }

  auto element = std::make_unique<TMemoryStream>();
  WriteCode(*element, kind->colour);
  // 12 is the 8-byte header plus the four zero bytes, which belong to the body.
  WriteBigEndian32(*element, (kind->zeroPrefix ? 12 : 8) + packedTotal);
  if (kind->zeroPrefix) WriteBigEndian32(*element, 0);
  element->WriteBuffer(packed.data(), packedTotal);

  WriteCode(*element, kind->mask);
  // One unpacked byte per pixel, so the 16 x 16 mask claims 8 + 256 = 264.
  WriteBigEndian32(*element, 8 + count);
  for (uint32_t i = 0; i < count; ++i) channel[i] = AlphaOf(pixels[i]);
  element->WriteBuffer(channel.data(), count);
  return element;
}

std::unique_ptr<TMemoryStream> BuildIc08Element(const TvxBitmap& source) {
  TMemoryStream jp2;
  EncodeJpeg2000(ScaleIconImage(source, 256), jp2);  // on failure jp2 stays empty
  auto element = std::make_unique<TMemoryStream>();
  WriteCode(*element, "ic08");
  WriteBigEndian32(*element, uint32_t(8 + jp2.Size()));
  element->WriteBuffer(jp2.Memory(), jp2.Size());
  return element;
}

void SaveIcns(const TvxBitmap& bmp16, const TvxBitmap& bmp32, const TvxBitmap& bmp48, const TvxBitmap& bmp128,
              const TvxBitmap& bmp256, const std::string& fileName) {
  std::unique_ptr<TMemoryStream> elements[] = {
      BuildIcnsElement(bmp16, 16), BuildIcnsElement(bmp32, 32), BuildIcnsElement(bmp48, 48),
      BuildIcnsElement(bmp128, 128), BuildIc08Element(bmp256),
  };
  // Starts at 8 because the total includes the file's own code and length.
  uint64_t length = 8;
  for (const auto& e : elements) length += uint64_t(e->Size());

  TAtomicFileStream file(fileName);
  WriteCode(file, "icns");
  WriteBigEndian32(file, uint32_t(length));
  for (const auto& e : elements) file.WriteBuffer(e->Memory(), e->Size());
  file.Commit();
}

}  // namespace pictorra
