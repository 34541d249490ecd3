// Feeds arbitrary bytes to the check that a texture's bytes hold its whole image: the first
// byte picks the format and the size of the pieces the rest comes in. Nothing may go wrong,
// and the answer may not depend on how the bytes are split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "models/import/image_whole.h"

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
  if (once.Whole() != pieces.Whole()) std::abort();
  return 0;
}
