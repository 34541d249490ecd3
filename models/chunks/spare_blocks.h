#pragma once
// Freed memory blocks of one size kept for the next file read on the same thread.
//
// A file read after another then takes no large allocation for what both need: glibc
// serves a block above about 1 KB from its large bins, and first merges the small chunks
// freed since its last such request, which costs a small file's import more than reading
// its chunks. At most Count blocks are kept; the rest are freed as usual, and what is kept
// is freed when the thread ends. A kept block is poisoned for the address sanitizer until
// it is taken again.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <new>

namespace pictorra {

template <size_t Bytes, size_t Count>
class TSpareBlocks {
 public:
  TSpareBlocks() = default;
  TSpareBlocks(const TSpareBlocks&) = delete;
  TSpareBlocks& operator=(const TSpareBlocks&) = delete;
  ~TSpareBlocks() {
    while (kept_ > 0) {
      void* block = blocks_[--kept_];
      ASAN_UNPOISON_MEMORY_REGION(block, Bytes);
      ::operator delete(block);
    }
    closed_ = true;
  }

  // A block of Bytes: a kept one, or a new one.
  void* Take() {
    if (kept_ == 0) return ::operator new(Bytes);
    void* block = blocks_[--kept_];
    ASAN_UNPOISON_MEMORY_REGION(block, Bytes);
    return block;
  }
  // Keeps Block (one of Bytes from Take or operator new) or frees it. Once the thread's
  // own objects are being destroyed nothing more is kept.
  void Give(void* block) noexcept {
    if (kept_ == Count || closed_) {
      ::operator delete(block);
      return;
    }
    ASAN_POISON_MEMORY_REGION(block, Bytes);
    blocks_[kept_++] = block;
  }

 private:
  void* blocks_[Count];
  size_t kept_ = 0;
  bool closed_ = false;
};

}  // namespace pictorra
