#pragma once
// Division by a divisor that stays the same through a loop, done as a multiply and a shift:
// the quotient is exactly x / d (rounded down) for every x below 2^24 and every d up to
// kLargest. TPlainDivisor divides; a loop is written once for either.
#include <bit>
#include <cstdint>

namespace pictorra {

class TExactDivisor {
 public:
  // Dividends of up to 256 * d stay below 2^24 for these.
  static constexpr uint32_t kLargest = 65536;

  explicit TExactDivisor(uint32_t d)
      // With 2^Shift >= 2^24 * d and Multiplier = ceil(2^Shift / d), x * Multiplier / 2^Shift
      // exceeds x / d by less than 1 / d, which cannot carry it past the next whole number.
      : shift_(24 + std::bit_width(d - 1)), multiplier_(uint32_t(((uint64_t(1) << shift_) + d - 1) / d)) {}

  uint32_t operator()(uint32_t x) const { return uint32_t((uint64_t(x) * multiplier_) >> shift_); }

 private:
  int shift_;
  uint32_t multiplier_;  // below 2^25
};

struct TPlainDivisor {
  uint32_t d;
  uint32_t operator()(uint32_t x) const { return x / d; }
};

}  // namespace pictorra
