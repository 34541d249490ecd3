#include "models/chunks/chunk_arena.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/rtl/spare_blocks.h"

namespace pictorra {

namespace {

constexpr size_t kSlotHead = TChunkArena::kSlotHead;
constexpr size_t kSlotSize = TChunkArena::kSlotSize;

// Blocks grow from a few kilobytes (most files have a few hundred chunks) to about 3 MB.
constexpr size_t kFirstBlockSlots = 64;
constexpr size_t kLargestBlockSlots = 65536;

constexpr size_t BlockSlots(size_t index) { return std::min(kFirstBlockSlots << std::min<size_t>(index, 10), kLargestBlockSlots); }

// Where the slots begin after a header of Bytes, slots staying 8-byte aligned.
constexpr size_t SlotsAfter(size_t bytes) { return (bytes + 15) / 16 * 16; }

constexpr size_t kArenaHead = SlotsAfter(sizeof(TChunkArena));
constexpr size_t kBlockHead = 16;  // SlotsAfter(sizeof(TChunkArena::TBlock)), checked in NewBlock

// The first block holds the arena itself before its slots, a later one its TBlock.
constexpr size_t BlockBytes(size_t index) { return (index == 0 ? kArenaHead : kBlockHead) + BlockSlots(index) * kSlotSize; }

// The first blocks of the arena freed last on this thread (five, about 93 KB in all), kept for
// the next one; a larger tree takes its later blocks anew.
constexpr size_t kSpareBlocks = 5;
thread_local std::array<TSpareBlocks<1>, kSpareBlocks> gSpareBlocks = {
    TSpareBlocks<1>(BlockBytes(0)), TSpareBlocks<1>(BlockBytes(1)), TSpareBlocks<1>(BlockBytes(2)),
    TSpareBlocks<1>(BlockBytes(3)), TSpareBlocks<1>(BlockBytes(4))};

void* TakeBlock(size_t index) {
  return index < kSpareBlocks ? gSpareBlocks[index].Take() : ::operator new(BlockBytes(index));
}

void GiveBlock(size_t index, void* block) noexcept {
  if (index < kSpareBlocks)
    gSpareBlocks[index].Give(block);
  else
    ::operator delete(block);
}

}  // namespace

TChunkArena* TChunkArena::Create() {
  auto* memory = static_cast<char*>(TakeBlock(0));
  auto* arena = new (memory) TChunkArena();
  arena->next_ = memory + kArenaHead;
  arena->end_ = arena->next_ + kFirstBlockSlots * kSlotSize;
  ASAN_POISON_MEMORY_REGION(arena->next_, kFirstBlockSlots * kSlotSize);
  return arena;
}

void TChunkArena::Destroy() noexcept {
  for (TBlock* block = more_; block;) {
    TBlock* next = block->next;
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockHead + block->slots * kSlotSize);
    // Block Index has 64 << Index slots below the largest size.
    const size_t index = block->slots < kLargestBlockSlots ? size_t(std::countr_zero(block->slots / kFirstBlockSlots)) : 64;
    GiveBlock(index, block);
    block = next;
  }
  char* memory = reinterpret_cast<char*>(this);
  ASAN_UNPOISON_MEMORY_REGION(memory + kArenaHead, kFirstBlockSlots * kSlotSize);
  this->~TChunkArena();
  GiveBlock(0, memory);
}

void TChunkArena::NewBlock() {
  static_assert(SlotsAfter(sizeof(TBlock)) == kBlockHead);
  const size_t index = blocks_++;
  const size_t slots = BlockSlots(index);
  auto* memory = static_cast<char*>(TakeBlock(index));
  more_ = new (memory) TBlock{more_, slots};
  next_ = memory + kBlockHead;
  end_ = next_ + slots * kSlotSize;
  ASAN_POISON_MEMORY_REGION(next_, slots * kSlotSize);
}

void TChunkArena::Disown() noexcept {
  owned_ = false;
  if (live_ == 0) Destroy();
}

void TChunkArena::Return([[maybe_unused]] void* slot) noexcept {
  ASAN_POISON_MEMORY_REGION(slot, kSlotSize);
  if (--live_ == 0 && !owned_) Destroy();
}

void* TChunkArena::AllocateOnHeap(size_t size) {
  void* slot = ::operator new(kSlotHead + size);
  *static_cast<TChunkArena**>(slot) = nullptr;
  return static_cast<char*>(slot) + kSlotHead;
}

}  // namespace pictorra
