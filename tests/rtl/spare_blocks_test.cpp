#include "platform/rtl/spare_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pictorra {
namespace {

// Blocks given back come out again last first, whole and writable, up to the pool's count;
// while kept, the address sanitizer sees them as freed.
TEST(SpareBlocks, KeepsUpToCountAndHandsThemBackLastFirst) {
  constexpr size_t kBytes = 4096;
  TSpareBlocks<2> pool(kBytes);
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(pool.Take());
  for (void* b : blocks) pool.Give(b);  // the third is freed: the pool is full
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(blocks[0]));
  EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(blocks[1]) + kBytes - 1));
#endif
  void* first = pool.Take();
  void* second = pool.Take();
  EXPECT_EQ(first, blocks[1]);
  EXPECT_EQ(second, blocks[0]);
  std::memset(first, 0xAB, kBytes);
  std::memset(second, 0xCD, kBytes);
  pool.Give(first);
  pool.Give(second);
}

}  // namespace
}  // namespace pictorra
