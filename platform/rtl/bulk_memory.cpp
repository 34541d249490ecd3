#include "platform/rtl/bulk_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

namespace pictorra {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kBlockBytes = size_t(4) << 20;  // a block holds several arrays of a model
constexpr size_t kHead = 64;                     // before each array: its block; arrays start on a cache line

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A mapped block; arrays are handed out from its start, each after a head naming the block.
struct TBlock {
  size_t size;  // bytes mapped, a multiple of kHugePage
  size_t used;  // bytes handed out from the start, this record included
  size_t live;  // arrays not yet freed
};
static_assert(sizeof(TBlock) <= kHead);

std::mutex gLock;
TBlock* gOpen = nullptr;  // the block that new arrays go to, while they fit

// Maps Bytes rounded up to whole huge pages, aligned to one, so that every huge page of the
// block can be one; null when nothing can be mapped. The block starts in small pages: only
// the huge pages an array fills are made huge (HugePagesFor).
TBlock* MapBlock(size_t bytes) {
  const size_t size = RoundUp(bytes, kHugePage);
  void* p = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p), aligned = RoundUp(start, kHugePage);
  if (aligned > start) ::munmap(p, aligned - start);
  if (const size_t tail = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  auto* block = reinterpret_cast<TBlock*>(aligned);
  *block = {size, kHead, 0};
  return block;
}

// Asks for huge pages where the array at P, Bytes long, ends beyond them: a block is filled
// from its start, so such a page holds nothing but this array and those before it. A huge
// page is backed whole once a byte of it is touched, so one that the array only enters
// would hold up to 2 MiB for a few bytes: a model of meshes whose lists are a little over a
// huge page would take half as much again. A hint: without it, small pages.
void HugePagesFor(char* p, size_t bytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) / kHugePage * kHugePage;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / kHugePage * kHugePage;
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

constexpr std::align_val_t kLine{64};  // bulk arrays start on a cache line

}  // namespace

void* BulkAllocate(size_t bytes) {
  if (bytes < kBulkBytes) return ::operator new(bytes);
  if constexpr (kBulkFromHeap) return ::operator new(bytes, kLine);
  if (bytes > std::numeric_limits<size_t>::max() / 2) throw std::bad_alloc();
  const size_t need = kHead + RoundUp(bytes, kHead);
  std::lock_guard lock(gLock);
  TBlock* block = gOpen;
  if (!block || block->size - block->used < need) {
    block = MapBlock(std::max(kBlockBytes, need + kHead));
    if (!block) throw std::bad_alloc();
    // The open block keeps the larger room left, so that a big array does not strand it.
    if (!gOpen || block->size - block->used - need >= gOpen->size - gOpen->used) {
      gOpen = block;
    }
  }
  char* head = reinterpret_cast<char*>(block) + block->used;
  block->used += need;
  ++block->live;
  *reinterpret_cast<TBlock**>(head) = block;
  HugePagesFor(head + kHead, bytes);
  return head + kHead;
}

void BulkFree(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kBulkBytes) {
    ::operator delete(p);
    return;
  }
  if constexpr (kBulkFromHeap) {
    ::operator delete(p, kLine);
    return;
  }
  TBlock* block = *reinterpret_cast<TBlock**>(static_cast<char*>(p) - kHead);
  std::lock_guard lock(gLock);
  if (--block->live > 0) return;
  if (block == gOpen) gOpen = nullptr;
  ::munmap(block, block->size);
}

}  // namespace pictorra
