#include "icons/icns_pack.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_order.h"

namespace pictorra {

namespace {

constexpr int32_t kMaxRun = 130;
constexpr int32_t kMaxLiteral = 128;
// The literal search looks at most this far ahead: a run found later, or none, gives a
// stretch of more than kMaxLiteral, which is cut to kMaxLiteral all the same. Without the
// bound the packing of a channel takes time quadratic in its size.
constexpr int32_t kLiteralWindow = kMaxLiteral + 5;

}  // namespace

int32_t IcnsRepeatLength(const uint8_t* p, uint8_t width, int32_t count) {
  const int32_t v = ReadBigEndian(p, width);
  int32_t result = 1;
  while (result < count && ReadBigEndian(p + size_t(result) * width, width) == v) ++result;
  return result;
}

int32_t IcnsLiteralLength(const uint8_t* p, uint8_t width, int32_t count) {
  if (count == 1) return 1;
  int32_t equalPairs = 0;
  int32_t previous = ReadBigEndian(p, width);
  for (int32_t j = 1; j < count; ++j) {
    const int32_t e = ReadBigEndian(p + size_t(j) * width, width);
    equalPairs = e == previous ? equalPairs + 1 : 0;
    if (equalPairs == 3) return j - 4;
    previous = e;
  }
  return count - 1;
}

void PackIcnsChannel(const uint8_t* source, uint8_t* dest, uint32_t count, int32_t& packedLength) {
  const uint8_t* p = source;
  uint8_t* out = dest;
  uint32_t remaining = count;
  while (remaining > 0) {
    const int32_t window = int32_t(std::min<uint32_t>(remaining, kLiteralWindow));
    const int32_t run = IcnsRepeatLength(p, 1, std::min(window, kMaxRun));
    if (run > 2) {
      *out++ = uint8_t(run + 125);
      *out++ = *p;
      p += run, remaining -= uint32_t(run);
      continue;
    }
    // The stretch only matters when no run starts here.
    const int32_t lit = std::min(IcnsLiteralLength(p, 1, window), kMaxLiteral);
    const int32_t n = lit < 1 ? run : lit;
    *out++ = uint8_t(n - 1);
    std::memcpy(out, p, size_t(n));
    out += n, p += n, remaining -= uint32_t(n);
  }
  packedLength = int32_t(out - dest);
}

}  // namespace pictorra
