#include "platform/rtl/bulk_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

namespace pictorra {
namespace {

using TWords = std::vector<uint32_t, TBulkAllocator<uint32_t>>;

// The process's mapped size in bytes.
size_t MappedBytes() {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * 4096;
}

// Arrays on the heap, at the bulk threshold, of a few MiB and larger than a block, made and
// freed in a shuffled order: each keeps its own bytes, and bulk arrays start on a cache line.
TEST(BulkMemory, ArraysKeepTheirBytesWhateverTheOrder) {
  const size_t sizes[] = {16, kBulkBytes - 1, kBulkBytes, 300 << 10, 1 << 20, 3 << 20, 9 << 20};
  std::mt19937 random(7);
  for (int round = 0; round < 3; ++round) {
    struct TArray {
      uint32_t* p;
      size_t bytes;
      uint32_t seed;
    };
    std::vector<TArray> arrays;
    for (int copy = 0; copy < 3; ++copy)
      for (size_t bytes : sizes) {
        auto* p = static_cast<uint32_t*>(BulkAllocate(bytes));
        if (bytes >= kBulkBytes) {
          EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << bytes;
        }
        const uint32_t seed = uint32_t(arrays.size() * 7919 + 1);
        for (size_t i = 0; i < bytes / 4; ++i) p[i] = seed + uint32_t(i);
        arrays.push_back({p, bytes, seed});
      }
    std::shuffle(arrays.begin(), arrays.end(), random);
    // Free half, make more, and check that what is left was not written over.
    for (size_t k = 0; k < arrays.size() / 2; ++k) BulkFree(arrays[k].p, arrays[k].bytes);
    arrays.erase(arrays.begin(), arrays.begin() + ptrdiff_t(arrays.size() / 2));
    for (size_t bytes : sizes) {
      auto* p = static_cast<uint32_t*>(BulkAllocate(bytes));
      for (size_t i = 0; i < bytes / 4; ++i) p[i] = ~uint32_t(i);
      arrays.push_back({p, bytes, 0});
    }
    for (const TArray& a : arrays) {
      size_t wrong = 0;
      for (size_t i = 0; i < a.bytes / 4; ++i) wrong += a.p[i] != (a.seed ? a.seed + uint32_t(i) : ~uint32_t(i));
      EXPECT_EQ(wrong, 0u) << a.bytes;
      BulkFree(a.p, a.bytes);
    }
  }
}

// Blocks go back to the system once their arrays are freed, however they were shared.
TEST(BulkMemory, FreedArraysGiveTheirMemoryBack) {
  if (kBulkFromHeap) GTEST_SKIP() << "the sanitizer's heap holds freed memory back on purpose";
  const size_t before = MappedBytes();
  for (int round = 0; round < 20; ++round) {
    std::vector<TWords> lists;
    for (int k = 0; k < 40; ++k) lists.emplace_back(size_t(700 + 300 * (k % 5)) << 10 >> 2, uint32_t(k));
    for (size_t k = 0; k < lists.size(); k += 2) lists[k] = TWords();  // every other one first
  }
  // 20 rounds of about 50 MiB each: anything kept would show.
  EXPECT_LT(MappedBytes(), before + (16u << 20));
}

// Under the address sanitizer a write just past a large array is caught as on the heap.
TEST(BulkMemory, TheSanitizerSeesOverrunsOfLargeArrays) {
  if (!kBulkFromHeap) GTEST_SKIP() << "only under the address sanitizer";
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile uint8_t*>(BulkAllocate(kBulkBytes));
        p[kBulkBytes] = 1;
      },
      "heap-buffer-overflow");
}

// Lists grown one element at a time across the bulk threshold, and lists made or lengthened
// unset, keep every element written.
TEST(BulkMemory, ListsGrowAndAreMadeUnset) {
  TWords grown;
  for (uint32_t i = 0; i < 300000; ++i) grown.push_back(i * 3);
  size_t wrong = 0;
  for (uint32_t i = 0; i < grown.size(); ++i) wrong += grown[i] != i * 3;
  EXPECT_EQ(wrong, 0u);

  TWords made = UnsetList<uint32_t>(100000);
  ASSERT_EQ(made.size(), 100000u);
  for (uint32_t i = 0; i < made.size(); ++i) made[i] = i;
  GrowUnset(made, 200000);
  ASSERT_EQ(made.size(), 300000u);
  for (uint32_t i = 100000; i < made.size(); ++i) made[i] = i;
  wrong = 0;
  for (uint32_t i = 0; i < made.size(); ++i) wrong += made[i] != i;
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(UnsetList<uint32_t>(0).empty());
}

}  // namespace
}  // namespace pictorra
