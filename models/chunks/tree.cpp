#include "models/chunks/tree.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <utility>

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/spare_blocks.h"
#include "models/chunks/tag_table.h"

namespace pictorra {

namespace {

// Frees a chain (a chunk, its siblings and all their descendants) without recursion: the
// chain is walked through raw links, each chunk's sub-chunks spliced in front of its
// siblings, and every chunk freed with its links already taken, so its destructor stops at
// once. Every chunk is visited once.
void ReleaseChain(std::unique_ptr<TChunk3DS>& head) noexcept {
  TChunk3DS* node = head.release();
  while (node) {
    TChunk3DS* next = node->Sibling.release();
    if (TChunk3DS* first = node->Children.release()) {
      // The sub-chunks go before the siblings: the last of them takes the siblings on.
      TChunk3DS* last = first;
      while (last->Sibling) last = last->Sibling.get();
      last->Sibling.reset(next);
      next = first;
    }
    delete node;
    node = next;
  }
}

TChunk3DS* LastOf(TChunk3DS* chunk) {
  while (chunk->Sibling) chunk = chunk->Sibling.get();
  return chunk;
}

// Deeper than any tree the reader makes (it bounds nesting to 64 levels).
constexpr size_t kMaxWalkDepth = 72;

constexpr size_t kSlotHead = TChunkArena::kSlotHead;
constexpr size_t kSlotSize = TChunkArena::kSlotSize;
static_assert(alignof(TChunk3DS) <= kSlotHead && kSlotHead + sizeof(TChunk3DS) <= kSlotSize);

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

void* TChunk3DS::operator new(size_t size) {
  void* slot = ::operator new(kSlotHead + size);
  *static_cast<TChunkArena**>(slot) = nullptr;
  return static_cast<char*>(slot) + kSlotHead;
}

void TChunk3DS::ReturnToArena(TChunkArena* arena, [[maybe_unused]] void* slot) noexcept {
  ASAN_POISON_MEMORY_REGION(slot, kSlotSize);
  arena->Release();
}

void TChunk3DS::operator delete(void* p, TChunkArena&) noexcept { operator delete(p); }

TChunk3DS::~TChunk3DS() {
  if (Children) ReleaseChain(Children);
  if (Sibling) ReleaseChain(Sibling);
}

std::unique_ptr<TChunk3DS> InitChunk() {
  try {
    return std::make_unique<TChunk3DS>();
  } catch (const std::bad_alloc&) {
    Raise3DS(error3ds_no_mem);
  }
}

TChunk3DS* AddChild(TChunk3DS* parent, std::unique_ptr<TChunk3DS> child) {
  TChunk3DS* added = child.get();
  if (!parent->Children)
    parent->Children = std::move(child);
  else
    LastOf(parent->Children.get())->Sibling = std::move(child);
  return added;
}

TChunk3DS* AppendSibling(TChunk3DS* last, std::unique_ptr<TChunk3DS> chunk) {
  TChunk3DS* added = chunk.get();
  last->Sibling = std::move(chunk);
  return added;
}

TChunk3DS* InsertChildOrdered(TChunk3DS* parent, std::unique_ptr<TChunk3DS> child) {
  TChunk3DS* added = child.get();
  const int32_t rank = ChunkOrderValue(child->Tag);
  std::unique_ptr<TChunk3DS>* link = &parent->Children;
  while (*link && ChunkOrderValue((*link)->Tag) >= rank) link = &(*link)->Sibling;
  // Child goes before *link (or last). Its own former siblings are dropped from the chain
  // it brings; an ordered insert places exactly one chunk.
  ReleaseChain(child->Sibling);
  child->Sibling = std::move(*link);
  *link = std::move(child);
  return added;
}

TChunk3DS* AddChunkOrdered(uint16_t tag, TChunk3DS* parent) {
  auto chunk = InitChunk();
  chunk->Tag = tag;
  return InsertChildOrdered(parent, std::move(chunk));
}

int32_t ChunkOrderValue(uint16_t tag) { return TagRow(tag).Order; }

TChunk3DS* FindChunk(TChunk3DS* top, uint16_t tag) {
  if (!top) return nullptr;
  if (top->Tag == tag) return top;
  // Pre-order walk of Top's descendants with an explicit path back to Top; the path of a
  // tree read from a file fits the fixed part, deeper trees spill into the vector.
  TChunk3DS* fixed[kMaxWalkDepth];
  std::vector<TChunk3DS*> spill;
  size_t depth = 0;
  auto push = [&](TChunk3DS* c) {
    if (depth < kMaxWalkDepth)
      fixed[depth] = c;
    else
      spill.push_back(c);
    ++depth;
  };
  auto pop = [&]() {
    --depth;
    if (depth < kMaxWalkDepth) return fixed[depth];
    TChunk3DS* c = spill.back();
    spill.pop_back();
    return c;
  };
  TChunk3DS* node = top->Children.get();
  while (node) {
    if (node->Tag == tag) return node;
    if (node->Children) {
      push(node);
      node = node->Children.get();
      continue;
    }
    while (node && !node->Sibling) {
      if (depth == 0) return nullptr;
      node = pop();
    }
    node = node ? node->Sibling.get() : nullptr;
  }
  return nullptr;
}

TChunk3DS* FindSibling(TChunk3DS* start, uint16_t tag) {
  for (TChunk3DS* c = start; c; c = c->Sibling.get())
    if (c->Tag == tag) return c;
  return nullptr;
}

void FreeChunkData(TChunk3DS* chunk) {
  if (chunk) chunk->Data.reset();
}

void ReleaseChunk(std::unique_ptr<TChunk3DS>& chunk) { ReleaseChain(chunk); }

std::unique_ptr<TChunk3DS> CopyChunk(TChunk3DS* chunk) {
  if (!chunk) Raise3DS(error3ds_invalid_arg);
  auto copyOne = [](TChunk3DS* from) {
    auto to = InitChunk();
    to->Tag = from->Tag;
    to->Size = from->Size;
    to->Position = from->Position;
    to->Data = std::move(from->Data);
    return to;
  };
  std::unique_ptr<TChunk3DS> root = copyOne(chunk);
  // Pairs of (source, copy) whose sub-chunks are still to be copied.
  std::vector<std::pair<TChunk3DS*, TChunk3DS*>> work{{chunk, root.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    TChunk3DS* last = nullptr;
    for (TChunk3DS* c = from->Children.get(); c; c = c->Sibling.get()) {
      auto copy = copyOne(c);
      TChunk3DS* added = last ? AppendSibling(last, std::move(copy)) : (to->Children = std::move(copy)).get();
      last = added;
      if (c->Children) work.emplace_back(c, added);
    }
  }
  return root;
}

void InitChunkList(std::unique_ptr<TChunkList3DS>& list, int32_t count) {
  try {
    if (!list) list = std::make_unique<TChunkList3DS>();
    list->Count = count;
    if (count > 0) list->List.assign(static_cast<size_t>(count), TChunkListEntry3DS{});
  } catch (const std::bad_alloc&) {
    Raise3DS(error3ds_no_mem);
  }
}

void ReleaseChunkList(std::unique_ptr<TChunkList3DS>& list) { list.reset(); }

}  // namespace pictorra
