#include "platform/vx/exact_divide.h"

#include <gtest/gtest.h>

namespace pictorra {
namespace {

// Every divisor of the blurs (radius up to 35) and of the box reductions, each over every
// dividend it can be given (below 256 d), then the largest divisors at the ends of that range.
TEST(ExactDivisor, AgreesWithDivisionOverTheWholeRange) {
  for (uint32_t d = 1; d <= 1296; ++d) {
    const TExactDivisor divide(d);
    for (uint32_t x = 0; x < 256 * d; ++x)
      if (divide(x) != x / d) FAIL() << x << " / " << d << " gave " << divide(x);
  }
  for (const uint32_t d : {4095u, 4096u, 4097u, 65521u, 65535u, TExactDivisor::kLargest}) {
    const TExactDivisor divide(d);
    for (uint32_t q = 0; q < 256; ++q)
      for (const uint32_t x : {q * d, q * d + d / 2, q * d + d - 1})
        ASSERT_EQ(divide(x), q) << x << " / " << d;
  }
}

}  // namespace
}  // namespace pictorra
