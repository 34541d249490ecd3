#pragma once
// Most mutations change a file's length but not the size its top chunk claims, and the
// reader refuses a top chunk that claims more than the file holds before it reads another
// chunk. The targets that fuzz the tree's readers let the top chunk claim at most the bytes
// that are there, so those readers see the rest; the import target keeps the claim as it is.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/streams.h"

namespace pictorra::fuzz {

// Stream holds Data with the top chunk's size (bytes 2 to 5) cut to Size where it claims more.
inline void FillWithTopChunkFitted(TMemoryStream& stream, const uint8_t* data, size_t size) {
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  if (size < 6) return;
  uint8_t* p = stream.Memory();
  const uint32_t claimed = p[2] | p[3] << 8 | p[4] << 16 | uint32_t(p[5]) << 24;
  if (claimed <= size) return;
  for (int i = 0; i < 4; ++i) p[2 + i] = uint8_t(size >> (8 * i));
}

}  // namespace pictorra::fuzz
