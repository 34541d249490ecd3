// Feeds arbitrary bytes to the checks of a texture's bytes, whether they hold their whole
// image and what they ask of a decoder: the first byte picks the format and the size of the
// pieces the rest comes in. Then decodes the rest as the decoder process does, in this
// process. Nothing may go wrong, the checks' answers may not depend on how the bytes are
// split, and a decoded texture is one the import may take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "models/textures/image_whole.h"
#include "models/textures/texture_decode.h"

using namespace pictorra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kTypes[] = {"png", "jpeg", "bmp", "gif"};
  const char* type = kTypes[data[0] & 3];
  const size_t piece = 1 + (data[0] >> 2);
  ++data, --size;

  TWholeImage once(type), pieces(type);
  once.Feed(data, size);
  for (size_t at = 0; at < size; at += piece) pieces.Feed(data + at, size - at < piece ? size - at : piece);
  if (once.Whole() != pieces.Whole() || once.TooCostly() != pieces.TooCostly() ||
      once.FirstFrameEnd() != pieces.FirstFrameEnd() || once.FirstFrameEnd() > size)
    std::abort();

  // A budget of 4 Mpixels keeps the decoder's memory small; sizes above it are refused
  // before a pixel is decoded.
  constexpr int64_t kBudget = int64_t(1) << 22;
  const TDecodedTexture t = DecodeTexture(std::span(data, size), kBudget);
  if (t.Pixels < 0 || t.Pixels > kBudget) std::abort();
  if (t.Decoded && (t.Width < 1 || t.Height < 1 || t.Width > kTextureKeptSide || t.Height > kTextureKeptSide ||
                    t.Words.size() != size_t(t.Width) * size_t(t.Height)))
    std::abort();
  return 0;
}
