/*
 * Converts colour words to and from text, and pixels between premultiplied and straight colour.
 * Both pixel conversions run through MapColourChannels, which settles alpha 0 and 255 itself, so
 * the channel functions see only alphas from 1 to 254.
 */
#include "platform/vx/color.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/vx/bitmap.h"

namespace pictorra {

std::string FormatColor(uint32_t color) { return Format("#%08X", unsigned(color)); }

uint32_t ParseColor(const std::string& text) {
  uint32_t value = 0;
  bool ok = text.size() == 9 && text[0] == '#';
  for (size_t i = 1; ok && i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    ok = digit >= 0;
    // A bad digit shifts in -1, but ok is then false, which ends the loop and raises before value
    // is returned.
    value = value << 4 | uint32_t(digit);
  }
  if (!ok) throw EConvertError(Format("'%s' is not a valid color", text.c_str()));
  return value;
}

namespace {

// Divides by a, which must not be 0. Channel 64 at alpha 128 gives 16384 / 128 = 128.
inline uint32_t Unpremultiply(uint32_t c, uint32_t a) {
  uint32_t v = (c * 255 + a / 2) / a;
  return v > 255 ? 255 : v;  // only a malformed pixel has colour above its alpha
}

// Rounded c * a / 255: channel 128 at alpha 128 gives 64, which Unpremultiply turns back into 128.
inline uint32_t Premultiply(uint32_t c, uint32_t a) {
  uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Applies F(channel, alpha) to red, green and blue; opaque pixels are left as they are and
// invisible ones become 0.
template <typename F>
inline uint32_t MapColourChannels(uint32_t p, F f) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  return a << 24 | f(p >> 16 & 0xFF, a) << 16 | f(p >> 8 & 0xFF, a) << 8 | f(p & 0xFF, a);
}

}  // namespace

uint32_t ToStraightAlpha(uint32_t p) { return MapColourChannels(p, Unpremultiply); }

// dest may be source itself, since each word is read before it is written.
void ToStraightAlpha(const uint32_t* source, uint32_t* dest, size_t count) {
  for (size_t i = 0; i < count; ++i) dest[i] = ToStraightAlpha(source[i]);
}

std::vector<uint32_t> StraightPixels(const TvxBitmap& bitmap) {
  std::vector<uint32_t> pixels(size_t(bitmap.Width()) * bitmap.Height());
  // An empty bitmap has no surface for Bits to read. Otherwise the rows are contiguous, so one run
  // covers the image.
  if (!pixels.empty()) ToStraightAlpha(bitmap.Bits(), pixels.data(), pixels.size());
  return pixels;
}

uint32_t ToPremultipliedAlpha(uint32_t p) { return MapColourChannels(p, Premultiply); }

}  // namespace pictorra
