#pragma once
// Decoding a texture file's bytes with gdk-pixbuf, bounded as far as the bytes show: only
// the raster formats textures come in, known by their first bytes, and only by their own
// decoder; the size refused before any pixel is decoded; the work and memory the bytes ask
// of a decoder checked before it sees them; and an image that is not whole refused. This
// runs in the decoder process (texture_decoder.h), whose limits hold for what no check sees.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace pictorra {

inline constexpr int kTextureMaxSide = 8192;   // refused above, on either side
inline constexpr int kTextureKeptSide = 2048;  // reduced to, on the longer side

struct TDecodedTexture {
  bool Decoded = false;
  int64_t Pixels = 0;  // the stored size taken from the budget: set once the size is taken, decoded or not
  int Width = 0, Height = 0;
  std::vector<uint32_t> Words;  // premultiplied 0xAARRGGBB, top row first
};

// Decodes Bytes, a whole texture file, taking at most Budget pixels of stored size, and
// reduces the image to at most kTextureKeptSide on each side (aspect kept). An image that
// would keep more than KeptBudget pixels once reduced is refused with its size, before any
// pixel is decoded, and takes nothing of Budget.
TDecodedTexture DecodeTexture(std::span<const uint8_t> bytes, int64_t budget,
                              int64_t keptBudget = std::numeric_limits<int64_t>::max());

// The gdk-pixbuf loader of the raster format the first bytes show ("png", "jpeg", "gif",
// "tiff", "bmp", "tga"), or nullptr: the type a file claims by its name plays no part.
const char* RasterType(std::span<const uint8_t> bytes);

}  // namespace pictorra
