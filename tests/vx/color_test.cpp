/*
 * Checks colour text, channel packing and the conversion between premultiplied and straight alpha.
 * Colours are 32-bit values with alpha in the top byte, then red, green and blue, and the text
 * form is "#" with eight hex digits in that order. Expected pixels are compared as text in the
 * conversion table so that a failure shows readable channels.
 */
#include "platform/vx/color.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/vx/bitmap.h"

namespace pictorra {
namespace {

TEST(Color, TextRoundTrip) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0xFF000000, "#FF000000"}, {0xFFEE6F8C, "#FFEE6F8C"}, {0x00000000, "#00000000"},
               {0xFFFFFFFF, "#FFFFFFFF"}, {0x80402010, "#80402010"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatColor(c.value), c.text);
    EXPECT_EQ(ParseColor(c.text), c.value);
  }
  EXPECT_EQ(ParseColor("#ffee6f8c"), 0xFFEE6F8Cu);
  // The arguments run red, green, blue, alpha, although alpha is the top byte of the result.
  EXPECT_EQ(MakeColor(0xEE, 0x6F, 0x8C, 0xFF), 0xFFEE6F8Cu);
}

TEST(Color, InvalidTextRaises) {
  // Seven and nine digits bracket the one valid length. The sign and the leading space are forms
  // that C number parsing such as strtoul would accept.
  for (const char* text : {"", "#", "FF000000", "#FF00000", "#FF0000000", "#FF00000G", "#-F000000", " #FF000000"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseColor(text), EConvertError);
  }
}

TEST(Color, StraightAlpha) {
  const struct {
    uint32_t premultiplied, straight;
  } table[] = {
      {0x80402010, 0x80804020},  // the half-transparent example pixel
      {0xFF123456, 0xFF123456},  // opaque: unchanged
      {0x00000000, 0x00000000},
      {0x00FFFFFF, 0x00000000},  // nothing visible: colour dropped
      {0x03010203, 0x0355AAFF},  // (c * 255 + a / 2) / a
      {0xFE7F0001, 0xFE800001},
      {0x40FF0000, 0x40FF0000},  // colour above alpha (malformed) is clamped
  };
  for (const auto& c : table) {
    SCOPED_TRACE(FormatColor(c.premultiplied));
    EXPECT_EQ(FormatColor(ToStraightAlpha(c.premultiplied)), FormatColor(c.straight));
  }
  // Premultiplying a straight colour and converting back returns it wherever alpha is large
  // enough to hold the colour's precision.
  for (uint32_t a : {255u, 254u, 200u, 128u}) {
    for (uint32_t c : {0u, 1u, 17u, 128u, 254u, 255u}) {
      uint32_t straight = MakeColor(uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a));
      uint32_t back = ToStraightAlpha(ToPremultipliedAlpha(straight));
      // At alpha 128 a premultiplied channel has only 129 levels for 256 straight values, so
      // neighbours merge and the result may be off by one. Alpha itself must return exactly.
      EXPECT_NEAR(RedOf(back), RedOf(straight), 1.0) << a << " " << c;
      EXPECT_EQ(AlphaOf(back), a);
    }
  }
}

TEST(Color, StraightPixelsOfBitmap) {
  TvxBitmap bmp(2, 1);
  bmp.Scanline(0)[0] = 0x80402010;
  bmp.Scanline(0)[1] = 0xFF010203;
  EXPECT_EQ(StraightPixels(bmp), (std::vector<uint32_t>{0x80804020, 0xFF010203}));
  EXPECT_TRUE(StraightPixels(TvxBitmap()).empty());
}

}  // namespace
}  // namespace pictorra
