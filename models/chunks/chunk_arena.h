#pragma once
// Memory for the chunks of one tree, taken in large blocks as the tree is read: the arena
// itself and room for the chunks of a small file are one allocation. Its chunks are freed
// one by one like any other (by deleting them, in any order); the blocks go at once when the
// last of them is gone and the arena's owner has let it go.
//
// Every slot starts with the arena it came from, then the chunk; a chunk on the heap has the
// same head, null, so that one delete serves both.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <new>

namespace pictorra {

class TChunkArena {
 public:
  static constexpr size_t kSlotHead = 8;
  static constexpr size_t kSlotSize = 48;

  // A new arena, owned by the caller until Disown.
  static TChunkArena* Create();
  // The owner lets go; the arena is freed now if none of its chunks is left, else with the
  // last of them.
  void Disown() noexcept;

  // Memory for a chunk of Size bytes: a slot of this arena, or the heap for one that does not
  // fit a slot.
  void* AllocateChunk(size_t size) {
    if (size + kSlotHead > kSlotSize) return AllocateOnHeap(size);
    void* slot = Allocate();
    *static_cast<TChunkArena**>(slot) = this;
    return static_cast<char*>(slot) + kSlotHead;
  }
  // Memory for a chunk of Size bytes on the heap.
  static void* AllocateOnHeap(size_t size);
  // Gives the memory of a chunk from AllocateChunk or AllocateOnHeap back where it came from.
  static void FreeChunk(void* p) noexcept {
    if (!p) return;
    void* slot = static_cast<char*>(p) - kSlotHead;
    if (TChunkArena* arena = *static_cast<TChunkArena**>(slot))
      arena->Return(slot);
    else
      ::operator delete(slot);
  }

 private:
  struct TBlock {  // a block after the first, its slots after it
    TBlock* next;
    size_t slots;
  };
  TChunkArena() = default;
  void* Allocate() {
    if (next_ == end_) NewBlock();
    void* slot = next_;
    next_ += kSlotSize;
    ++live_;
    ASAN_UNPOISON_MEMORY_REGION(slot, kSlotSize);  // the sanitizer watches each slot
    return slot;
  }
  void NewBlock();
  void Return(void* slot) noexcept;  // one of its chunks has been freed
  void Destroy() noexcept;

  TBlock* more_ = nullptr;  // the later blocks, newest first
  size_t blocks_ = 1;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t live_ = 0;
  bool owned_ = true;
};

// Holds an arena for a database; moving hands it over, destruction lets it go.
class TChunkArenaHandle {
 public:
  TChunkArenaHandle() = default;
  ~TChunkArenaHandle() { Reset(); }
  TChunkArenaHandle(TChunkArenaHandle&& other) noexcept : arena_(other.arena_) { other.arena_ = nullptr; }
  TChunkArenaHandle& operator=(TChunkArenaHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      arena_ = other.arena_;
      other.arena_ = nullptr;
    }
    return *this;
  }
  // Lets the held arena go and holds a new one.
  TChunkArena& Renew() {
    Reset();
    arena_ = TChunkArena::Create();
    return *arena_;
  }
  void Reset() noexcept {
    if (arena_) arena_->Disown();
    arena_ = nullptr;
  }

 private:
  TChunkArena* arena_ = nullptr;
};

}  // namespace pictorra
