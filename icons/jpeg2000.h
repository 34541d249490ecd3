#pragma once
// The lossless JPEG 2000 (JP2) encoding of an icon image.
#include <cstdint>

namespace pictorra {

class TStream;
class TvxBitmap;

// What each code-stream component holds; the JP2 header's channel definitions follow it
// (colour channels with their association, the opacity channel for the whole image).
enum OPJ_COMPONENT_TYPE : int32_t {
  COMPTYPE_UNKNOWN = 0,
  COMPTYPE_R = 1,
  COMPTYPE_G = 2,
  COMPTYPE_B = 3,
  COMPTYPE_Y = 4,
  COMPTYPE_CB = 5,
  COMPTYPE_CR = 6,
  COMPTYPE_OPACITY = 7,
};

// Writes Bitmap, at its own size, as a JP2 file to Stream at its position: four 8-bit
// components red, green, blue (straight colour, sRGB) and opacity, reversible wavelet, one
// layer, no colour transform. Returns false, having written nothing, when encoding fails.
bool EncodeJpeg2000(const TvxBitmap& bitmap, TStream& stream);

}  // namespace pictorra
