#pragma once
// Colour words and colour text. A colour word is 0xAARRGGBB; colour text is "#AARRGGBB"
// (opaque black is "#FF000000").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictorra {

class TvxBitmap;

constexpr uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
constexpr uint8_t AlphaOf(uint32_t color) { return uint8_t(color >> 24); }
constexpr uint8_t RedOf(uint32_t color) { return uint8_t(color >> 16); }
constexpr uint8_t GreenOf(uint32_t color) { return uint8_t(color >> 8); }
constexpr uint8_t BlueOf(uint32_t color) { return uint8_t(color); }

// "#AARRGGBB" in upper-case hexadecimal.
std::string FormatColor(uint32_t color);
// Accepts "#" and eight hexadecimal digits in either case; raises EConvertError
// ("'<text>' is not a valid color") for anything else.
uint32_t ParseColor(const std::string& text);

// Premultiplied to straight colour: c' = (c * 255 + a / 2) / a, and 0 where a = 0. Opaque
// pixels come back unchanged. Every file writer stores straight colour, because that is
// what PNG, ICO, ICNS and the JPEG 2000 opacity channel define.
uint32_t ToStraightAlpha(uint32_t premultiplied);
void ToStraightAlpha(const uint32_t* source, uint32_t* dest, size_t count);
// The bitmap's pixels in raster order, converted to straight colour.
std::vector<uint32_t> StraightPixels(const TvxBitmap& bitmap);

// Straight to premultiplied, rounded to nearest.
uint32_t ToPremultipliedAlpha(uint32_t straight);

}  // namespace pictorra
