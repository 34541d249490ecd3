#pragma once
// Freed memory blocks of one size, kept on one thread for the next allocation of that size.
//
// For what a program makes and frees again and again, one file read after another: the next
// one then takes no large allocation for it. glibc serves a block above about 1 KB from its
// large bins, and first merges the small chunks freed since its last such request, which
// can cost more than the work the block is for. At most Count blocks are kept; the rest are
// freed as usual, and what is kept is freed when the pool goes (a thread_local pool: when
// its thread ends). A kept block is poisoned for the address sanitizer until it is taken
// again.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <new>

namespace pictorra {

template <size_t Count>
class TSpareBlocks {
 public:
  explicit TSpareBlocks(size_t bytes) : bytes_(bytes) {}
  TSpareBlocks(const TSpareBlocks&) = delete;
  TSpareBlocks& operator=(const TSpareBlocks&) = delete;
  ~TSpareBlocks() {
    while (kept_ > 0) {
      void* block = blocks_[--kept_];
      ASAN_UNPOISON_MEMORY_REGION(block, bytes_);
      ::operator delete(block);
    }
    closed_ = true;
  }

  // A block of the size given: a kept one, or a new one.
  void* Take() {
    if (kept_ == 0) return ::operator new(bytes_);
    void* block = blocks_[--kept_];
    ASAN_UNPOISON_MEMORY_REGION(block, bytes_);
    return block;
  }
  // Keeps Block (one of the size given, from Take or operator new) or frees it. Once the thread's
  // own objects are being destroyed nothing more is kept.
  void Give(void* block) noexcept {
    if (kept_ == Count || closed_) {
      ::operator delete(block);
      return;
    }
    ASAN_POISON_MEMORY_REGION(block, bytes_);
    blocks_[kept_++] = block;
  }

 private:
  size_t bytes_;
  void* blocks_[Count];
  size_t kept_ = 0;
  bool closed_ = false;
};

}  // namespace pictorra
